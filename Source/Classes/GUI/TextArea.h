#pragma once

#include <memory>
#include <vector>

#include "Widget.h"

namespace Orvex
{
	class Slider;

	inline constexpr int32_t TEXTAREA_DEFAULT = 0;
	// Lines too wide for the area break between words; no horizontal scroll bar.
	inline constexpr int32_t TEXTAREA_WORDWRAP = 1;

	// Lines of text for reading (no caret, no editing), split at line feeds, in a sunken box with
	// scroll bars that show only when the text needs them. The text changes through SetText and
	// AddText only. Blocks: 0 background, 1 to 3 unused, one text block per laid-out line, then
	// the border.
	class TextArea : public Widget
	{
	public:
		TextArea();
		~TextArea() override;

		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
		// Takes no key and reports none.
		void KeyDown(int32_t key) override;
		// Scrolls the vertical bar, or the horizontal one when only that is shown.
		void MouseWheel(int32_t delta, int32_t x, int32_t y) override;
		// Appends and scrolls to the end.
		void AddText(const WString& text) override;
		// CR LF counts as LF; the same text again does nothing.
		void SetText(const WString& text) override;
		using Widget::SetShape;
		void SetShape(int32_t x, int32_t y, int32_t width, int32_t height) override;
		void UpdateLayout() override;

		virtual void CreateScrollBars();
		// At least one pixel.
		virtual int32_t GetLineHeight();
		// Whole lines that fit, less the horizontal bar's thickness when asked.
		virtual int32_t CountVisibleLines(bool withhorizontalbar);
		// Over the whole text, each character measured alone.
		virtual int32_t GetCharacterAtX(int32_t x, bool nearest);
		virtual int32_t GetCharacterX(int32_t index);
		virtual int32_t GetCaretX();
		virtual void UpdateScrollbars();

		std::shared_ptr<Slider> GetHorizontalBar() const { return horizontalbar; }
		std::shared_ptr<Slider> GetVerticalBar() const { return verticalbar; }
		int32_t CountLines() const { return linecount; }
		iVec2 GetContentSize() const { return contentsize; }
		int32_t GetHorizontalStep() const { return horizontalstep; }
		// The laid-out lines, in order.
		std::vector<WString> GetLines() const;

	private:
		int32_t indent = 4;
		std::vector<WString> paragraphs;
		std::shared_ptr<Slider> horizontalbar;
		std::shared_ptr<Slider> verticalbar;
		int32_t thickness;
		iVec2 contentsize;
		int32_t linecount = 0;
		WString layoutcopy;
		int32_t horizontalstep = 1;

		float Scale() const;
		int32_t Width(const WString& text) const;
		void Layout(const WString& text);
	};

	// Null without a parent.
	std::shared_ptr<TextArea> CreateTextArea(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style = TEXTAREA_DEFAULT);
}
