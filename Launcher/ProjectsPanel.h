#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "Classes/Core/WString.h"
#include "Page.h"

namespace Orvex
{
	class Button;
	class Label;
	class Panel;
	class Slider;
	class TextField;
	class Widget;
}

namespace Orvex::Hub
{
	class SyncPage;

	// The projects page: the user's projects, new projects from templates and their updates.
	// The list lives here and reaches the client settings ("projects") only through
	// SaveProjectList. Templates are taken from the engine folder, the launcher's own folder,
	// where the install page puts the engine.
	//
	// Three pages share the root panel, later ones in front: the list, the "Create new project"
	// form and the sync page, each the root's size. Layout (pixels at scale 1; W, H the root's
	// client size):
	//   list page     "Projects" at 0, 20; Create at W - 150, 22 and Import at W - 84, 22 (64 x 30)
	//   list area     0, 66, W - 20 x H - 86: the scroll bar on its right edge (20 wide, hidden
	//                 until the rows overflow) and the list content, which holds the rows
	//   rows          65 high, 8 apart: icon 52 x 52 at 6, 6; title and folder at 66, 14 and 34;
	//                 status icon 72 and remove icon 40 from the right edge, 32 x 32, centred
	//   form          name field W / 2 - 270, 120 (500 wide), location 184 (475) with "..." right
	//                 of it, sub-folder box at 232, Back and Next 40 below the box
	// The scroll bar moves the rows in steps of 50 pixels.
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

		// Pixels the list moves per step of the scroll bar or the wheel.
		static constexpr int32_t ScrollStep = 50;

		using Page::Page;

		// Front = top row.
		std::vector<ProjectInfo> projects;
		// The project the sync page was opened for; -1 before, and once its folder left the list.
		int32_t selectedProject = -1;
		// That project's folder: the list may be rebuilt while the sync page is open, and the
		// page finds its project again by it before acting, never by a stale index.
		WString selectedPath;
		// Where the import dialog starts: the form's location at build, then the parent of the
		// last imported folder. Not stored.
		WString importFolder;

		std::shared_ptr<Panel> listPage;
		std::shared_ptr<Panel> listArea;
		std::shared_ptr<Panel> listContent;
		std::shared_ptr<Slider> scrollbar;
		std::shared_ptr<Label> emptyLabel;
		std::shared_ptr<Button> createButton;
		std::shared_ptr<Button> importButton;

		std::shared_ptr<Panel> formPage;
		std::shared_ptr<TextField> nameField;
		std::shared_ptr<TextField> locationField;
		std::shared_ptr<Button> browseButton;
		std::shared_ptr<Button> subfolderBox;
		std::shared_ptr<Button> backButton;
		std::shared_ptr<Button> nextButton;

		void Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent) override;
		bool HandleEvent(const Event& event) override;

		// Where "Templates" lies and what "$ORVEXPATH" stands for.
		virtual WString EngineDir() const;
		// Whether the install page finds the engine's install record.
		virtual bool IsInstalled();

		// Makes the rows again from the list, dropping projects whose folder is gone, and marks
		// the outdated ones.
		virtual void RebuildList();
		// Shows the scroll bar while the rows are taller than the list area, else hides it and
		// puts the rows back at the top.
		virtual void UpdateScrollbar();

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

		// What the page's buttons and rows do. Each asks the user through the desktop's dialogs.
		// The import button: false when refused (no engine installed).
		bool Import();
		void ConfirmRemove(std::size_t index);
		void OpenProject(std::size_t index);
		// False (with the message shown) when no engine is installed.
		bool OpenForm();
		void Browse();
		void CloseForm();
		// The form's Next: false when the form refused (it stays open).
		bool CreateFromForm();

		// Shows projecticon.svg of the project, else projecticon.png, else the default icon.
		static void ShowProjectIcon(const std::shared_ptr<Widget>& icon, const WString& projectdir);
		// "New Project", else "New Project N" with the smallest N from 2 for which nothing
		// exists in the location.
		static WString ProposeProjectName(const WString& location);
		// The wheel listener of the list content and the rows: extra is the scroll bar.
		static bool ScrollListWithWheel(const Event& event, std::shared_ptr<Object> extra);

		virtual bool HasOutdatedFiles(const WString& title, const WString& projectdir, const WString& templatedir);
		// The update copy for the selected project; false when none is selected.
		virtual bool CopyTemplateFile(const WString& source, const WString& destination);
		virtual bool CreateProject(const WString& name, const WString& folder, const WString& templatename);

		// ---- The sync page (ProjectsPanelSync.cpp) ----
		// Made by Build, hidden, in front of the list and the form.
		std::shared_ptr<Panel> syncPage;
		// Makes the sync page's widgets into syncPage and listens to them; called once by Build.
		void BuildSyncPage();
		// A click on the outdated status icon of a row.
		virtual void OpenSyncPage(std::size_t index);
		// Asked first for every event the page receives: true when the event was the sync
		// page's, with result as HandleEvent's answer.
		bool HandleSyncEvent(const Event& event, bool& result);
		// Enables Diff for the selected node; the settings page calls it when the text-file
		// extensions change.
		virtual void UpdateDiffButton();
		// The sync page's widgets, tree and watcher (SyncPage.h).
		std::shared_ptr<SyncPage> sync;
		// Appends the template-relative paths of the outdated files below templatedir + "/" +
		// relative; projectdir is the project-side folder of relative.
		virtual void CollectOutdatedFiles(const WString& title, const WString& projectdir, const WString& templatedir,
			const WString& relative, std::vector<WString>& list);
		// Copies the outdated files of a template into the project, with backups; true when
		// nothing failed.
		virtual bool UpdateFromTemplate(const WString& title, const WString& relative, const WString& templatedir, const WString& projectdir);
	};
}
