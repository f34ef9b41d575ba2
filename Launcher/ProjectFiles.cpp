/*
 * Turns engine template files into project files, both when a project is created and when it is
 * later updated. Creation runs from CreateProject through CopyTemplateFolder to CreationCopy, one
 * file at a time, and ends by writing the project file, which ReadProjectTemplates reads later to
 * learn which templates apply. The functions keep no state: settings, folders and title are passed
 * down through the calls. Creation and the outdated check are tied together by the modification
 * time, since a copy stamped with its template's time reads as current until the template gets
 * newer.
 */
#include "ProjectFiles.h"

#include "LauncherMessages.h"

#include <nlohmann/json.hpp>

#include "Classes/Files/File.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/Print.h"
#include "Classes/Files/Stream.h"
#include "Platform/FileSystem.h"

namespace Orvex::Hub
{
	namespace
	{
		// The pointer leads into settings, so it must not be used after settings changes or goes
		// away. Null covers both a settings value that is no object and an absent key, which
		// leaves callers one check.
		const nlohmann::json* ProjectFilesMember(const nlohmann::json& settings, const char* key)
		{
			if (!settings.is_object()) return nullptr;
			const auto found = settings.find(key);
			return found == settings.end() ? nullptr : &*found;
		}

		String ReplaceAll(const String& text, const String& find, const String& replacement)
		{
			return String(text.Replace(find, replacement));
		}

		// The template's bytes with the placeholders replaced go to the destination whole or not
		// at all, so a failed write never leaves half a project file behind.
		bool WriteBytes(const WString& destination, const String& bytes)
		{
			return ReplaceFile(destination, [&](Stream& stream) { stream.WriteString(bytes, false); });
		}
	}

	WString ProjectFiles::TemplateDir(const WString& enginedir, const WString& name)
	{
		return enginedir + u"/Templates/" + name;
	}

	// CreateProject writes and ReadProjectTemplates reads through this one path, and the create
	// form tests it to see whether a folder already holds a project.
	WString ProjectFiles::ProjectFilePath(const WString& projectdir)
	{
		return projectdir + u"/" + ProjectFileName;
	}

	// With the title "Demo", "$PROJECTNAME.plist.txt" becomes "Demo.plist". Folder names pass
	// through here too, so a template folder "$PROJECTNAME" becomes "Demo".
	WString ProjectFiles::ProjectSideName(const WString& name, const WString& title)
	{
		return name.Replace(u"$PROJECTNAME", title).Replace(u"plist.txt", u"plist");
	}

	// A missing list, or one that is no array, gives an empty result instead of an error. Creation
	// then treats only makefiles as text.
	std::vector<WString> ProjectFiles::TextFileExtensions(const nlohmann::json& settings)
	{
		std::vector<WString> result;
		const auto* list = ProjectFilesMember(settings, "textFileExtensions");
		if (!list || !list->is_array()) return result;
		for (const auto& entry : *list)
		{
			WString ext = JsonToWString(entry);
			if (!ext.empty()) result.push_back(ext);
		}
		return result;
	}

	std::set<WString> ProjectFiles::NeverCopyFiles(const nlohmann::json& settings)
	{
		// The settings page stores each name as an array of codes; a plain string written by hand
		// is read too (JsonToWString takes both), since a skipped rule would overwrite the file.
		std::set<WString> result;
		const auto* list = ProjectFilesMember(settings, "neverCopyFiles");
		if (!list || !list->is_array()) return result;
		for (const auto& entry : *list)
		{
			// Lower-cased because the walks look up name.Lower(); both sides have to change
			// together or the rule stops matching.
			WString name = JsonToWString(entry).Lower();
			if (!name.empty()) result.insert(name);
		}
		return result;
	}

	bool ProjectFiles::IsCreationTextFile(const WString& name, const nlohmann::json& settings)
	{
		const WString file = StripDir(name);
		// A makefile has no extension to look up, so its whole name is tested before the list.
		if (file.Lower() == u"makefile") return true;
		const WString ext = ExtractExt(file).Lower();
		for (const auto& entry : TextFileExtensions(settings))
		{
			if (entry == ext) return true;
		}
		return false;
	}

	bool ProjectFiles::IsUpdateTextFile(const WString& name, const nlohmann::json& settings)
	{
		const WString ext = ExtractExt(StripDir(name));
		for (const auto& entry : TextFileExtensions(settings))
		{
			if (entry == ext) return true;
		}
		return false;
	}

