#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Core/Object.h"
#include "Classes/Core/WString.h"
#include "GameManager.h"
#include "Page.h"

namespace Orvex
{
	class Button;
	class ComboBox;
	class Label;
	class Panel;
	class ProgressBar;
	class TextArea;
	class Timer;
	class Widget;
}

namespace Orvex::Hub
{
	class DownloadInfo;

	// The mods page for the one game the launcher knows through Steam: two rows of picture tiles
	// of the mods the community site lists ("Most Recent", "Highest Rated"), and a dialog on the
	// shade panel that downloads, installs, starts and removes one mod. Start-up makes the page
	// but never builds or shows it, and no navigation item leads to it.
	//
	// Files below the application-data folder's "Talvoro": "FileInfo/<id>.json" the listing
	// record, "Mods/<id>.jpg" its picture, "Downloads/<id>.zip" the archive (the installer's
	// records and extraction folders are GameManager's).
	//
	// Layout (pixels before the scale): "Mods" at 0, 20; row r's label at 0, 80 + 280r and its
	// tiles, 132 by 211 and 142 apart without wrapping, at y 120 + 280r. The dialog is centred in
	// the shade panel (CenterDialog): picture 800 by 300 with the progress bar along its foot,
	// title at 10, 310, description at 10, 360, and along the bottom the action button, the map
	// box and "Uninstall" at the right.
	class DownloadsPanel : public Page
	{
	public:
		// One tile: the mod's listing record and the widgets showing it.
		class ImageBox : public Object
		{
		public:
			// Source of the tile's mouse events; its kids ignore the mouse.
			std::shared_ptr<Panel> panel;
			// See-through over the picture, tinted while the pointer is over the tile.
			std::shared_ptr<Panel> overlay;
			std::shared_ptr<Label> label;
			std::shared_ptr<const nlohmann::json> record;
			int32_t id = 0;
		};

		GameManager gameManager;
		// Exists only while a download runs.
		std::shared_ptr<Timer> progressTimer;
		// Index in tiles of the mod the dialog acts on; -1 before the first click.
		int32_t selectedTile = -1;
		// Both rows, row 0 first.
		std::vector<std::shared_ptr<ImageBox>> tiles;
		std::shared_ptr<ProgressBar> progressBar;
		std::shared_ptr<Button> uninstallButton;
		std::shared_ptr<ComboBox> mapsComboBox;
		std::shared_ptr<Label> titleLabel;
		std::shared_ptr<Panel> screenshotPanel;
		std::shared_ptr<TextArea> descriptionArea;
		// "Download", "Install" or "Play".
		std::shared_ptr<Button> actionButton;
		// Made on the first tile click and kept.
		std::shared_ptr<Panel> dialog;
		std::shared_ptr<Panel> lastScreenshot;
		std::shared_ptr<Panel> lastOverlay;
		std::shared_ptr<Panel> pagePanel;
		// The running download, or null; polled on every tick of progressTimer.
		std::shared_ptr<DownloadInfo> download;

		using Page::Page;
		~DownloadsPanel() override;

		bool HandleEvent(const Event& event) override;

		// Requests both listings with the stored token and builds their rows; once per page.
		virtual void BuildLists();
		// Fits the dialog to its parent for the interface's scale and centres it.
		virtual void CenterDialog();
		// Whether the mod's archive is there (as a file or a folder).
		virtual bool IsDownloaded(int32_t id);
		virtual bool IsInstalled(int32_t id);
		// Empties the web cache (every call) and makes the dialog (the first).
		virtual void BuildDialog();
		// Fills the dialog from the mod's cached record, picture and install record, and shows it.
		virtual void ShowMod(int32_t id);
		// The game's settings and the hidden page panel; x and y are not used.
		void Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent) override;

		// The site's HTML description as paragraphs of plain text: paragraphs, line breaks and
		// list items start new ones ("- " before an item), one empty line between them; other
		// tags and entities stay as they are.
		static WString DescriptionText(const WString& html);
		// The words after the program's name that start the game through Steam: the mod folder
		// unless empty or the game's own, the map unless empty. A value holding a double quote is
		// left out with its switch.
		static std::vector<String> SteamArguments(const String& modfolder, const String& map);

		// The mod installer's files for a mod: "<A>/Talvoro/" + "FileInfo/<id>.json",
		// "Mods/<id>.jpg", "Downloads/<id>.zip".
		static WString RecordPath(int32_t id);
		static WString PicturePath(int32_t id);
		static WString ArchivePath(int32_t id);

	private:
		// The mod the dialog shows; the buttons act on it (a missing dependency that is no tile
		// is shown, and acted on, without changing selectedTile).
		int32_t shownMod = 0;
		bool listeningForQuit = false;

		int32_t TileIndex(const std::shared_ptr<Object>& source) const;
		bool HandleTileEvent(const Event& event, int32_t index);
		void Play(int32_t id);
		void InstallMod(int32_t id);
		void StartModDownload(int32_t id);
		bool ProgressTick();
		// The listing record of a mod: its tile's, else the cached one.
		nlohmann::json ModRecord(int32_t id);
	};
}
