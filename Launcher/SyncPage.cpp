/*
 * Shows which template files a project lacks or has older, and copies them in on request. Open
 * records the project's folder, starts a watcher, collects the outdated paths of its templates and
 * hands them to AddPath, which builds the tree. HandleEvent drives the rest: selection updates the
 * Diff button, file events drop tree nodes, and the buttons run Diff, Update or Close. The project
 * list belongs to the owner and can change meanwhile, so these steps call HasProject first, which
 * refreshes the index that ProjectPath and the list lookups depend on.
 */
#include "SyncPage.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Classes/Files/FileSystem.h"
#include "Classes/Files/FileSystemWatcher.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/System.h"
#include "Classes/GUI/Button.h"
#include "Classes/GUI/Interface.h"
#include "Classes/GUI/Label.h"
#include "Classes/GUI/Panel.h"
#include "Classes/GUI/TreeView.h"
#include "Classes/GUI/TreeViewNode.h"
#include "Classes/Pixmap/Icon.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Window/Event.h"
#include "FileIcon.h"
#include "Launcher.h"
#include "LauncherMessages.h"
#include "Platform/FileSystem.h"
#include "Platform/Spawn.h"
#include "ProjectFiles.h"
#include "ProjectSync.h"
#include "ProjectsPanel.h"

namespace Orvex::Hub
{
	namespace
	{
		constexpr int32_t SyncForegroundColor = 4;
		constexpr int32_t SyncSelectionColor = 5;
		constexpr int32_t SelectedTextColor = 7;
		constexpr int32_t SyncIconTopLeft = 0;
		constexpr float SyncTitleScale = 1.8f;
		// Files the update would add (the project has nothing at their path) show in red.
		const Vec4 MissingForeground(1.0f, 0.1f, 0.1f, 1.0f);
		const Vec4 MissingSelection(0.57f, 0.05f, 0.05f, 1.0f);
		const Vec4 MissingSelectedText(1.0f, 1.0f, 1.0f, 1.0f);

		std::shared_ptr<WString> NodePath(const std::shared_ptr<Widget>& node)
		{
			return node ? std::dynamic_pointer_cast<WString>(node->extra) : nullptr;
		}

		// Matches the shown text regardless of case, so "Source" from one template and "source"
		// from another share one node.
		std::shared_ptr<TreeViewNode> FindChild(const std::shared_ptr<Widget>& parent, const WString& text)
		{
			const WString lower = text.Lower();
			for (const auto& kid : parent->GetKids())
			{
				if (kid->GetText().Lower() == lower) return std::dynamic_pointer_cast<TreeViewNode>(kid);
			}
			return nullptr;
		}
	}

	SyncPage::SyncPage(ProjectsPanel& owner, Launcher& launcher) : owner(owner), launcher(launcher) {}

	void SyncPage::Build(std::shared_ptr<Panel> parent)
	{
		page = std::move(parent);
		if (!page) return;
		const iVec2 size = page->ClientSize();
		titleLabel = CreateLabel(LauncherMessages::SyncProjectTitle, 0, 20, 200, 40, page);
		titleLabel->SetFontScale(SyncTitleScale);
		titleLabel->SetInteractive(false);
		projectLabel = CreateLabel(WString(), 0, 70, size.x - 20, 30, page, LABEL_ELLIPSIS);
		projectLabel->SetLayout(1, 1, 1, 0);
		projectLabel->SetFontBold(true);
		tree = CreateTreeView(0, 100, size.x - 20, size.y - 150, page);
		tree->SetLayout(1, 1, 1, 1);
		diffButton = CreateButton(LauncherMessages::DiffAction, 0, size.y - 40, 90, 30, page);
		diffButton->SetLayout(1, 0, 0, 1);
		okButton = CreateButton(LauncherMessages::OKAction, size.x - 110, size.y - 40, 90, 30, page, BUTTON_OK);
		okButton->SetLayout(0, 1, 0, 1);
		// Leaves 4 pixels between the buttons: Cancel ends at W - 114 and OK starts at W - 110.
		cancelButton = CreateButton(LauncherMessages::CancelAction, size.x - 204, size.y - 40, 90, 30, page, BUTTON_CANCEL);
		cancelButton->SetLayout(0, 1, 0, 1);
		Listen(EVENT_WIDGETSELECT, tree);
		Listen(EVENT_WIDGETACTION, tree);
		for (const auto& button : {diffButton, okButton, cancelButton}) Listen(EVENT_WIDGETACTION, button);
	}

