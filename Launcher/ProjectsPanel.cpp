/*
 * Shows the user's projects as a scrolling list and lets them open, import, create, remove and
 * update projects. Build makes three stacked pages (list, create form, sync) and loads the records
 * from the client settings; the rows appear once RebuildList runs. The projects vector is the
 * shared state: RebuildList stores each row's widgets in its record, and HandleEvent finds the
 * project by comparing the event's source with them. Import, creation and removal keep one order:
 * change the vector, call RebuildList, which also drops projects whose folder is gone, then
 * SaveProjectList.
 */
#include "ProjectsPanel.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/System.h"
#include "Classes/GUI/Button.h"
#include "Classes/GUI/Interface.h"
#include "Classes/GUI/Label.h"
#include "Classes/GUI/Panel.h"
#include "Classes/GUI/Slider.h"
#include "Classes/GUI/TextField.h"
#include "Classes/Pixmap/Icon.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Window/Event.h"
#include "Classes/Window/Window.h"
#include "InstallPanel.h"
#include "Launcher.h"
#include "LauncherMessages.h"
#include "ProjectFiles.h"

namespace Orvex::Hub
{
	namespace
	{
		constexpr float ProjectsTitleScale = 1.8f;
		constexpr float ButtonScale = 0.9f;
		// The colour slot that SetColor and GetColor are given throughout this page.
		constexpr int32_t ProjectsBackgroundColor = 0;
		constexpr int32_t ProjectsHandCursor = 2;
		// Height and gap are before the interface's scale. At scale 1.5 a row is 97 pixels high
		// (97.5 cut) and the gap is 12, so the second row starts at 109.
		constexpr int32_t ProjectsRowHeight = 65;
		constexpr int32_t RowGap = 8;
		// Icons at their own size, at the top left; project icons fit their panel.
		constexpr int32_t IconTopLeft = 0;
		constexpr int32_t IconFit = 1;
		const Vec4 Transparent(0.0f, 0.0f, 0.0f, 0.0f);
		const Vec4 NameFieldBackground(0.1f, 0.1f, 0.1f, 1.0f);

		int32_t Trunc(float value)
		{
			return static_cast<int32_t>(value);
		}

		WString ProjectsQuoted(const WString& text)
		{
			return WString(u"\"") + text + WString(u"\"");
		}

		void NotifyError(const char16_t* text)
		{
			Notify(WString(text), WString(LauncherMessages::ErrorCaption), true);
		}

		// Returns a reference to a shared null value when the key is absent, so callers can test
		// the type without a null pointer. Otherwise the reference leads into settings and is good
		// until settings changes.
		const nlohmann::json& ProjectsSetting(const nlohmann::json& settings, const char* key)
		{
			static const nlohmann::json none;
			if (!settings.is_object()) return none;
			const auto it = settings.find(key);
			return it == settings.end() ? none : *it;
		}
	}

	// The templates for creation, the outdated check and the update copy are looked up below this
	// folder.
	WString ProjectsPanel::EngineDir() const
	{
		return AppDir();
	}

