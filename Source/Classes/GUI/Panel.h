#pragma once

#include <memory>

#include "Widget.h"

namespace Orvex
{
	inline constexpr int32_t PANEL_DEFAULT = 0;
	inline constexpr int32_t PANEL_BORDER = 1; // one-pixel border in colour 3, padding 1
	inline constexpr int32_t PANEL_GROUP = 2; // captioned group frame, padding 20

	// The plain container: a filled rectangle with an optional pixmap, border, group frame or
	// centred text, drawn as five blocks rebuilt by Draw.
	class Panel : public Widget
	{
	public:
		static constexpr int32_t BLOCKCOUNT = 5;

		Panel();
		~Panel() override;

		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
	};

	// Null without a parent.
	std::shared_ptr<Panel> CreatePanel(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style = PANEL_DEFAULT);
}
