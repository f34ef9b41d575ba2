/*
 * Lists mods from the community site as picture tiles and drives one mod at a time through
 * download, install and play. BuildLists saves each listing record and picture under the mod's id;
 * a tile click passes through HandleEvent to BuildDialog and ShowMod, which read those files back.
 * The action button takes its next step from what is on disk, not from a stored state. A transfer
 * runs on its own thread while timer ticks poll it, and download is non-null until the tick that
 * sees it finished. Build must run before BuildLists, and BuildDialog before ShowMod.
 */
#include "DownloadsPanel.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Classes/Core/Thread.h"
#include "Classes/Core/Timer.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/System.h"
#include "Classes/Files/WebCache.h"
#include "Classes/GUI/Button.h"
#include "Classes/GUI/ComboBox.h"
#include "Classes/GUI/Interface.h"
#include "Classes/GUI/Label.h"
#include "Classes/GUI/Panel.h"
#include "Classes/GUI/ProgressBar.h"
#include "Classes/GUI/TextArea.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Window/Event.h"
#include "Classes/Window/Window.h"
#include "DownloadInfo.h"
#include "Launcher.h"
#include "LauncherMessages.h"
#include "Platform/Spawn.h"

namespace Orvex::Hub
{
	namespace
	{
		using json = nlohmann::json;

		constexpr float DownloadsTitleScale = 1.8f;
		constexpr float RowLabelScale = 1.4f;
		// Distance between the two rows. Row 0's tiles end at 120 + 211 = 331, which leaves 29
		// pixels before row 1's label at 80 + 280 = 360.
		constexpr int32_t RowHeight = 280;
		constexpr int32_t DownloadsTileWidth = 132;
		constexpr int32_t DownloadsTileHeight = 211;
		constexpr int32_t TileGap = 10;
		constexpr int32_t DialogWidth = 800;
		constexpr int32_t DialogHeight = 600;
		constexpr int32_t PictureHeight = 300;
		constexpr int32_t ProgressPeriod = 16;
		// The same folder Build gives as defaultModFolder. SteamArguments leaves out "-game" for
		// it, so the two must change together.
		constexpr char GameModFolder[] = "id1";
		// Caption colour once the pointer has left a tile; entering sets full white.
		const Vec4 Unlit(0.75f, 0.75f, 0.75f, 1.0f);

		// Read with the same index as RowTitles: entry n here fills the row labelled by entry n
		// there, so both arrays must keep the same order and length.
		const char* const ListingPaths[] = {"/downloads/files?sortBy=updated&sortDir=desc", "/downloads/files?sortBy=popular&sortDir=desc"};
		const char16_t* const RowTitles[] = {LauncherMessages::MostRecent, LauncherMessages::HighestRated};

		// Looks a key up without throwing or inserting. A missing key, or an object that is no
		// object, gives a shared null, so calls can be nested: a record without
		// "primaryScreenshot" still gives null for its "url". The result refers into the object
		// passed in, which must outlive it.
		const json& Member(const json& object, const char* key)
		{
			static const json none;
			if (!object.is_object()) return none;
			const auto it = object.find(key);
			return it == object.end() ? none : *it;
		}

		// The site sends UTF-8; anything but a string shows as nothing.
		WString Text(const json& value)
		{
			return value.is_string() ? Utf8ToUtf16(value.get_ref<const std::string&>()) : WString();
		}

		// A listing's id: a number within the int range, fractions cut toward zero; anything else
		// (text, a boolean, a number no file name can hold) is no id.
		bool ReadId(const json& value, int32_t& id)
		{
			if (value.is_number_integer())
			{
				// is_number_integer is true for unsigned values too. They are read as uint64_t
				// first, because one above the int64_t range would turn negative if read as signed
				// and could slip past the lower bound.
				if (value.is_number_unsigned())
				{
					const uint64_t number = value.get<uint64_t>();
					if (number > uint64_t(std::numeric_limits<int32_t>::max())) return false;
					id = int32_t(number);
					return true;
				}
				const int64_t number = value.get<int64_t>();
				if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) return false;
				id = int32_t(number);
				return true;
			}
			if (value.is_number_float())
			{
				// Cut before the range check, so 12.9 gives 12 and 2147483647.5 still fits.
				const double number = std::trunc(value.get<double>());
				// Written as a negated "inside the range" so that NaN, which fails every
				// comparison, is refused as well. Converting an out-of-range double to int32_t
				// would be undefined.
				if (!(number >= double(std::numeric_limits<int32_t>::min()) && number <= double(std::numeric_limits<int32_t>::max()))) return false;
				id = int32_t(number);
				return true;
			}
			return false;
		}