	// Entries without a usable path are skipped, so one damaged record does not cost the user the
	// others. The stored order is kept and becomes the order of the rows.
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
			// An entry may name a file inside the project; the rest of the page works with the
			// folder, so the file name is cut off.
			if (FileType(info.path) == FILETYPE_FILE) info.path = ExtractDir(info.path);
			if (const auto title = entry.find("title"); title != entry.end()) info.title = JsonToWString(*title);
			// Without a stored title the folder's name serves: "/p/Demo" is shown as "Demo".
			if (info.title.empty()) info.title = StripDir(info.path);
			info.templates = ProjectFiles::ReadProjectTemplates(info.path);
			projects.push_back(std::move(info));
		}
	}

	// Stores the path and title alone. The templates are left out because they are read from each
	// project's own file when the list is loaded. The list goes into the settings object in
	// memory.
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

	// Erasing shifts the later records, so an index taken before this call may name another
	// project afterwards.
	void ProjectsPanel::DropMissingProjects()
	{
		std::erase_if(projects, [](const ProjectInfo& project) { return FileType(project.path) == FILETYPE_NONE; });
	}

	// A project already in the list is taken out first, so importing it again moves it to the top
	// instead of listing it twice. Both sides of the comparison have gone through FixPath; a raw
	// path could miss its own record.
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

	// The title and folder for the placeholders come from the selected project, so one has to be
	// selected before a sync copies files. Build sets the selection to -1, and in that state this
	// fails without touching the disk.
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

	// Asks the install page when there is one, and otherwise looks for the install record on disk.
	// Import and the create form refuse to start without an installation, and the rows hide their
	// status icons.
	bool ProjectsPanel::IsInstalled()
	{
		if (launcher.installpanel) return launcher.installpanel->IsInstalled();
		return FileType(InstallPanel::GetInstallRecordPath()) == FILETYPE_FILE;
	}

	// Replaces the base version without calling it, so the root panel is made here. The order
	// matters: child pages copy colours and sizes from panels made before them, and listeners are
	// added once the widgets exist.
	void ProjectsPanel::Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent)
	{
		selectedProject = -1;
		panel = CreatePanel(x, y, width, height, parent);
		if (!panel) return;
		panel->SetLayout(1, 1, 1, 1);
		// The pages below take their colour from here: the content area's, as on every page.
		panel->SetColor(parent->GetColor(ProjectsBackgroundColor), ProjectsBackgroundColor);
		const iVec2 root = panel->ClientSize();

		listPage = CreatePanel(0, 0, root.x, root.y, panel);
		listPage->SetColor(panel->GetColor(ProjectsBackgroundColor), ProjectsBackgroundColor);
		listPage->SetLayout(1, 1, 1, 1);
		const iVec2 page = listPage->GetSize();
		const int32_t pagewidth = listPage->ClientSize().x;
		// Starts below the title and buttons and leaves 20 pixels free at the bottom: in a page
		// 600 high the area is 514 high and ends at 580.
		listArea = CreatePanel(0, 66, page.x - 20, page.y - 86, listPage);
		listArea->SetColor(listPage->GetColor(ProjectsBackgroundColor), ProjectsBackgroundColor);
		listArea->SetLayout(1, 1, 1, 1);
		const iVec2 area = listArea->GetSize();
		scrollbar = CreateSlider(area.x - 20, 0, 20, area.y, listArea, SLIDER_SCROLLBAR | SLIDER_VERTICAL);
		scrollbar->SetLayout(0, 1, 1, 1);
		scrollbar->SetHidden(true);
		// The rows live in this panel, and scrolling moves it inside the fixed listArea, which
		// acts as the window onto it.
		listContent = CreatePanel(0, 0, area.x, area.y, listArea);
		listContent->SetColor(listArea->GetColor(ProjectsBackgroundColor), ProjectsBackgroundColor);
		listContent->SetLayout(1, 1, 1, 1);
		emptyLabel = CreateLabel(LauncherMessages::NoProjects, 0, 100, area.x, 30, listArea, LABEL_CENTER);
		emptyLabel->SetLayout(1, 1, 1, 0);
		auto title = CreateLabel(LauncherMessages::ProjectsTitle, 0, 20, 200, 40, listPage);
		title->SetFontScale(ProjectsTitleScale);
		title->SetInteractive(false);
		createButton = CreateButton(LauncherMessages::CreateAction, pagewidth - 150, 22, 64, 30, listPage);
		createButton->SetFontScale(ButtonScale);
		createButton->SetLayout(0, 1, 1, 0);
		importButton = CreateButton(LauncherMessages::ImportAction, pagewidth - 84, 22, 64, 30, listPage);
		importButton->SetFontScale(ButtonScale);
		importButton->SetLayout(0, 1, 1, 0);

		formPage = CreatePanel(0, 0, root.x, root.y, panel);
		formPage->SetColor(panel->GetColor(ProjectsBackgroundColor), ProjectsBackgroundColor);
		formPage->SetLayout(1, 1, 1, 1);
		formPage->SetHidden(true);
		// Left edge of the form's fields. A root 1000 wide gives 230, and the browse and next
		// buttons both end 501 pixels further right, at 731.
		const int32_t left = root.x / 2 - 270;
		// Wide enough for the whole title at its scale in the default font.
		auto formtitle = CreateLabel(LauncherMessages::CreateProjectTitle, 0, 20, 300, 40, formPage);
		formtitle->SetFontScale(ProjectsTitleScale);
		formtitle->SetInteractive(false);
		nameField = CreateTextField(left, 120, 500, 26, formPage, TEXTFIELD_DEFAULT | TEXTFIELD_ACTIONONCHANGE);
		nameField->SetLayout(1, 1, 1, 0);
		CreateLabel(LauncherMessages::NameCaption, left, 100, 200, 26, formPage);
		locationField = CreateTextField(left, 184, 475, 26, formPage, TEXTFIELD_READONLY);
		locationField->SetLayout(1, 1, 1, 0);
		CreateLabel(LauncherMessages::LocationCaption, left, 164, 200, 26, formPage);
		browseButton = CreateButton(LauncherMessages::BrowseAction, left + 475, 184, 26, 26, formPage);
		browseButton->SetLayout(0, 1, 1, 0);
		browseButton->SetCornerRadius(2);
		subfolderBox = CreateButton(LauncherMessages::SubfolderOption, left, 232, 474, 26, formPage, BUTTON_CHECKBOX);
		// On by default, so a new project gets its own folder below the chosen location.
		subfolderBox->SetState(true);
		backButton = CreateButton(LauncherMessages::BackAction, left, 272, 72, 32, formPage, BUTTON_CANCEL);
		nextButton = CreateButton(LauncherMessages::NextAction, left + 475 + 26 - 72, 272, 72, 32, formPage, BUTTON_OK);
		nextButton->SetLayout(0, 1, 1, 0);
		// Stays disabled until OpenForm enables it.
		nextButton->Disable();

		syncPage = CreatePanel(0, 0, root.x, root.y, panel);
		if (const auto ui = panel->GetInterface()) syncPage->SetColor(ui->root->GetColor(ProjectsBackgroundColor), ProjectsBackgroundColor);
		syncPage->SetLayout(1, 1, 1, 1);
		syncPage->SetHidden(true);
		// Has to follow the creation of syncPage, the page it fills.
		BuildSyncPage();

		WString location = GetPath(PATH_DOCUMENTS) + WString(LauncherMessages::DefaultProjectsFolder);
		const nlohmann::json& chosen = ProjectsSetting(launcher.clientsettings.Get(), "projectsPath");
		// The setting may be a plain string or an array of codes. It replaces the default when it
		// names an existing folder, so a location that has been deleted falls back to the
		// documents folder.
		if (chosen.is_string() || chosen.is_array())
		{
			const WString folder = JsonToWString(chosen);
			if (!folder.empty() && FileType(folder) == FILETYPE_DIR) location = folder;
		}
		locationField->SetText(location);
		importFolder = locationField->GetText();

		// Fills the records without making widgets; until RebuildList runs, their row and icon
		// members match no event.
		LoadProjectList();

		for (const auto& button : {browseButton, backButton, importButton, nextButton, createButton}) Listen(EVENT_WIDGETACTION, button);
		Listen(EVENT_WIDGETACTION, scrollbar);
		if (launcher.window) Listen(EVENT_WINDOWSIZE, launcher.window);
		// Listens on the content panel for the space between rows; each row gets its own wheel
		// listener in RebuildList.
		ListenEvent(EVENT_MOUSEWHEEL, listContent, &ProjectsPanel::ScrollListWithWheel, scrollbar);
	}

	// Makes every row anew from the records, so it has to run after any change to projects. The
	// records' widget members are overwritten with the new ones, which keeps HandleEvent's
	// comparisons right.
	void ProjectsPanel::RebuildList()
	{
		if (!listContent) return;
		// The old rows (and their records) stay alive until the new ones exist.
		const std::vector<ProjectInfo> keep = projects;
		// A copy, because detaching a child changes the panel's own list and would upset a loop
		// running over it.
		const std::vector<std::shared_ptr<Widget>> old = listContent->GetKids();
		for (const auto& kid : old) kid->SetParent(nullptr);
		// The label may have been detached with the rows just now, so it is attached again. It is
		// no Button, so UpdateScrollbar leaves it out when measuring the rows.
		emptyLabel->SetParent(listContent);
		// Has to come before the label's visibility and the rows, which both depend on the final
		// list.
		DropMissingProjects();
		emptyLabel->SetHidden(!projects.empty());

		const auto ui = listContent->GetInterface();
		// Widths read from widgets are already in real pixels, so the fixed distances are the part
		// multiplied by s.
		const float s = ui ? ui->GetScale() : 1.0f;
		const int32_t width = listContent->ClientSize().x;
		const bool installed = IsInstalled();
		int32_t top = 0;
		for (ProjectInfo& project : projects)
		{
			auto row = CreateButton(WString(), 0, top, width, Trunc(ProjectsRowHeight * s), listContent, BUTTON_TOOLBAR);
			row->SetCursor(ProjectsHandCursor);
			row->SetLayout(1, 1, 1, 0);
			const iVec2 inner = row->ClientSize();

			auto title = CreateLabel(project.title, Trunc(66 * s), Trunc(14 * s), Trunc(inner.x - 130 * s), Trunc(30 * s), row);
			title->SetFontBold(true);
			title->SetInteractive(false);
			title->SetLayout(1, 1, 1, 0);
			auto folder = CreateLabel(project.path, Trunc(66 * s), Trunc(34 * s), Trunc(inner.x - 130 * s), Trunc(30 * s), row, LABEL_ELLIPSIS);
			folder->SetInteractive(false);
			folder->SetLayout(1, 1, 1, 0);

			auto icon = CreatePanel(Trunc(6 * s), Trunc(6 * s), Trunc(52 * s), Trunc(52 * s), row);
			icon->SetColor(Transparent, ProjectsBackgroundColor);
			icon->SetInteractive(false);
			ShowProjectIcon(icon, project.path);

			auto remove = CreatePanel(Trunc(inner.x - 40 * s), inner.y / 2 - 16, 32, 32, row);
			remove->SetIcon(LoadIcon(u"Icons/close.svg"), IconTopLeft, 0.35f);
			remove->SetColor(Transparent, ProjectsBackgroundColor);
			remove->SetLayout(0, 1, 1, 0);
			auto status = CreatePanel(Trunc(inner.x - 72 * s), inner.y / 2 - 16, 32, 32, row);
			status->SetIcon(LoadIcon(u"Icons/uptodate.svg"), IconTopLeft, 1.0f);
			status->SetColor(Transparent, ProjectsBackgroundColor);
			// An up-to-date project's icon takes no clicks. The check at the end turns this on for
			// outdated projects, whose icon opens the sync page.
			status->SetInteractive(false);
			status->SetLayout(0, 1, 1, 0);

			ListenEvent(EVENT_MOUSEWHEEL, row, &ProjectsPanel::ScrollListWithWheel, scrollbar);
			Listen(EVENT_WIDGETACTION, row);
			Listen(EVENT_MOUSEDOWN, status);
			Listen(EVENT_MOUSEDOWN, remove);
			if (!installed) status->SetHidden(true);
			project.row = row;
			project.removeIcon = remove;
			project.statusIcon = status;
			// Uses the row's real position and size, so a height the widget adjusted cannot make
			// the next row overlap.
			top = row->GetPosition().y + row->GetSize().y + Trunc(RowGap * s);
		}

		UpdateScrollbar();

		const WString engine = EngineDir();
		for (ProjectInfo& project : projects)
		{
			// Read from the project file again instead of from the stored record, so a template
			// list edited since loading counts. One outdated template is enough to change the
			// icon.
			for (const WString& name : ProjectFiles::ReadProjectTemplates(project.path))
			{
				if (!HasOutdatedFiles(project.title, project.path, ProjectFiles::TemplateDir(engine, name))) continue;
				project.statusIcon->SetIcon(LoadIcon(u"Icons/outdated.svg"), IconTopLeft, 1.0f);
				project.statusIcon->SetInteractive(true);
			}
		}
		listContent->Redraw();
	}

	// Tries the project's svg, then its png, then the default icon. Each step checks what the
	// widget holds after loading, so a file that exists but cannot be read falls through to the
	// next choice.
	void ProjectsPanel::ShowProjectIcon(const std::shared_ptr<Widget>& icon, const WString& projectdir)
	{
		// Most projects have no icon of their own: no line for a missing one.
		const WString svg = projectdir + WString(u"/projecticon.svg");
		if (FileType(svg) == FILETYPE_FILE) icon->SetIcon(LoadIcon(svg, LOAD_QUIET), IconFit, 1.0f);
		if (icon->GetIcon()) return;
		const WString png = projectdir + WString(u"/projecticon.png");
		if (FileType(png) == FILETYPE_FILE) icon->SetPixmap(LoadPixmap(png, 0, 0, LOAD_QUIET), IconFit);
		if (icon->GetPixmap()) return;
		icon->SetIcon(LoadIcon(u"Icons/projectdefault.svg"), IconFit, 1.0f);
	}

	void ProjectsPanel::UpdateScrollbar()
	{
		if (!listContent) return;
		int32_t bottom = 0;
		for (const auto& kid : listContent->GetKids())
		{
			// The last button in the list sets the bottom edge, which relies on rows being added
			// from top to bottom.
			if (std::dynamic_pointer_cast<Button>(kid)) bottom = kid->GetPosition().y + kid->GetSize().y;
		}
		const iVec2 area = listArea->GetSize();
		const int32_t view = area.y;
		if (view < bottom)
		{
			const auto ui = listContent->GetInterface();
			const float s = ui ? ui->GetScale() : 1.0f;
			scrollbar->SetHidden(false);
			// Visible and total lengths in scroll steps, the total rounded up so the last row can
			// be reached. If ScrollStep were 10, a view of 405 and rows ending at 812 would give
			// 40 of 82.
			scrollbar->SetRange(std::floor(view / double(ScrollStep)), std::ceil(bottom / double(ScrollStep)));
			const int32_t v = int32_t(scrollbar->GetValue());
			// The panel moves up and grows by the same amount, so its lower edge stays at the
			// bottom of the view. With a step of 10, value 3 and view 400, it starts at -30, is
			// 430 high and ends at 400.
			listContent->SetShape(0, -ScrollStep * v, Trunc(area.x - scrollbar->GetSize().x - 8 * s), view + ScrollStep * v);
		}
		else
		{
			// Set back to zero along with the panel's position, so a list that grows long again
			// starts at the top.
			scrollbar->SetValue(0);
			scrollbar->SetHidden(true);
			listContent->SetShape(0, 0, area.x, area.y);
		}
	}

	// Hands the wheel on to the scrollbar and moves no rows itself; the rows follow when
	// HandleEvent gets the scrollbar's action.
	bool ProjectsPanel::ScrollListWithWheel(const Event& event, std::shared_ptr<Object> extra)
	{
		// A hidden bar would keep the new offset and jump the rows by it once the list grows.
		const auto bar = std::dynamic_pointer_cast<Widget>(extra);
		if (bar && !bar->GetHidden()) bar->MouseWheel(event.data, -10, -10);
		return false;
	}

	// The sync page gets the event first and reports through result when it has dealt with it. The
	// order of the other tests matters little, since each compares the source with a different
	// widget.
	bool ProjectsPanel::HandleEvent(const Event& event)
	{
		if (!listening || !panel) return true;
		bool result = true;
		if (HandleSyncEvent(event, result)) return result;
		const auto source = event.source;
		if (event.id == EVENT_WINDOWSIZE && launcher.window && source == launcher.window)
		{
			UpdateScrollbar();
			return true;
		}
		if (event.id == EVENT_MOUSEDOWN)
		{
			for (std::size_t i = 0; i < projects.size(); ++i)
			{
				if (projects[i].removeIcon && source == projects[i].removeIcon)
				{
					// Removing a project shortens the vector and replaces the rows, so the loop
					// must end right after this call.
					ConfirmRemove(i);
					return false;
				}
				if (projects[i].statusIcon && source == projects[i].statusIcon)
				{
					OpenSyncPage(i);
					return false;
				}
			}
			return true;
		}
		if (event.id != EVENT_WIDGETACTION) return true;
		if (source == scrollbar)
		{
			if (scrollbar->GetHidden()) return true;
			const int32_t v = event.data;
			// Same placement as in UpdateScrollbar, but the width is kept because scrolling does
			// not change it.
			listContent->SetShape(0, -ScrollStep * v, listContent->GetSize().x, listArea->GetSize().y + ScrollStep * v);
			return false;
		}
		for (std::size_t i = 0; i < projects.size(); ++i)
		{
			if (projects[i].row && source == projects[i].row)
			{
				// A missing project makes this rebuild the list, so the loop must not go on
				// afterwards.
				OpenProject(i);
				return true;
			}
		}
		if (source == browseButton)
		{
			Browse();
			return true;
		}
		if (source == createButton) return OpenForm();
		if (source == backButton)
		{
			CloseForm();
			return true;
		}
		if (source == nextButton) return CreateFromForm();
		if (source == importButton) return Import();
		return true;
	}

	// Cancelling the folder dialog changes nothing and counts as handled. The message about a
	// missing installation comes before the dialog, so the user does not choose a folder in vain.
	bool ProjectsPanel::Import()
	{
		if (!IsInstalled())
		{
			NotifyError(LauncherMessages::NotInstalled);
			return false;
		}
		const WString chosen = RequestDir(WString(LauncherMessages::ImportProjectTitle), importFolder + WString(u"/"));
		if (chosen.empty()) return true;
		const WString folder = FixPath(chosen);
		// The next import starts beside this project: after "/p/Demo" the dialog opens in "/p".
		importFolder = ExtractDir(folder);
		ImportProject(folder);
		RebuildList();
		// Saved after RebuildList, so projects it dropped as missing leave the settings too.
		SaveProjectList();
		return true;
	}

	// Takes the project off the list and leaves its folder on disk alone.
	void ProjectsPanel::ConfirmRemove(std::size_t index)
	{
		if (index >= projects.size()) return;
		const WString question = WString(LauncherMessages::RemoveProjectQuestion) + ProjectsQuoted(projects[index].title) + WString(u"?");
		if (!Confirm(question, WString(LauncherMessages::RemoveProjectCaption), false)) return;
		// The dialog waited: the list is the same, but look the record up again to be sure.
		if (index >= projects.size()) return;
		RemoveProject(index);
		RebuildList();
		SaveProjectList();
	}

	void ProjectsPanel::OpenProject(std::size_t index)
	{
		if (index >= projects.size()) return;
		const WString path = projects[index].path;
		switch (FileType(path))
		{
		case FILETYPE_DIR:
			OpenDir(path);
			break;
		case FILETYPE_FILE:
			RunFile(path);
			break;
		default:
			// The folder has vanished since the rows were made. After the message the rebuild
			// drops every such project, this one included.
			Notify(WString(LauncherMessages::ProjectMissing) + ProjectsQuoted(path) + WString(LauncherMessages::ProjectMissingEnd), WString(LauncherMessages::ErrorCaption), true);
			RebuildList();
			break;
		}
	}

	// The first free name wins: the plain base name, then the base with 2, 3 and so on. If the
	// base and "base 2" exist, "base 3" is proposed. Files count as taken as well as folders.
	WString ProjectsPanel::ProposeProjectName(const WString& location)
	{
		const WString base(LauncherMessages::NewProjectName);
		WString name = base;
		for (int32_t n = 2; FileType(location + WString(u"/") + name) != FILETYPE_NONE; ++n) name = base + WString(u" ") + WString(n);
		return name;
	}

	bool ProjectsPanel::OpenForm()
	{
		if (!IsInstalled())
		{
			NotifyError(LauncherMessages::NotInstalled);
			return false;
		}
		nextButton->Enable();
		formPage->SetHidden(false);
		nameField->SetColor(NameFieldBackground, ProjectsBackgroundColor);
		const WString name = ProposeProjectName(locationField->GetText());
		nameField->SetText(name);
		// The whole proposal is selected, so typing replaces it at once.
		nameField->SelectText(0, int32_t(name.size()));
		nameField->Activate();
		return true;
	}

	void ProjectsPanel::Browse()
	{
		const WString chosen = RequestDir(WString(LauncherMessages::ProjectLocationTitle), locationField->GetText());
		if (chosen.empty()) return;
		const WString folder = FixPath(chosen);
		locationField->SetText(folder);
		nlohmann::json& settings = launcher.clientsettings.Get();
		// Indexing a JSON array, string or number by key throws, so anything that is no object is
		// replaced first.
		if (!settings.is_object()) settings = nlohmann::json::object();
		WStringToJson(settings["projectsPath"], folder);
		SaveProjectList();
	}

	void ProjectsPanel::CloseForm()
	{
		listPage->SetHidden(false);
		formPage->SetHidden(true);
	}

	// With the subfolder box on, the project goes into location/name; with it off, into the
	// location itself, and the name serves as title alone.
	bool ProjectsPanel::CreateFromForm()
	{
		const WString name = nameField->GetText();
		WString target = locationField->GetText();
		const bool subfolder = subfolderBox->GetState() != 0;
		if (subfolder) target = target + WString(u"/") + name;
		// A name that would leave the location is refused before anything is made.
		const bool usable = ProjectFiles::IsUsableProjectName(name);
		// For the location "/p" and the name "Demo", the box on means "/p/Demo" must not exist as
		// a folder yet. With the box off "/p" usually exists already, so what blocks creation is a
		// project file in it. The form stays open so the user can choose again.
		if (usable && ((subfolder && FileType(target) == FILETYPE_DIR) || (!subfolder && FileType(ProjectFiles::ProjectFilePath(target)) == FILETYPE_FILE)))
		{
			NotifyError(LauncherMessages::ProjectExists);
			return false;
		}
		// The name test comes first, so an unusable name never reaches CreateProject. Unlike a
		// name already taken, this failure closes the form.
		if (!usable || !CreateProject(name, target, WString(u"C++")))
		{
			NotifyError(LauncherMessages::CreateProjectFailed);
			CloseForm();
			return false;
		}
		ProjectInfo info;
		info.title = name;
		info.path = FixPath(target);
		info.templates = ProjectFiles::ReadProjectTemplates(info.path);
		// New projects go to the top, as imported ones do.
		projects.insert(projects.begin(), std::move(info));
		RebuildList();
		CloseForm();
		SaveProjectList();
		OpenDir(target);
		return true;
	}
}
