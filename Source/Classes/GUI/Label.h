#pragma once

#include <memory>

#include "Widget.h"

namespace Orvex
{
	inline constexpr int32_t LABEL_DEFAULT = 0;
	inline constexpr int32_t LABEL_LEFT = 0;
	inline constexpr int32_t LABEL_CENTER = 1;
	inline constexpr int32_t LABEL_RIGHT = 2;
	inline constexpr int32_t LABEL_TOP = 0;
	inline constexpr int32_t LABEL_MIDDLE = 4;
	inline constexpr int32_t LABEL_BOTTOM = 64;
	// A one-pixel frame in the foreground colour; the text sits one pixel inside it.
	inline constexpr int32_t LABEL_BORDER = 128;
	// The text is cut to leading characters and "..." until it fits the width.
	inline constexpr int32_t LABEL_ELLIPSIS = 256;

	// One text aligned in its rectangle (the style's alignment bits), optionally shortened and
	// framed. Block 0 is the text, block 1 the border once a bordered label has drawn.
	class Label : public Widget
	{
	public:
		Label();
		~Label() override;

		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
	};

	// Null without a parent.
	std::shared_ptr<Label> CreateLabel(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style = LABEL_DEFAULT);
}
