/*
 * Shows text in lines that scroll, wrapped at words when TEXTAREA_WORDWRAP is set. SetText hands
 * the text to Layout, which makes one block per line, and then UpdateScrollbars compares the line
 * count and the widest line with the room. Draw places those blocks by the bars' values. Lines lie
 * between the four leading blocks and the border, which has to stay last. CreateScrollBars runs
 * after Initialize; until then the other methods work without bars.
 */
#include "TextArea.h"
#include "WidgetColorSlots.h"

#include <algorithm>
#include <cmath>

#include "../Math/MathFunctions.h"
#include "../Window/Event.h"
#include "Interface.h"
#include "Slider.h"

namespace Orvex
{
	namespace
	{
		using namespace WidgetColorSlots;
		// Background and the three blocks no layout shows.
		constexpr std::size_t FIRSTLINE = 4;

		bool TextAreaIsBlank(char16_t c)
		{
			return c == u' ' || c == u'\t';
		}

		// The words of a paragraph: runs of anything but blanks and tabs.
		std::vector<WString> Words(const WString& paragraph)
		{
			std::vector<WString> words;
			WString word;
			for (char16_t c : paragraph)
			{
				if (!TextAreaIsBlank(c))
				{
					word.push_back(c);
					continue;
				}
				if (!word.empty()) words.push_back(word);
				word.clear();
			}
			if (!word.empty()) words.push_back(word);
			return words;
		}

		bool Shown(const std::shared_ptr<Slider>& bar)
		{
			return bar && !bar->GetHidden(false);
		}
	}

	TextArea::TextArea() : thickness(SCROLLBAR_THICKNESS)
	{
		classname = "TextArea";
		blocks.resize(7);
	}

	TextArea::~TextArea() = default;

	float TextArea::Scale() const
	{
		std::shared_ptr<Interface> owner = ui.lock();
		return owner ? owner->scale : 1.0f;
	}

	int32_t TextArea::Width(const WString& part) const
	{
		std::shared_ptr<Interface> owner = ui.lock();
		if (!owner || part.empty()) return 0;
		return owner->GetTextWidth(font, fontscale, part, bold ? 1 : 0);
	}

	// Cannot be part of the constructor, since the bars need a shared pointer to their parent.
	// Both start hidden, and UpdateScrollbars decides when they appear.
	void TextArea::CreateScrollBars()
	{
		const int32_t t = int32_t(float(thickness) * Scale());
		std::shared_ptr<Widget> self = std::static_pointer_cast<Widget>(SharedFromThis());
		horizontalbar = CreateSlider(1, size.y - t - 1, size.x - 2, t, self, SLIDER_SCROLLBAR);
		horizontalbar->SetLayout(1, 1, 0, 1);
		verticalbar = CreateSlider(size.x - t - 1, 1, t, size.y - 2, self, SLIDER_SCROLLBAR | SLIDER_VERTICAL);
		verticalbar->SetLayout(0, 1, 1, 1);
		horizontalbar->Hide();
		verticalbar->Hide();
		// The bars' moves only repaint the text; they never reach the queue.
		auto scrolled = EventFunction([](const Event& event)
		{
			if (auto bar = std::dynamic_pointer_cast<Widget>(event.source))
			{
				if (std::shared_ptr<Widget> area = bar->GetParent()) area->Redraw();
			}
			return false;
		});
		ListenEvent(EVENT_WIDGETACTION, horizontalbar, scrolled);
		ListenEvent(EVENT_WIDGETACTION, verticalbar, scrolled);
	}

