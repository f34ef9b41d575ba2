/*
 * Builds four clickable cards from the tables that derived pages supply, and reacts to the mouse
 * on them. Build asks Title and Tiles for the content and fills boxes, which HandleEvent searches
 * by source to find the tile concerned. Hover events fade the tint and the caption, and a press
 * opens the box's address through RunFile. Build leaves the page hidden.
 */
#include "TilePage.h"

#include "Classes/Core/Unicode.h"
#include "Classes/Files/System.h"
#include "Classes/GUI/Interface.h"
#include "Classes/GUI/Label.h"
#include "Classes/GUI/Panel.h"
#include "Classes/Pixmap/Icon.h"
#include "Classes/Window/Event.h"
#include "Classes/Window/Window.h"
#include "Launcher.h"

namespace Orvex::Hub
{
	namespace
	{
		constexpr int32_t TileBackgroundColor = 0;
		constexpr int32_t TileForegroundColor = 4;
		constexpr int32_t TileHandCursor = 2;
		constexpr int32_t TileWidth = 300;
		constexpr int32_t TileHeight = 200;
		constexpr int32_t CaptionHeight = 40;
		constexpr float TileTitleScale = 1.8f;
		constexpr float CaptionScale = 1.1f;
		// A grid with 20 pixel gaps: 0 + 300 + 20 = 320 across and 80 + 200 + 20 = 300 down.
		const iVec2 TilePositions[TilePage::TileCount] = {{0, 80}, {320, 80}, {0, 300}, {320, 300}};
		const Vec4 TileColor(0.2f, 0.2f, 0.2f, 1.0f);
		const Vec4 TintPlain(1.0f, 1.0f, 1.0f, 0.0f);
		const Vec4 TintLit(1.0f, 1.0f, 1.0f, 0.05f);
		const Vec4 CaptionPlain(0.75f, 0.75f, 0.75f, 1.0f);
		const Vec4 CaptionLit(1.0f, 1.0f, 1.0f, 1.0f);
	}

	void TilePage::Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent)
	{
		panel = CreatePanel(0, 0, width, height, parent);
		if (!panel) return;
		panel->SetColor(0, 0, 0, 0, TileBackgroundColor);
		panel->SetLayout(1, 1, 1, 1);
		auto title = CreateLabel(Title(), 0, 20, 200, 40, panel);
		title->SetFontScale(TileTitleScale);

		boxes.clear();
		// A bare pointer without a length: the derived table must hold at least TileCount entries.
		const TileSpec* tiles = Tiles();
		for (int32_t i = 0; i < TileCount; ++i)
		{
			const TileSpec& spec = tiles[i];
			ImageBox box;
			// Joined as they stand, so a slash between the two must come from one of them.
			box.url = Utf8ToUtf16(launcher.launchersettings.website + String(spec.path));
			box.tile = CreatePanel(TilePositions[i].x, TilePositions[i].y, TileWidth, TileHeight, panel, PANEL_BORDER);
			box.tile->SetColor(TileColor, TileBackgroundColor);
			box.tile->SetCursor(TileHandCursor);

			auto card = CreatePanel(0, 0, TileWidth, TileHeight - CaptionHeight, box.tile, PANEL_BORDER);
			card->SetColor(spec.red, spec.green, spec.blue, 1.0f, TileBackgroundColor);
			card->SetLayout(1, 1, 1, 1);
			card->SetCursor(TileHandCursor);
			card->SetInteractive(false);

			const iVec2 cardsize = card->GetSize();
			box.iconPanel = CreatePanel(0, 0, cardsize.x, cardsize.y, card);
			box.iconPanel->SetColor(0, 0, 0, 0, TileBackgroundColor);
			// Without its file the card simply has no icon.
			box.iconPanel->SetIcon(LoadIcon(spec.icon), 0, 1.0f);
			box.iconPanel->SetInteractive(false);

			// Starts at 157, slightly over the card's end at 160, and ends at 197, within the
			// tile's 200.
			box.label = CreateLabel(spec.caption, 10, TileHeight - 43, TileWidth - 10, CaptionHeight, box.tile, LABEL_MIDDLE);
			box.label->SetLayout(1, 0, 0, 1);
			box.label->SetFontScale(CaptionScale);
			box.label->SetInteractive(false);

			Listen(EVENT_MOUSEENTER, box.tile);
			Listen(EVENT_MOUSELEAVE, box.tile);
			Listen(EVENT_MOUSEDOWN, box.tile);
			Listen(EVENT_MOUSEUP, box.tile);
			boxes.push_back(std::move(box));
		}
		for (const ImageBox& box : boxes)
		{
			// Replaces the transparent black from creation with transparent white, so the first
			// fade changes alpha alone.
			box.iconPanel->SetColor(TintPlain, TileBackgroundColor);
			box.label->SetColor(CaptionPlain, TileForegroundColor);
		}
		panel->SetHidden(true);
	}

	bool TilePage::HandleEvent(const Event& event)
	{
		// Handled before the window test below, so a press counts even when the window is not the
		// active one.
		if (event.id == EVENT_MOUSEDOWN)
		{
			for (const ImageBox& box : boxes)
			{
				if (event.source != box.tile) continue;
				// The pointer is still on the tile when the browser comes up over the window.
				Event leave = event;
				leave.id = EVENT_MOUSELEAVE;
				// The copy keeps the source, so the nested call finds the same tile; its changed
				// id keeps it out of this branch and ends the recursion after one level.
				HandleEvent(leave);
				RunFile(box.url);
			}
			return false;
		}
		// In the background the tiles stay as they are: another program has the user's attention.
		const std::shared_ptr<Interface> ui = panel ? panel->GetInterface() : nullptr;
		const std::shared_ptr<Window> window = ui ? ui->GetWindow() : nullptr;
		if (!window || window != ActiveWindow()) return true;
		if (event.id != EVENT_MOUSEENTER && event.id != EVENT_MOUSELEAVE) return true;
		const bool lit = event.id == EVENT_MOUSEENTER;
		for (const ImageBox& box : boxes)
		{
			if (event.source != box.tile) continue;
			box.iconPanel->SetColor(lit ? TintLit : TintPlain, TileBackgroundColor, FadeMs);
			box.label->SetColor(lit ? CaptionLit : CaptionPlain, TileForegroundColor, FadeMs);
		}
		return false;
	}
}