	bool SyncPage::HasProject()
	{
		// An install finishing or a folder vanishing rebuilds the list under the open page: the
		// old index may name another project by now.
		const auto& projects = owner.projects;
		const auto found = std::find_if(projects.begin(), projects.end(),
			[&](const ProjectsPanel::ProjectInfo& project) { return project.path == owner.selectedPath; });
		// Writes the shared index as well as testing it: -1 when the folder has left the list,
		// otherwise the first entry with that path.
		owner.selectedProject = found == projects.end() ? -1 : int32_t(found - projects.begin());
		return owner.selectedProject >= 0;
	}

	// Needs a valid owner.selectedProject, as -1 would become a huge index. For a project titled
	// Maze in /work/Maze, "Source/$PROJECTNAME.cpp" becomes "/work/Maze/Source/Maze.cpp".
	WString SyncPage::ProjectPath(const WString& relative) const
	{
		const auto& project = owner.projects[std::size_t(owner.selectedProject)];
		return project.path + WString(u"/") + relative.Replace(u"$PROJECTNAME", project.title);
	}

	void SyncPage::Open(std::size_t index)
	{
		if (!page || index >= owner.projects.size()) return;
		owner.selectedProject = int32_t(index);
		const auto& project = owner.projects[index];
		// HasProject later finds the project by this path, so it must be set together with the
		// index.
		owner.selectedPath = project.path;

		// Replaces a watcher from an earlier opening, whose events then no longer match in
		// HandleEvent. Without a watcher the page still opens, but edited files stay in the tree.
		watcher = CreateFileSystemWatcher(project.path, true);
		if (watcher) Listen(0, watcher);
		projectLabel->SetText(project.title);
		while (!tree->root->GetKids().empty())
		{
			// The copy keeps the node alive while it is detached; the loop ends because detaching
			// takes it out of GetKids.
			const auto kid = tree->root->GetKids().back();
			kid->SetParent(nullptr);
		}

		const WString engine = owner.EngineDir();
		for (const WString& name : ProjectFiles::ReadProjectTemplates(project.path))
		{
			const WString templatedir = ProjectFiles::TemplateDir(engine, name);
			if (FileType(templatedir) != FILETYPE_DIR) continue;
			std::vector<WString> list;
			owner.CollectOutdatedFiles(project.title, project.path, templatedir, WString(), list);
			for (const WString& path : list) AddPath(name, path);
		}
		// Needed even with an empty tree: with nothing selected it disables the button that an
		// earlier project may have left enabled.
		UpdateDiffButton();
		page->SetHidden(false);
	}