	int32_t TextArea::GetLineHeight()
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const int32_t height = owner ? owner->GetLineHeight(font, fontscale, bold ? 1 : 0) : 0;
		// At least 1, because CountVisibleLines divides by it.
		return std::max(height, 1);
	}

	// Counts whole lines only. A height of 200 at scale 1 with lines of 18 leaves 198, so 11 fit;
	// a 16 pixel bar leaves 182, so 10 do.
	int32_t TextArea::CountVisibleLines(bool withhorizontalbar)
	{
		const float s = Scale();
		float room = float(size.y) - 2.0f * s;
		if (withhorizontalbar) room -= float(int32_t(float(thickness) * s));
		return std::max(int32_t(std::floor(room / float(GetLineHeight()))), 0);
	}

	// Adds up single character widths from the left margin, taking the text as one run. With
	// nearest, x in a character's left half gives its index and in the right half the next;
	// otherwise the first character starting at or after x counts. For a character 10 wide at 20,
	// x = 24 gives its own index with nearest and the next one without.
	int32_t TextArea::GetCharacterAtX(int32_t x, bool nearest)
	{
		int32_t left = Round(float(indent) * Scale());
		for (std::size_t i = 0; i < text.size(); ++i)
		{
			const int32_t w = Width(WString(text.substr(i, 1)));
			if (nearest ? left >= x - w / 2 : left >= x) return int32_t(i);
			left += w;
		}
		return int32_t(text.size());
	}

	int32_t TextArea::GetCharacterX(int32_t index)
	{
		int32_t left = Round(float(indent) * Scale());
		// An index below 0 counts as 0, and one past the end gives the text's right edge.
		const std::size_t count = std::min<std::size_t>(std::size_t(std::max(index, 0)), text.size());
		for (std::size_t i = 0; i < count; ++i) left += Width(WString(text.substr(i, 1)));
		return left;
	}

	int32_t TextArea::GetCaretX()
	{
		return GetCharacterX(0);
	}

	std::vector<WString> TextArea::GetLines() const
	{
		std::vector<WString> lines;
		for (std::size_t i = FIRSTLINE; i + 1 < blocks.size(); ++i) lines.push_back(blocks[i].text);
		return lines;
	}

	void TextArea::SetText(const WString& newtext)
	{
		if (newtext == text) return;
		WString joined;
		joined.reserve(newtext.size());
		for (std::size_t i = 0; i < newtext.size(); ++i)
		{
			// Only the carriage return of a pair is dropped; a lone one stays in the text.
			if (newtext[i] == u'\r' && i + 1 < newtext.size() && newtext[i + 1] == u'\n') continue;
			joined.push_back(newtext[i]);
		}
		Layout(joined);
		Widget::SetText(joined);
		UpdateScrollbars();
	}

	void TextArea::Layout(const WString& joined)
	{
		paragraphs.clear();
		std::size_t start = 0;
		for (;;)
		{
			const std::size_t end = joined.find(u'\n', start);
			// Empty text still gives one empty paragraph, and a trailing newline adds another.
			paragraphs.emplace_back(joined.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
			if (end == std::u16string::npos) break;
			start = end + 1;
		}
		// Set aside because the resize below drops everything after the leading blocks; it goes
		// back at the end.
		WidgetBlock border = blocks.empty() ? WidgetBlock() : blocks.back();
		const float s = Scale();
		const int32_t lh = GetLineHeight();
		const bool wrap = (style & TEXTAREA_WORDWRAP) != 0;
		const int32_t beside = int32_t(float(size.x) - float(thickness) * s);
		int32_t avail = size.x;
		if (int64_t(lh) * int64_t(paragraphs.size()) > size.y) avail = beside;
		const int32_t visible = CountVisibleLines(false);

		for (bool again = true; again;)
		{
			again = false;
			blocks.resize(FIRSTLINE);
			contentsize = iVec2(0, 0);
			linecount = 0;
			// False when the pass has to start again beside the vertical bar.
			auto addline = [&](const WString& line)
			{
				// linecount does not include this line yet: with 11 visible, the twelfth sets off
				// the restart, and a width of 300 becomes 284 at scale 1. From then on avail
				// differs from size.x, so the second pass runs to its end.
				if (wrap && avail == size.x && linecount >= visible)
				{
					avail = beside;
					again = true;
					return false;
				}
				AddBlock(line, iVec2(0, 0), iVec2(wrap ? avail : size.x, lh), colors[FOREGROUND], 0);
				++linecount;
				contentsize.x = std::max(contentsize.x, Width(line));
				contentsize.y = int32_t(float(lh) * float(linecount) + 2.0f * s);
				return true;
			};
			for (const WString& paragraph : paragraphs)
			{
				// A paragraph that fits keeps its blanks as they are; only wrapped ones are
				// rebuilt from words.
				if (!wrap || Width(paragraph) <= avail - indent)
				{
					if (!addline(paragraph)) break;
					continue;
				}
				// Words join again with single blanks; a word too long for a line keeps one of its own.
				WString current;
				bool going = true;
				for (const WString& word : Words(paragraph))
				{
					WString candidate = current.empty() ? word : WString(current + u" " + word);
					if (current.empty() || Width(candidate) <= avail - 2 * indent)
					{
						current = std::move(candidate);
						continue;
					}
					if (!(going = addline(current))) break;
					current = word;
				}
				if (!going) break;
				if (!current.empty() && !addline(current)) break;
			}
		}
		blocks.push_back(border);
	}

	void TextArea::UpdateScrollbars()
	{
		if (!horizontalbar || !verticalbar) return;
		horizontalbar->LockRedraw();
		verticalbar->LockRedraw();
		const float s = Scale();
		const int32_t T = int32_t(float(thickness) * s);
		const int32_t W = size.x;
		const int32_t H = size.y;
		const bool wrap = (style & TEXTAREA_WORDWRAP) != 0;
		const int32_t t = int32_t(float(indent) * s + float(contentsize.x));
		// The horizontal bar is judged first because its height costs visible lines. The vertical
		// bar in turn costs width: text 290 wide in 300 needs no horizontal bar by itself, but
		// does beside a 16 pixel vertical one, where 284 remain.
		bool needh = !wrap && t >= W;
		const int32_t u = CountVisibleLines(needh);
		if (u < linecount)
		{
			verticalbar->SetShape(W - T, 0, T, H + 1);
			verticalbar->SetRange(u, linecount);
			// Has to be tested before Show: a bar that just appears starts at the top, while one
			// already visible is not sent back there.
			if (verticalbar->GetHidden(false)) verticalbar->SetValue(0);
			verticalbar->Show();
			if (!wrap && t >= W - T) needh = true;
		}
		else
		{
			verticalbar->Hide();
		}
		const int32_t B = Shown(verticalbar) ? W - T : W;
		if (!wrap)
		{
			if (needh)
			{
				const int32_t step = std::max(int32_t(s * 50.0f), 1);
				// Both divisions round up. A width of 420 with steps of 50 gives n = 9, and 9
				// steps of 47 pixels span it. The bar counts these steps, and Draw turns them back
				// into pixels.
				const int32_t n = std::max((t + step - 1) / step, 1);
				horizontalstep = std::max((t + n - 1) / n, 1);
				horizontalbar->SetShape(0, H - T, B + 1, T);
				horizontalbar->SetRange(std::floor(double(B) / double(step)), n);
				if (horizontalbar->GetHidden(false)) horizontalbar->SetValue(0);
				horizontalbar->Show();
				if (Shown(verticalbar)) verticalbar->SetShape(B, 0, T, H - T + 1);
			}
			else
			{
				horizontalbar->Hide();
			}
		}
		horizontalbar->UnlockRedraw();
		verticalbar->UnlockRedraw();
	}

	void TextArea::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// Done before any reference into blocks is taken, as growing may move them. It also keeps
		// the border apart from the background.
		if (blocks.size() < FIRSTLINE + 1) blocks.resize(FIRSTLINE + 1);
		const float s = Scale();
		const float radius = float(GetCornerRadius());
		WidgetBlock& back = blocks[0];
		back.position = iVec2(0, 0);
		back.size = size;
		back.color = colors[SUNKEN];
		back.radius = radius;
		back.hidden = false;
		const int32_t lh = GetLineHeight();
		const double h = Shown(horizontalbar) ? double(horizontalstep) * horizontalbar->GetValue() : 0.0;
		const double v = Shown(verticalbar) ? verticalbar->GetValue() * double(lh) : 0.0;

		WidgetBlock& border = blocks.back();
		border.position = iVec2(0, 0);
		border.size = size;
		border.color = colors[BORDER];
		border.wireframe = true;
		border.radius = radius;
		border.hidden = false;
		if (Shown(horizontalbar)) border.size.y = horizontalbar->GetPosition().y;
		if (Shown(verticalbar)) border.size.x = verticalbar->GetPosition().x;
		back.size = border.size;

		for (std::size_t i = FIRSTLINE; i + 1 < blocks.size(); ++i)
		{
			WidgetBlock& line = blocks[i];
			const double k = double(i - FIRSTLINE);
			line.position.x = int32_t(double(indent) * s - h);
			// With the vertical bar at 3, scale 1 and lines of 18, the first line stands at 2 - 54
			// = -52, above the visible part, and the fourth at 2.
			line.position.y = int32_t(2.0 * s + k * lh - v);
			line.size.x = back.size.x - line.position.x;
			line.color = colors[FOREGROUND];
		}
	}

	void TextArea::KeyDown(int32_t key)
	{
	}

	void TextArea::MouseWheel(int32_t delta, int32_t x, int32_t y)
	{
		if (Shown(verticalbar))
			verticalbar->MouseWheel(delta, x, y);
		else if (Shown(horizontalbar))
			horizontalbar->MouseWheel(delta, x, y);
	}

	void TextArea::AddText(const WString& more)
	{
		Widget::AddText(more);
		// Scrolls to the end. The range's y is the total line count, read after the base call so
		// that it reflects the added text.
		if (verticalbar) verticalbar->SetValue(verticalbar->GetRange().y);
	}

	void TextArea::SetShape(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (position == iVec2(x, y) && size == iVec2(width, height)) return;
		if ((style & TEXTAREA_WORDWRAP) == 0)
		{
			Widget::SetShape(x, y, width, height);
			UpdateScrollbars();
			return;
		}
		LockRedraw();
		const iVec2 old = size;
		Widget::SetShape(x, y, width, height);
		if (size != old)
		{
			const WString saved = text;
			// SetText returns at once for an unchanged text, so the text is emptied first to force
			// a new layout. That overwrites the member, hence the copy.
			SetText(WString());
			SetText(saved);
		}
		UnlockRedraw();
	}

	void TextArea::UpdateLayout()
	{
		if ((style & TEXTAREA_WORDWRAP) != 0)
		{
			LockRedraw();
			const iVec2 old = size;
			Widget::UpdateLayout();
			if (size != old)
			{
				// Forces a new layout as SetShape does, but clearing the member directly means one
				// layout pass through SetText instead of two.
				layoutcopy = text;
				text.clear();
				SetText(layoutcopy);
			}
			UnlockRedraw();
		}
		else
		{
			Widget::UpdateLayout();
		}
		// Needed for both styles: a new size changes what the bars must cover even where the lines
		// stay the same.
		UpdateScrollbars();
	}

	std::shared_ptr<TextArea> CreateTextArea(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style)
	{
		auto area = std::make_shared<TextArea>();
		if (!area->Initialize(WString(), x, y, width, height, parent, style)) return nullptr;
		area->CreateScrollBars();
		area->MarkDirty(false);
		if (std::shared_ptr<Interface> owner = area->GetInterface())
		{
			const iVec2 at = area->GetPosition(true);
			owner->Redraw(at.x, at.y, width, height);
		}
		return area;
	}
}
