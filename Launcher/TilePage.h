#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/Core/WString.h"
#include "Page.h"

namespace Orvex
{
	class Label;
	class Panel;
}

namespace Orvex::Hub
{
	// A page of four large tiles, each a coloured card with an icon and a caption under it, that
	// open pages of the web site in the browser. A tile lights up softly while the pointer is on
	// it, but only while the launcher's window has the keyboard focus, and a click puts it back
	// to plain before the browser opens. The community and learn pages differ only in their
	// title and their tiles.
	//
	// Layout (pixels before the scale): title at 0, 20; tiles 300 by 200 at 0, 80 / 320, 80 /
	// 0, 300 / 320, 300; in each, the card fills the top 160 pixels and the caption the bottom
	// 40, 10 pixels in.
	class TilePage : public Page
	{
	public:
		// What a page shows on one tile.
		struct TileSpec
		{
			const char16_t* caption;
			const char16_t* icon;
			float red;
			float green;
			float blue;
			// Below the web site's address.
			const char* path;
		};

		// One tile. Only the outer panel receives the mouse: the card, the icon panel and the
		// caption are not interactive, so a click anywhere on the tile is the tile's.
		struct ImageBox
		{
			WString url;
			std::shared_ptr<Panel> tile;
			// Transparent over the card; its background is the hover tint.
			std::shared_ptr<Panel> iconPanel;
			std::shared_ptr<Label> label;
		};

		static constexpr int32_t TileCount = 4;
		static constexpr int32_t FadeMs = 100;

		// In the order of the page's table.
		std::vector<ImageBox> boxes;

		using Page::Page;

		void Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent) override;
		bool HandleEvent(const Event& event) override;

	protected:
		virtual const char16_t* Title() const = 0;
		virtual const TileSpec* Tiles() const = 0;
	};
}
