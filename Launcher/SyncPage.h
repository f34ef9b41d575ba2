#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Core/WString.h"
#include "UIElement.h"

namespace Orvex
{
	class Button;
	class FileSystemWatcher;
	class Label;
	class Panel;
	class TreeView;
	class TreeViewNode;
}

namespace Orvex::Hub
{
	class Launcher;
	class ProjectsPanel;

	// The "Sync Project" page of the projects page: the template files a project lacks or has
	// older, as a tree of project-side names (red where the project has nothing yet), kept up to
	// date while open by a watcher on the project folder. Diff compares the selected file with
	// its template in the configured program, a double click opens it with the desktop's opener
	// (never starts it), OK copies the templates in with backups, Cancel closes. Each node's
	// extra is its template-relative path as a WString, placeholders unreplaced.
	class SyncPage : public UIElement
	{
	public:
		SyncPage(ProjectsPanel& owner, Launcher& launcher);

		// Makes the widgets into page (hidden by its maker) and listens to them. W x H is the
		// page's client size: title at 0, 20; project label 0, 70, W - 20 x 30; tree 0, 100,
		// W - 20 x H - 150; Diff at 0, H - 40, Cancel at W - 204 and OK at W - 110 (90 x 30).
		void Build(std::shared_ptr<Panel> page);
		// For the outdated status icon of project index: watches the project, fills the tree
		// from its templates and shows the page (also with an empty tree).
		void Open(std::size_t index);
		// Enables Diff for a selected file the project has, of a text extension.
		void UpdateDiffButton();
		bool HandleEvent(const Event& event) override;

		// Starts the compare program with its argument vector and waits for it; its output is
		// dropped. Overridden by tests.
		virtual int RunDiff(const std::vector<std::string>& arguments);

		std::shared_ptr<Panel> page;
		std::shared_ptr<Label> titleLabel;
		std::shared_ptr<Label> projectLabel;
		std::shared_ptr<TreeView> tree;
		std::shared_ptr<Button> diffButton;
		std::shared_ptr<Button> okButton;
		std::shared_ptr<Button> cancelButton;
		// On the selected project's folder and its sub-folders while the page is open; kept when
		// the tree empties through edits, until the next opening, OK or Cancel.
		std::shared_ptr<FileSystemWatcher> watcher;

	private:
		ProjectsPanel& owner;
		Launcher& launcher;

		// Finds the page's project in the list again (by folder) and selects its index; false
		// when it has left the list.
		bool HasProject();
		// The project-side path of a template-relative one.
		WString ProjectPath(const WString& relative) const;
		void AddPath(const WString& templatename, const WString& path);
		void RemoveChangedNode(const WString& path);
		void ShowUpToDate();
		void Diff();
		void Update();
		void Close();
	};
}
