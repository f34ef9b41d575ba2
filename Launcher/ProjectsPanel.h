#pragma once

#include <memory>
#include <vector>

#include "Classes/Core/WString.h"
#include "Page.h"

namespace Orvex
{
	class Widget;
}

namespace Orvex::Hub
{
	// The projects page: the user's projects, new projects from templates and their updates.
	// The list lives here and reaches the client settings ("projects") only through
	// SaveProjectList. Templates are taken from the engine folder, the launcher's own folder,
	// where the install page puts the engine.
	class ProjectsPanel : public Page
	{
	public:
		// One listed project; rows are made again by every rebuild of the list.
		struct ProjectInfo
		{
			WString title;
			WString path; // "/" separators, no trailing separator
			std::vector<WString> templates;
			std::shared_ptr<Widget> row;
			std::shared_ptr<Widget> removeIcon;
			std::shared_ptr<Widget> statusIcon;
		};

		using Page::Page;

		// Front = top row.
		std::vector<ProjectInfo> projects;
		// The project the sync page was opened for; -1 before.
		int32_t selectedProject = -1;

		// Where "Templates" lies and what "$ORVEXPATH" stands for.
		virtual WString EngineDir() const;

		// Reads "projects": objects only; a path naming a file lists its folder; an entry
		// without a readable path is skipped, one without a title takes its folder's name.
		void LoadProjectList();
		// Replaces "projects" by the list in order.
		virtual void SaveProjectList();
		// Drops the projects whose folder is gone; the settings keep them until the next save.
		void DropMissingProjects();
		// Puts the folder at the top (once), with the templates its project file names.
		void ImportProject(const WString& folder);
		void RemoveProject(std::size_t index);

		virtual bool HasOutdatedFiles(const WString& title, const WString& projectdir, const WString& templatedir);
		// The update copy for the selected project; false when none is selected.
		virtual bool CopyTemplateFile(const WString& source, const WString& destination);
		virtual bool CreateProject(const WString& name, const WString& folder, const WString& templatename);
	};
}