	bool ProjectFiles::CreationCopy(const WString& source, const WString& destination, const WString& title,
		const WString& enginedir, const nlohmann::json& settings)
	{
		bool copied = false;
		if (IsCreationTextFile(source, settings))
		{
			if (FileType(source) != FILETYPE_FILE) return false;
			String bytes = LoadString(source);
			String enginepath = enginedir.ToUtf8();
			if (ExtractExt(StripDir(source)).Lower() == u"pbxproj")
			{
				enginepath = ReplaceAll(enginepath, " ", "\\\\ ");
			}
			// Names and folders outside ASCII go in as UTF-8: the bytes around them are the
			// template's own text, and wide units would break every source around the name.
			bytes = ReplaceAll(bytes, "$PROJECTNAME", title.ToUtf8());
			bytes = ReplaceAll(bytes, "$ORVEXPATH", enginepath);
			copied = WriteBytes(destination, bytes);
		}
		else
		{
			copied = CopyFile(source, destination);
		}
		// Equal times count as current, so the stamp makes the new copy current. If the copy kept
		// the time of copying, a newer template file dated before that moment would go unnoticed.
		if (copied) SetFileTime(destination, FileTime(source));
		return copied;
	}

	bool ProjectFiles::LeavesProject(const WString& destination, const WString& projectdir)
	{
		// Trailing slashes are cut because the test below expects the slash right after the base;
		// a lone "/" is kept.
		std::string base = Core::ResolvePath(projectdir);
		while (base.size() > 1 && base.back() == '/') base.pop_back();
		const std::string path = Core::ResolvePath(destination);
		// Without the slash test a sibling folder would pass: for the base "/p/Demo" (7
		// characters), "/p/Demo2/a.h" has '2' at index 7 and is outside. The size test comes first
		// so that this index exists. The project folder itself counts as outside too.
		if (base.empty() || path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 || path[base.size()] != '/') return true;
		// Walks the pieces below the base. For "/p/Demo/Source/a.h" it looks up "/p/Demo/Source"
		// and then the full path. At the last piece slash is npos, which makes substr take the
		// rest.
		for (std::size_t start = base.size() + 1;;)
		{
			const std::size_t slash = path.find('/', start);
			const std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
			if (piece.empty() || piece == "." || piece == "..") return true;
			Platform::FileInfo info;
			// A piece that does not exist yet is no link, so a failed lookup lets the walk go on;
			// otherwise new files could not be written.
			if (Platform::GetFileInfo(path.substr(0, slash), info, false) && info.kind == Platform::FileKind::Link) return true;
			if (slash == std::string::npos) return false;
			start = slash + 1;
		}
	}

	bool ProjectFiles::UpdateCopy(const WString& source, const WString& destination, const WString& title,
		const WString& projectdir, const WString& enginedir, const nlohmann::json& settings)
	{
		// Checked before the branch below, since the plain copy and the text copy both write the
		// destination.
		if (LeavesProject(destination, projectdir))
		{
			Print(WString(LauncherMessages::OutsideProject) + u"\"" + destination + u"\"");
			return false;
		}
		if (!IsUpdateTextFile(source, settings)) return CopyFile(source, destination);
		if (FileType(source) != FILETYPE_FILE) return false;
		String bytes = LoadString(source);
		bytes = ReplaceAll(bytes, "$ORVEXPATH", enginedir.ToUtf8());
		bytes = ReplaceAll(bytes, "$PROJECTPATH", projectdir.ToUtf8());
		bytes = ReplaceAll(bytes, "$PROJECTNAME", title.ToUtf8());
		return WriteBytes(destination, bytes);
	}

	bool ProjectFiles::HasOutdatedFiles(const WString& title, const WString& projectdir, const WString& templatedir,
		const nlohmann::json& settings)
	{
		const auto never = NeverCopyFiles(settings);
		// Folders are walked with an explicit stack so a deep template cannot exhaust the stack.
		std::vector<std::pair<WString, WString>> pending{{templatedir, projectdir}};
		// Each entry pairs a template folder with the project folder it maps to. The first
		// outdated file ends the search, as the answer is a plain yes or no.
		while (!pending.empty())
		{
			// Copied out before pop_back destroys the element; a reference would dangle.
			const auto [templatepath, projectpath] = pending.back();
			pending.pop_back();
			for (const auto& name : LoadDir(templatepath, LOADDIR_FILES | LOADDIR_DIRS))
			{
				if (never.contains(name.Lower())) continue;
				const WString from = templatepath + u"/" + name;
				const WString to = projectpath + u"/" + ProjectSideName(name, title);
				// The sync page neither lists nor writes such files, so they cannot make a project outdated.
				if (LeavesProject(to, projectdir)) continue;
				const int type = FileType(from);
				if (type == FILETYPE_FILE)
				{
					// A missing copy has time 0; times compare unsigned.
					if (uint64_t(FileTime(to)) < uint64_t(FileTime(from))) return true;
				}
				else if (type == FILETYPE_DIR)
				{
					pending.emplace_back(from, to);
				}
			}
		}
		return false;
	}