	// Walks the path from the root, reusing nodes that exist and adding those that do not, so
	// templates with common folders meet in the same nodes. "Source/AI/Bot.h" visits "Source",
	// "Source/AI" and "Source/AI/Bot.h".
	void SyncPage::AddPath(const WString& templatename, const WString& path)
	{
		const auto& project = owner.projects[std::size_t(owner.selectedProject)];
		const auto ui = page->GetInterface();
		// 16 pixels times the interface scale, rounded: 24 at 1.5, and 16 when there is no
		// interface.
		const int32_t iconsize = int32_t(std::lround(16.0f * (ui ? ui->GetScale() : 1.0f)));
		const WString templatedir = ProjectFiles::TemplateDir(owner.EngineDir(), templatename);

		std::vector<WString> parts;
		for (int32_t start = 0;;)
		{
			const auto slash = path.find(u'/', std::size_t(start));
			parts.emplace_back(path.substr(std::size_t(start), slash == WString::npos ? WString::npos : slash - std::size_t(start)));
			if (slash == WString::npos) break;
			start = int32_t(slash + 1);
		}

		std::shared_ptr<TreeViewNode> parent = tree->root;
		WString accumulated;
		for (std::size_t i = 0; i < parts.size(); ++i)
		{
			// accumulated keeps the placeholder because the template side is looked up under the
			// unreplaced name; shown has the project's title for the user.
			accumulated = accumulated.empty() ? parts[i] : accumulated + WString(u"/") + parts[i];
			const WString shown = parts[i].Replace(u"$PROJECTNAME", project.title);
			std::shared_ptr<TreeViewNode> node = FindChild(parent, shown);
			if (!node)
			{
				std::shared_ptr<Pixmap> icon = LoadFileIcon(templatedir + WString(u"/") + accumulated, iconsize);
				if (!icon) icon = LoadFileIcon(ProjectPath(accumulated), iconsize);
				node = parent->AddNode(shown);
				if (icon) node->SetPixmap(icon, SyncIconTopLeft);
				node->extra = std::make_shared<WString>(accumulated);
				node->Expand();
				// Preselects the first file added, not the folders above it, so Diff has a target
				// at once.
				if (i + 1 == parts.size() && !tree->GetSelectedNode()) tree->SelectNode(node);
			}
			// Checked at each level and for reused nodes too, so a missing folder turns red along
			// with its files. A file that is merely older keeps the normal colours.
			if (FileType(ProjectPath(accumulated)) == FILETYPE_NONE)
			{
				node->SetColor(MissingForeground, SyncForegroundColor);
				node->SetColor(MissingSelection, SyncSelectionColor);
				node->SetColor(MissingSelectedText, SelectedTextColor);
			}
			parent = node;
		}
	}

	void SyncPage::UpdateDiffButton()
	{
		// HasProject runs before ProjectPath, which relies on the index it refreshes. If the
		// project is gone, the button stays as it was.
		if (!diffButton || !HasProject()) return;
		const auto relative = NodePath(tree->GetSelectedNode());
		if (relative && ProjectSync::IsDiffable(ProjectPath(*relative), launcher.clientsettings.Get()))
			diffButton->Enable();
		else
			diffButton->Disable();
	}

	void SyncPage::RemoveChangedNode(const WString& path)
	{
		if (!HasProject() || !watcher) return;
		// The node of that very file: another folder may hold a file of the same name.
		const WString base = watcher->GetPath() + WString(u"/");
		// The slash closing base keeps neighbours out: with "/work/Maze/", a path under
		// "/work/Maze2" fails the comparison.
		if (path.compare(0, base.size(), base) != 0) return;
		const WString relative(std::u16string_view(path).substr(base.size()));
		std::vector<std::shared_ptr<Widget>> pending(tree->root->GetKids().begin(), tree->root->GetKids().end());
		std::shared_ptr<Widget> found;
		while (!pending.empty() && !found)
		{
			const auto node = pending.back();
			pending.pop_back();
			const auto nodepath = NodePath(node);
			// The stored path still has its placeholder, so it is replaced before comparing.
			// Requiring no children leaves folders out: a change reported for a folder must not
			// drop the files below it.
			if (nodepath && nodepath->Replace(u"$PROJECTNAME", owner.projects[std::size_t(owner.selectedProject)].title) == relative && node->GetKids().empty())
				found = node;
			pending.insert(pending.end(), node->GetKids().begin(), node->GetKids().end());
		}
		if (!found) return;
		while (found->GetParent() && found->GetParent() != tree->root && found->GetParent()->GetKids().size() == 1) found = found->GetParent();
		// found has climbed to the topmost folder that held nothing else, so no empty folders
		// remain: if Source/AI/Bot.h was the last entry under Source, Source itself goes.
		const auto keep = found;
		keep->SetParent(nullptr);
		UpdateDiffButton();
		if (!tree->root->GetKids().empty()) return;
		// The last outstanding file was touched, so the project counts as up to date; the contents
		// are not compared.
		ShowUpToDate();
		page->SetHidden(true);
	}

	void SyncPage::ShowUpToDate()
	{
		const auto& status = owner.projects[std::size_t(owner.selectedProject)].statusIcon;
		if (!status) return;
		status->SetIcon(LoadIcon(u"Icons/uptodate.svg"), SyncIconTopLeft, 1.0f);
		// The icon takes clicks only while it shows the project outdated.
		status->SetInteractive(false);
	}

