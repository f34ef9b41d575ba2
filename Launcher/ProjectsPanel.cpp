#include "ProjectsPanel.h"

#include <nlohmann/json.hpp>

#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Path.h"
#include "Launcher.h"
#include "ProjectFiles.h"

namespace Orvex::Hub
{
	WString ProjectsPanel::EngineDir() const
	{
		return AppDir();
	}

	void ProjectsPanel::LoadProjectList()
	{
		projects.clear();
		const nlohmann::json& settings = launcher.clientsettings.Get();
		if (!settings.is_object()) return;
		const auto list = settings.find("projects");
		if (list == settings.end() || !list->is_array()) return;
		for (const auto& entry : *list)
		{
			if (!entry.is_object()) continue;
			const auto path = entry.find("path");
			if (path == entry.end()) continue;
			ProjectInfo info;
			info.path = FixPath(JsonToWString(*path));
			if (info.path.empty()) continue;
			if (FileType(info.path) == FILETYPE_FILE) info.path = ExtractDir(info.path);
			if (const auto title = entry.find("title"); title != entry.end()) info.title = JsonToWString(*title);
			if (info.title.empty()) info.title = StripDir(info.path);
			info.templates = ProjectFiles::ReadProjectTemplates(info.path);
			projects.push_back(std::move(info));
		}
	}

	void ProjectsPanel::SaveProjectList()
	{
		nlohmann::json list = nlohmann::json::array();
		for (const auto& project : projects)
		{
			nlohmann::json entry = nlohmann::json::object();
			WStringToJson(entry["path"], project.path);
			WStringToJson(entry["title"], project.title);
			list.push_back(std::move(entry));
		}
		launcher.clientsettings.Get()["projects"] = std::move(list);
	}

	void ProjectsPanel::DropMissingProjects()
	{
		std::erase_if(projects, [](const ProjectInfo& project) { return FileType(project.path) == FILETYPE_NONE; });
	}

	void ProjectsPanel::ImportProject(const WString& folder)
	{
		const WString path = FixPath(folder);
		std::erase_if(projects, [&](const ProjectInfo& project) { return project.path == path; });
		ProjectInfo info;
		info.title = StripAll(path);
		info.path = path;
		info.templates = ProjectFiles::ReadProjectTemplates(path);
		projects.insert(projects.begin(), std::move(info));
	}

	void ProjectsPanel::RemoveProject(std::size_t index)
	{
		if (index < projects.size()) projects.erase(projects.begin() + std::ptrdiff_t(index));
	}

	bool ProjectsPanel::HasOutdatedFiles(const WString& title, const WString& projectdir, const WString& templatedir)
	{
		return ProjectFiles::HasOutdatedFiles(title, projectdir, templatedir, launcher.clientsettings.Get());
	}

	bool ProjectsPanel::CopyTemplateFile(const WString& source, const WString& destination)
	{
		if (selectedProject < 0 || std::size_t(selectedProject) >= projects.size()) return false;
		const ProjectInfo& project = projects[std::size_t(selectedProject)];
		return ProjectFiles::UpdateCopy(source, destination, project.title, project.path, EngineDir(), launcher.clientsettings.Get());
	}

	bool ProjectsPanel::CreateProject(const WString& name, const WString& folder, const WString& templatename)
	{
		return ProjectFiles::CreateProject(name, folder, templatename, EngineDir(), launcher.clientsettings.Get());
	}
}