	// Two paths advance side by side: relative keeps the template's spelling for reading, while
	// destination already has the project-side names. With the title "Demo",
	// "$PROJECTNAME/main.cpp" is read from the placeholder folder and written to "Demo/main.cpp".
	bool ProjectFiles::CopyTemplateFolder(const WString& templatedir, const WString& relative, const WString& destination,
		const WString& title, const WString& enginedir, const nlohmann::json& settings)
	{
		const WString source = relative.empty() ? templatedir : templatedir + u"/" + relative;
		for (const auto& name : LoadDir(source, LOADDIR_FILES | LOADDIR_DIRS))
		{
			const WString templatepath = relative.empty() ? name : relative + u"/" + name;
			const WString sidename = ProjectSideName(name, title);
			const WString from = templatedir + u"/" + templatepath;
			const WString to = destination + u"/" + sidename;
			const int type = FileType(from);
			if (type == FILETYPE_FILE)
			{
				if (CreationCopy(from, to, title, enginedir, settings)) continue;
				if (IsCreationTextFile(name, settings))
				{
					Print(WString(LauncherMessages::TemplateWriteFailed) + u"\"" + sidename + u"\".");
				}
				else
				{
					Print(WString(LauncherMessages::TemplateCopyFailed) + u"\"" + templatepath + u"\" to \"" + sidename + u"\".");
				}
				return false;
			}
			if (type != FILETYPE_DIR) continue;
			if (FileType(to) != FILETYPE_DIR) CreateDir(to, true);
			// This second test decides whether to go on, so a plain file standing under the
			// folder's name ends the copy as well.
			if (FileType(to) != FILETYPE_DIR)
			{
				Print(WString(LauncherMessages::CreateFolderFailed) + u"\"" + to + u"\".");
				return false;
			}
			if (!CopyTemplateFolder(templatedir, templatepath, to, title, enginedir, settings)) return false;
		}
		return true;
	}

	bool ProjectFiles::CreateProject(const WString& name, const WString& folder, const WString& templatename,
		const WString& enginedir, const nlohmann::json& settings)
	{
		if (FileType(folder) != FILETYPE_DIR) CreateDir(folder, true);
		if (FileType(folder) != FILETYPE_DIR)
		{
			Print(WString(LauncherMessages::CreateFolderFailed) + u"\"" + folder + u"\".");
			return false;
		}
		// "Common" goes first so that the named template's file wins where both hold the same
		// name.
		for (const WString& templ : {WString(u"Common"), templatename})
		{
			const WString dir = TemplateDir(enginedir, templ);
			if (FileType(dir) != FILETYPE_DIR) continue;
			if (!CopyTemplateFolder(dir, WString(), folder, name, enginedir, settings)) return false;
		}
		nlohmann::json project = nlohmann::json::object();
		WStringToJson(project["name"], name);
		project["templates"] = {"C++", "Common"};
		// The JSON library turns pairs that begin with a string into object members, so this is an
		// object with the keys "debug" and "release", while the plain list of strings above stays
		// an array.
		project["validationLayers"] = {{"debug", {"VK_LAYER_KHRONOS_validation"}}, {"release", nlohmann::json::array()}};
		SaveJson({{"project", project}}, ProjectFilePath(folder));
		return true;
	}

	// True when the name holds neither kind of slash and is not a dot name; Find is negative when
	// nothing matches. Dots inside a longer name pass, as in "v1..2". The create form tests typed
	// names with it.
	bool ProjectFiles::IsUsableProjectName(const WString& name)
	{
		return name != u"." && name != u".." && name.Find(u"/") < 0 && name.Find(u"\\") < 0;
	}

	std::vector<WString> ProjectFiles::ReadProjectTemplates(const WString& projectdir)
	{
		std::vector<WString> result;
		const nlohmann::json file = LoadJson(ProjectFilePath(projectdir));
		if (!file.is_object()) return result;
		// Each level's type is checked before the next lookup, so a hand-edited file with, say, a
		// plain string under "templates" gives an empty list and the project is not marked
		// outdated.
		const auto project = file.find("project");
		if (project == file.end() || !project->is_object()) return result;
		const auto templates = project->find("templates");
		if (templates == project->end() || !templates->is_array()) return result;
		for (const auto& entry : *templates)
		{
			WString name = JsonToWString(entry);
			// A template is a folder directly below "Templates": a name that climbs out of it would
			// have the update copy any folder of this machine into the project.
			if (!name.empty() && IsUsableProjectName(name)) result.push_back(name);
		}
		return result;
	}
}