	int SyncPage::RunDiff(const std::vector<std::string>& arguments)
	{
		Platform::SpawnOptions options;
		options.captureoutput = true;
		std::string output;
		return Platform::RunProgram(arguments, options, &output);
	}

	void SyncPage::Diff()
	{
		if (!HasProject()) return;
		const auto relative = NodePath(tree->GetSelectedNode());
		if (!relative) return;
		const auto& project = owner.projects[std::size_t(owner.selectedProject)];
		const WString projectfile = ProjectPath(*relative);
		WString templatefile;
		const WString engine = owner.EngineDir();
		// The first template holding the file wins, so the order matters when several have it.
		// relative keeps its placeholder here, while projectfile has the title put in.
		for (const WString& name : project.templates)
		{
			const WString candidate = ProjectFiles::TemplateDir(engine, name) + WString(u"/") + *relative;
			if (FileType(candidate) == FILETYPE_FILE)
			{
				templatefile = candidate;
				break;
			}
		}
		if (templatefile.empty())
		{
			Notify(LauncherMessages::TemplateFileMissing, LauncherMessages::ErrorCaption, true);
			return;
		}
		WString configured;
		const nlohmann::json& settings = launcher.clientsettings.Get();
		if (settings.is_object())
		{
			const auto command = settings.find("diffCommand");
			if (command != settings.end() && (command->is_string() || command->is_array())) configured = JsonToWString(*command);
		}
		std::vector<std::string> arguments;
		// Each word stays its own element of the argument vector, so a path with spaces needs no
		// quoting here.
		for (const WString& word : ProjectSync::DiffArguments(configured, templatefile, projectfile)) arguments.push_back(word.ToUtf8());
		if (!arguments.empty()) RunDiff(arguments);
	}

	void SyncPage::Update()
	{
		if (HasProject())
		{
			const auto& project = owner.projects[std::size_t(owner.selectedProject)];
			const WString engine = owner.EngineDir();
			bool ok = true;
			for (const WString& name : ProjectFiles::ReadProjectTemplates(project.path))
			{
				// A failure is remembered but does not stop the loop: the remaining templates are
				// still applied.
				if (!owner.UpdateFromTemplate(project.title, WString(), ProjectFiles::TemplateDir(engine, name), project.path)) ok = false;
			}
			if (!ok)
				Notify(LauncherMessages::UpdateProjectFailed, LauncherMessages::ErrorCaption, true);
			else
				ShowUpToDate();
		}
		Close();
	}

	void SyncPage::Close()
	{
		// Events still arriving from the old watcher then find no match in HandleEvent and pass
		// through.
		watcher.reset();
		if (page) page->SetHidden(true);
	}

	bool SyncPage::HandleEvent(const Event& event)
	{
		if (!page) return true;
		const auto& source = event.source;
		if (watcher && source == watcher)
		{
			if (event.id == EVENT_FILECHANGE || event.id == EVENT_FILECREATE) RemoveChangedNode(event.text);
			return true;
		}
		if (source == tree)
		{
			if (event.id == EVENT_WIDGETSELECT)
			{
				UpdateDiffButton();
				return false;
			}
			if (event.id != EVENT_WIDGETACTION) return true;
			const auto node = std::dynamic_pointer_cast<TreeViewNode>(event.extra);
			if (!node) return false;
			// A node with children is a folder, which the action folds or unfolds; a leaf is
			// opened as a file.
			if (!node->GetKids().empty())
			{
				if (node->GetCollapsed())
					node->Expand();
				else
					node->Collapse();
			}
			else if (const auto relative = NodePath(node); relative && HasProject())
			{
				// Opened, never started: a project from elsewhere decides which of its files are
				// marked executable.
				Platform::OpenWithDesktop(Core::ResolvePath(ProjectPath(*relative)));
			}
			return false;
		}
		if (event.id != EVENT_WIDGETACTION) return true;
		if (source == diffButton)
		{
			Diff();
			return false;
		}
		if (source == okButton)
		{
			Update();
			return false;
		}
		if (source == cancelButton)
		{
			Close();
			return false;
		}
		return true;
	}
}