		// Addresses from a listing are fetched only from the web: a local path there would copy a
		// file of this machine into the mod cache.
		bool IsWebAddress(const WString& address)
		{
			const WString lower = address.Lower();
			return lower.Left(7) == u"http://" || lower.Left(8) == u"https://";
		}

		// Callers treat an empty result as having no place to store files: nothing is saved, no
		// mod counts as downloaded and no download starts.
		WString TalvoroFolder()
		{
			return GameManager::DataFolder();
		}
	}

	DownloadsPanel::~DownloadsPanel() = default;

	// The id is an integer by the time it gets here, so text from a listing cannot add folders to
	// the path. Id 42 gives "FileInfo/42.json".
	WString DownloadsPanel::RecordPath(int32_t id)
	{
		return TalvoroFolder() + u"/FileInfo/" + WString(id) + u".json";
	}

	WString DownloadsPanel::PicturePath(int32_t id)
	{
		return TalvoroFolder() + u"/Mods/" + WString(id) + u".jpg";
	}

	WString DownloadsPanel::ArchivePath(int32_t id)
	{
		return TalvoroFolder() + u"/Downloads/" + WString(id) + u".zip";
	}

	WString DownloadsPanel::DescriptionText(const WString& html)
	{
		WString text = html;
		// Tags that begin or end a block become line feeds, the rest of the table become nothing.
		// Surplus line feeds do no harm, because the loop below drops empty pieces.
		const std::pair<const char16_t*, const char16_t*> tags[] = {
			{u"<p>", u"\n"}, {u"<br>", u"\n"}, {u"<li>", u"\n- "}, {u"<ul>", u""}, {u"</ul>", u"\n"}, {u"</li>", u"\n"}, {u"</p>", u""}};
		for (const auto& [tag, replacement] : tags) text = text.Replace(WString(tag), WString(replacement));
		std::u16string joined;
		// Rejoins the trimmed pieces with one empty line between them.
		// "<p>One</p><ul><li>A</li><li>B</li></ul>" becomes the pieces "One", "- A" and "- B" with
		// empty ones among them, and comes out as "One", "- A" and "- B", each a paragraph of its
		// own.
		for (const WString& piece : text.Split(WString(u"\n")))
		{
			const WString trimmed = piece.Trim();
			if (trimmed.empty()) continue;
			if (!joined.empty()) joined += u"\n\n";
			joined += trimmed;
		}
		return WString(joined);
	}

	// Modfolder "ad" and map "start" give -applaunch 2310 -skipmovies -game ad +map start. With
	// "id1" and no map only the first three words remain.
	std::vector<String> DownloadsPanel::SteamArguments(const String& modfolder, const String& map)
	{
		// Each value is an argument of its own, so blanks need no quoting; a double quote would
		// have broken the quoting Steam's own command line parsing expects.
		std::vector<String> arguments = {String("-applaunch"), String("2310"), String("-skipmovies")};
		if (!modfolder.empty() && modfolder != GameModFolder && modfolder.find('"') == std::string::npos)
		{
			arguments.push_back(String("-game"));
			arguments.push_back(modfolder);
		}
		if (!map.empty() && map.find('"') == std::string::npos)
		{
			arguments.push_back(String("+map"));
			arguments.push_back(map);
		}
		return arguments;
	}

	void DownloadsPanel::Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent)
	{
		// Set before anything can return early: IsInstalled, Install and Play all go through
		// gameManager, whether or not the page's widgets could be made.
		gameManager.gameFolderName = u"Quake";
		gameManager.searchFolders = {WString(u"Quake")};
		gameManager.appId = 2310;
		gameManager.gameSubFolder = u"rerelease";
		gameManager.defaultModFolder = u"id1";
		selectedTile = -1;

		pagePanel = CreatePanel(0, 0, width, height, parent);
		panel = pagePanel;
		if (!pagePanel) return;
		pagePanel->SetColor(0, 0, 0, 0, 0);
		pagePanel->SetLayout(1, 1, 1, 1);
		auto title = CreateLabel(LauncherMessages::ModsTitle, 0, 20, 200, 40, pagePanel);
		title->SetFontScale(DownloadsTitleScale);
		pagePanel->SetHidden(true);
		const auto ui = parent ? parent->GetInterface() : nullptr;
		// HandleEvent answers this by centring the dialog again, once there is one.
		if (ui && ui->GetWindow()) Listen(EVENT_WINDOWSIZE, ui->GetWindow());
	}

	void DownloadsPanel::BuildLists()
	{
		if (!pagePanel) return;
		// Refers into the launcher's user data, or to Member's null when there is no token.
		const json& token = Member(launcher.userdata.Get(), "authenticationToken");
		const WString data = TalvoroFolder();
		for (int32_t row = 0; row < 2; ++row)
		{
			auto label = CreateLabel(RowTitles[row], 0, 80 + RowHeight * row, 300, 30, pagePanel);
			label->SetFontScale(RowLabelScale);
			// Without a stored token the site would refuse; the row stays a label.
			if (!token.is_string()) continue;
			// The reply is returned directly, so the caller waits for the site once per row.
			const json reply = launcher.webclient.CommunityGet(String(ListingPaths[row]), String(token.get<std::string>()), String());
			const json& results = Member(reply, "results");
			if (!results.is_array()) continue;

			int32_t x = 0;
			for (const json& record : results)
			{
				// A record without a usable id is skipped before any widget is made, since the id
				// names its files and links the tile to the dialog. The row closes up: x moves on
				// only for tiles that are built.
				int32_t id = 0;
				if (!ReadId(Member(record, "id"), id)) continue;
				if (!data.empty())
				{
					CreateDir(data + u"/FileInfo", true);
					// ShowMod reads the title and description from this file, not from the tile,
					// so it has to be written before the tile can be clicked.
					SaveJson(record, RecordPath(id));
				}

				auto tile = CreatePanel(x, 120 + RowHeight * row, DownloadsTileWidth, DownloadsTileHeight, pagePanel);
				// Uses the width the tile really got, so the gap stays even if it differs from the
				// width asked for.
				x += tile->GetSize().x + TileGap;
				tile->SetColor(0.2f, 0.2f, 0.2f, 0.0f);

				const iVec2 size = tile->GetSize();
				auto picture = CreatePanel(0, 0, size.x, size.y - 40, tile, PANEL_BORDER);
				std::shared_ptr<Pixmap> pixmap;
				// The picture saved by an earlier run is preferred; the web is asked only when
				// there is none or it does not load. A picture once saved is therefore not
				// refreshed when the listing's screenshot changes.
				if (!data.empty() && FileType(PicturePath(id)) == FILETYPE_FILE) pixmap = LoadPixmap(PicturePath(id));
				if (!pixmap)
				{
					const WString address = Text(Member(Member(record, "primaryScreenshot"), "url"));
					if (IsWebAddress(address)) pixmap = LoadPixmap(address);
					if (pixmap && !data.empty())
					{
						CreateDir(data + u"/Mods", true);
						pixmap->Save(PicturePath(id), 0);
					}
				}
				// Scaled to cover the panel, centred.
				picture->SetPixmap(pixmap, 2, 1);
				picture->SetLayout(1, 1, 1, 1);
				// The picture, overlay and caption let the mouse through, so enter, leave and
				// click arrive with the tile as their source, which is what TileIndex looks for.
				picture->SetInteractive(false);

				const iVec2 inner = picture->GetSize();
				auto overlay = CreatePanel(0, 0, inner.x, inner.y, picture);
				overlay->SetColor(0, 0, 0, 0);
				overlay->SetInteractive(false);

				auto caption = CreateLabel(Text(Member(record, "title")), 0, size.y - 43, size.x - 10, 40, tile, LABEL_MIDDLE | LABEL_ELLIPSIS);
				caption->SetLayout(1, 0, 0, 1);
				caption->SetInteractive(false);
				caption->SetFontBold(true);
				caption->SetFontScale(1.1f);

				auto box = std::make_shared<ImageBox>();
				box->panel = tile;
				box->overlay = overlay;
				box->label = caption;
				// A copy: record refers into reply, which is gone after this row.
				box->record = std::make_shared<const json>(record);
				box->id = id;
				tiles.push_back(box);
				lastScreenshot = picture;
				// HandleEvent reaches the page's interface and window through the last overlay
				// made; with no tiles it stays null and tile events are ignored.
				lastOverlay = overlay;
				Listen(EVENT_MOUSEENTER, tile);
				Listen(EVENT_MOUSELEAVE, tile);
				Listen(EVENT_MOUSEDOWN, tile);
			}
		}
	}

	// Takes the parent's size less a margin, kept between 500 by 400 and 800 by 600 times the
	// scale. At scale 1 a parent of 900 by 600 gives 900 - 200 = 700 by 600 - 100 = 500, placed at
	// 100, 50. A parent 600 wide would leave 400, so the dialog is raised to 500 and placed at x
	// 50.
	void DownloadsPanel::CenterDialog()
	{
		if (!dialog) return;
		const auto parent = dialog->GetParent();
		const auto ui = dialog->GetInterface();
		if (!parent || !ui) return;
		const iVec2 area = parent->GetSize();
		const float s = ui->GetScale();
		// The lower bound first, so the upper one wins where they cross.
		int32_t width = int32_t(float(area.x) - 200.0f * s);
		width = std::max(width, int32_t(std::lround(500.0f * s)));
		width = std::min(width, int32_t(std::lround(800.0f * s)));
		int32_t height = int32_t(float(area.y) - 100.0f * s);
		height = std::max(height, int32_t(std::lround(400.0f * s)));
		height = std::min(height, int32_t(std::lround(600.0f * s)));
		dialog->SetShape((area.x - width) / 2, (area.y - height) / 2, width, height);
	}

	bool DownloadsPanel::IsDownloaded(int32_t id)
	{
		// The folder test comes first: with an empty folder name ArchivePath would point at
		// "/Downloads" in the root.
		return !TalvoroFolder().empty() && FileType(ArchivePath(id)) != FILETYPE_NONE;
	}

	bool DownloadsPanel::IsInstalled(int32_t id)
	{
		return gameManager.IsInstalled(id);
	}

	void DownloadsPanel::BuildDialog()
	{
		ClearWebCache();
		// BuildDialog runs on every tile click, but one listener for the end of the program is
		// enough. Downloads start only from the dialog's button, so there is nothing to cancel
		// before the first call.
		if (!listeningForQuit)
		{
			Listen(EVENT_QUIT, nullptr);
			listeningForQuit = true;
		}
		if (dialog) return;
		const auto shade = launcher.shade;
		// Without the shade panel no dialog is made, and ShowMod then returns at once.
		if (!shade) return;
		const iVec2 area = shade->GetSize();
		dialog = CreatePanel(area.x / 2 - DialogWidth / 2, area.y / 2 - DialogHeight / 2, DialogWidth, DialogHeight, shade, PANEL_BORDER);
		dialog->SetLayout(1, 1, 1, 1);
		const iVec2 size = dialog->GetSize();

		actionButton = CreateButton(LauncherMessages::DownloadAction, 10, size.y - 50, 140, 40, dialog, BUTTON_OK);
		actionButton->SetLayout(1, 0, 0, 1);
		Listen(EVENT_WIDGETACTION, actionButton);

		uninstallButton = CreateButton(LauncherMessages::UninstallAction, size.x - 160, size.y - 50, 140, 40, dialog);
		uninstallButton->SetLayout(0, 1, 0, 1);
		Listen(EVENT_WIDGETACTION, uninstallButton);

		screenshotPanel = CreatePanel(0, 0, DialogWidth, PictureHeight, dialog);
		screenshotPanel->SetColor(0, 0, 0, 1);
		screenshotPanel->SetLayout(1, 1, 1, 0);

		const iVec2 picture = screenshotPanel->GetSize();
		progressBar = CreateProgressBar(0, picture.y - 10, picture.x, 10, screenshotPanel);
		progressBar->SetLayout(1, 1, 0, 1);
		progressBar->SetHidden(true);

		titleLabel = CreateLabel(WString(), 10, 310, size.x - 20, 50, dialog, LABEL_ELLIPSIS);
		titleLabel->SetLayout(1, 1, 1, 0);
		titleLabel->SetFontScale(2.0f);

		descriptionArea = CreateTextArea(10, 360, size.x - 320, size.y - 430, dialog, TEXTAREA_WORDWRAP);
		descriptionArea->SetLayout(1, 1, 1, 1);

		mapsComboBox = CreateComboBox(170, size.y - 45, 200, 30, dialog);
		mapsComboBox->SetLayout(1, 0, 0, 1);
	}

	void DownloadsPanel::ShowMod(int32_t id)
	{
		if (!dialog) return;
		// Set before the rest, as the buttons and ProgressTick act on this id rather than on the
		// tile clicked.
		shownMod = id;
		const json record = LoadJson(RecordPath(id));
		// A title of another type (or no record) must not leave the last mod's title showing.
		titleLabel->SetText(Text(Member(record, "title")));

		std::shared_ptr<Pixmap> pixmap;
		if (FileType(PicturePath(id)) == FILETYPE_FILE) pixmap = LoadPixmap(PicturePath(id));
		screenshotPanel->SetPixmap(pixmap, 2, 1);

		descriptionArea->SetText(DescriptionText(Text(Member(record, "description"))));

		CenterDialog();
		dialog->SetHidden(false);
		// Hidden and emptied for every mod, and shown again only for an installed one with a list
		// of maps. Play takes a map only from a visible box, so no map of the mod shown before can
		// be passed on.
		mapsComboBox->SetHidden(true);
		mapsComboBox->ClearItems();

		if (IsInstalled(id))
		{
			uninstallButton->SetHidden(false);
			const json installed = LoadJson(TalvoroFolder() + u"/Mods/" + WString(id) + u".json");
			const json& maps = Member(Member(installed, "mod"), "maps");
			if (maps.is_array())
			{
				bool first = true;
				for (const json& map : maps)
				{
					if (!map.is_string()) continue;
					const String name(map.get<std::string>());
					// The flag is true for the first name and again for "start", wherever it
					// stands: for "e1m1", "start", "e1m2" it is true, true, false. Entries that
					// are not strings are passed over and do not use up the first place.
					mapsComboBox->AddItem(Utf8ToUtf16(name), first || name == "start");
					first = false;
				}
				mapsComboBox->SetHidden(false);
			}
			actionButton->SetText(LauncherMessages::PlayAction);
		}
		else
		{
			actionButton->SetText(IsDownloaded(id) ? LauncherMessages::InstallAction : LauncherMessages::DownloadAction);
			uninstallButton->SetHidden(true);
		}
	}

	// Finds the tile whose own panel sent an event. A null source returns early, and -1 means the
	// event belongs to no tile.
	int32_t DownloadsPanel::TileIndex(const std::shared_ptr<Object>& source) const
	{
		if (!source) return -1;
		for (std::size_t n = 0; n < tiles.size(); ++n)
		{
			if (tiles[n]->panel == source) return int32_t(n);
		}
		return -1;
	}

	// Returns a copy, so the caller may keep references into it while tiles change. The cached
	// file covers a dependency that is shown without having a tile.
	json DownloadsPanel::ModRecord(int32_t id)
	{
		for (const auto& tile : tiles)
		{
			if (tile->id == id && tile->record) return *tile->record;
		}
		return LoadJson(RecordPath(id));
	}

	bool DownloadsPanel::HandleTileEvent(const Event& event, int32_t index)
	{
		// The index must come from TileIndex; it is not checked here.
		const auto& tile = tiles[std::size_t(index)];
		switch (event.id)
		{
		case EVENT_MOUSEDOWN:
			selectedTile = index;
			if (const auto shade = launcher.shade)
			{
				// Made fully clear before it is shown, so the shade does not appear with the half
				// black left by an earlier click.
				shade->SetColor(0, 0, 0, 0);
				shade->SetHidden(false);
				shade->SetColor(0, 0, 0, 0.5f);
			}
			// Must come before ShowMod, which fills the widgets made here and does nothing without
			// a dialog.
			BuildDialog();
			ShowMod(tile->id);
			return false;
		case EVENT_MOUSEENTER:
			tile->overlay->SetColor(1, 1, 1, 0.05f);
			tile->label->SetColor(1, 1, 1, 1, 4);
			// Sends a leave to every other tile, so that one tile at most stays lit even if a
			// leave event never came. The nested calls end there, since a leave sends nothing
			// further.
			for (std::size_t n = 0; n < tiles.size(); ++n)
			{
				if (int32_t(n) == index) continue;
				HandleEvent(Event(EVENT_MOUSELEAVE, tiles[n]->panel, 0, iVec2(), iVec2(), nullptr, WString()));
			}
			return false;
		case EVENT_MOUSELEAVE:
			tile->overlay->SetColor(1, 1, 1, 0);
			tile->label->SetColor(Unlit, 4);
			return false;
		default:
			// True lets HandleEvent carry on with its remaining checks; false above ends the
			// handling.
			return true;
		}
	}

	bool DownloadsPanel::HandleEvent(const Event& event)
	{
		// Does not return: after the wait the event goes on through the checks below like any
		// other.
		if (event.id == EVENT_QUIT && download)
		{
			// Waits as long as the transfer takes to notice; a cancelled one leaves no archive.
			download->Cancel();
			if (download->thread) download->thread->Wait();
		}
		// Checked before the widgets, since ticks matter only to the transfer and end here.
		if (progressTimer && event.source == progressTimer) return ProgressTick();

		// The buttons are null until the first tile click. Asking for a source first keeps an
		// event without one from matching a null button.
		if (event.source && event.source == uninstallButton && event.id == EVENT_WIDGETACTION)
		{
			if (gameManager.Uninstall(shownMod))
			{
				uninstallButton->SetHidden(true);
				// Fills the dialog again from disk, so the action button falls back to "Install"
				// if the archive is still there, or to "Download" if not.
				ShowMod(shownMod);
			}
			else
			{
				Notify(WString(LauncherMessages::UninstallModFailed), WString(LauncherMessages::ErrorCaption), true);
			}
			return true;
		}

		// Everything but a click on the action button is settled in this block; the code after it
		// may assume that click.
		if (!(event.id == EVENT_WIDGETACTION && event.source && event.source == actionButton))
		{
			const int32_t index = TileIndex(event.source);
			if (index >= 0)
			{
				// Tile events count only while the window holding the tiles is the active one.
				const auto ui = lastOverlay ? lastOverlay->GetInterface() : nullptr;
				const auto active = ActiveWindow();
				if (ui && active && ui->GetWindow() == active && !HandleTileEvent(event, index)) return false;
			}
			if (event.id == EVENT_WINDOWSIZE && dialog) CenterDialog();
			return true;
		}

		const int32_t id = shownMod;
		const WString downloads = TalvoroFolder() + u"/Downloads";
		// Made ahead of the three cases so that a transfer has a folder to write its archive into.
		if (!TalvoroFolder().empty() && FileType(downloads) != FILETYPE_DIR) CreateDir(downloads, true);
		// The furthest step reached wins. An installed mod is played even if its archive is still
		// there, an archive alone is installed, and with neither a download starts, unless one is
		// already running: there is one at a time for the whole page.
		if (IsInstalled(id))
		{
			Play(id);
		}
		else if (IsDownloaded(id))
		{
			InstallMod(id);
		}
		else if (!download)
		{
			StartModDownload(id);
		}
		return false;
	}

	void DownloadsPanel::StartModDownload(int32_t id)
	{
		const json record = ModRecord(id);
		const json& files = Member(record, "files");
		// Only the first entry of "files" is fetched. A missing, empty or mistyped list gives an
		// empty address, which the check below turns away.
		const WString address = files.is_array() && !files.empty() ? Text(Member(files.front(), "url")) : WString();
		// A listing without an archive on the web has nothing to fetch.
		if (!IsWebAddress(address) || TalvoroFolder().empty()) return;
		download = StartDownload(address, ArchivePath(id), launcher.launchersettings.cabundle);
		progressTimer = CreateTimer(ProgressPeriod);
		progressBar->SetProgress(0);
		progressBar->SetHidden(false);
		Listen(EVENT_TIMERTICK, progressTimer);
		actionButton->SetText(LauncherMessages::Downloading);
		// Stays off until ProgressTick sees the thread finished, even if another mod is opened
		// meanwhile; that mod cannot be installed or played until then.
		actionButton->Disable();
	}

	bool DownloadsPanel::ProgressTick()
	{
		// A tick can still arrive after the download is gone; it only drops the timer.
		if (!download)
		{
			progressTimer.reset();
			return false;
		}
		progressBar->SetProgress(download->GetProgress());
		if (download->thread && download->thread->GetState() != Thread::FINISHED) return false;
		// Asked after the thread has finished, since Succeeded gives false before that, and before
		// reset drops the record that holds the answer.
		const bool succeeded = download->Succeeded();
		download.reset();
		progressTimer.reset();
		// The button speaks for the mod now shown, which may not be the one just fetched; a
		// failed download left no archive, so it offers the download again.
		if (!succeeded) progressBar->SetHidden(true);
		// If mod 7 was fetched while mod 9 is shown, the text follows mod 9's files. For an
		// installed mod the "Play" set by ShowMod is left alone.
		if (!IsInstalled(shownMod)) actionButton->SetText(IsDownloaded(shownMod) ? LauncherMessages::InstallAction : LauncherMessages::DownloadAction);
		actionButton->Enable();
		return false;
	}

	// Starts the game only when all readable dependencies are installed. The first missing one
	// stops the start and takes over the dialog, so the next click on the action button works on
	// that dependency; the user then comes back to the mod.
	void DownloadsPanel::Play(int32_t id)
	{
		const json record = LoadJson(TalvoroFolder() + u"/Mods/" + WString(id) + u".json");
		const json& mod = Member(record, "mod");
		const json& dependencies = Member(mod, "dependencies");
		if (dependencies.is_array())
		{
			for (const json& element : dependencies)
			{
				int32_t dependency = 0;
				// An entry that is no valid id is skipped and does not hold the mod back.
				if (!ReadId(element, dependency) || IsInstalled(dependency)) continue;
				Notify(WString(LauncherMessages::DependenciesMissing), WString(LauncherMessages::DependenciesCaption), false);
				for (std::size_t n = 0; n < tiles.size(); ++n)
				{
					if (tiles[n]->id == dependency) selectedTile = int32_t(n);
				}
				ShowMod(dependency);
				return;
			}
		}

		// A non-empty "subFolder" wins over "modFolder". With neither a string the name is empty,
		// and SteamArguments leaves out "-game".
		const json& sub = Member(mod, "subFolder");
		const String modfolder(sub.is_string() && !sub.get_ref<const std::string&>().empty() ? sub.get<std::string>()
			: Member(mod, "modFolder").is_string() ? Member(mod, "modFolder").get<std::string>() : std::string());
		String map;
		// A box that was shown for a list without any usable name has no selected item; the map
		// then stays empty and "+map" is left out.
		if (!mapsComboBox->GetHidden() && mapsComboBox->GetSelectedItem() >= 0) map = Utf16ToUtf8(mapsComboBox->GetItemText(mapsComboBox->GetSelectedItem()));

		const WString steam = gameManager.GetSteamPath();
		if (steam.empty()) return;
		// The first entry is the program's name; the words from SteamArguments follow it.
		std::vector<std::string> arguments = {"steam"};
		for (const String& word : SteamArguments(modfolder, map)) arguments.push_back(word);
		// Steam is the program on PATH, started in its own folder with one argument per value.
		Platform::StartProgram(arguments, true, Core::ResolvePath(steam));
	}

	void DownloadsPanel::InstallMod(int32_t id)
	{
		// A successful download leaves the bar showing, so it is cleared away here.
		progressBar->SetHidden(true);
		// ShowMod reads the new install record, which turns the button to "Play", fills the map
		// box and brings out "Uninstall". A failure leaves the dialog as it was, ready for another
		// try.
		if (gameManager.Install(id))
			ShowMod(id);
		else
			Notify(WString(LauncherMessages::ModInstallFailed), WString(LauncherMessages::ErrorCaption), true);
	}
}
