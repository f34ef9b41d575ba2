/*
 * Keeps one line of text together with a caret, a selection and a horizontal scroll offset, and
 * turns mouse, key and clipboard input into edits of them. Typing and deleting go through KeyChar,
 * which builds an edited copy and hands it to CommitText; that records the old text for Undo and
 * installs the new one. The selection runs from caret to caret + selectionoffset, so code that
 * moves the caret must adjust the offset to hold the other end still. Character positions are
 * measured without scrolling, and scrolloffset is added when drawing and subtracted from pointer
 * positions.
 */
#include "TextField.h"
#include "WidgetColorSlots.h"

#include <algorithm>
#include <cstdlib>

#include "../Core/Timer.h"
#include "../Files/System.h"
#include "../Math/MathFunctions.h"
#include "../Pixmap/Icon.h"
#include "../Pixmap/Pixmap.h"
#include "../Window/Event.h"
#include "../Window/KeyCodes.h"
#include "../Window/TextAlignment.h"
#include "Interface.h"

namespace Orvex
{
	namespace
	{
		using namespace WidgetColorSlots;

		constexpr int32_t BLINKPERIOD = 500;
		constexpr char16_t BULLET = 0x2022;
		// The text cursor.
		constexpr int32_t IBEAM = 4;

		bool TextFieldIsBlank(char16_t c)
		{
			return c == u' ' || c == u'\t';
		}

		// Characters that end a word for double clicks.
		bool IsSeparator(char16_t c)
		{
			// Blanks are in the list too, so a blank is also a separator; DoubleClick therefore
			// has to test for blanks first. The size less one leaves out the terminating null.
			static constexpr char16_t SEPARATORS[] = u"<>,./\\?[]{}!@#$%^&*()-_=+| \t";
			return std::char_traits<char16_t>::find(SEPARATORS, std::size(SEPARATORS) - 1, c) != nullptr;
		}

		// Line ends vanish without a space in their place: "a", CR, LF, "b" becomes "ab".
		WString WithoutLineEnds(const WString& text)
		{
			WString out;
			out.reserve(text.size());
			for (char16_t c : text)
			{
				if (c != u'\n' && c != u'\r') out.push_back(c);
			}
			return out;
		}

		// A typed character as UTF-16: code points past the first plane take a surrogate pair.
		WString Character(int32_t code)
		{
			WString out;
			if (code > 0xFFFF && code <= 0x10FFFF)
			{
				// For 0x1F600 the remainder is 0xF600: its upper bits 0x3D give 0xD83D and its
				// lower ten bits 0x200 give 0xDE00.
				code -= 0x10000;
				out.push_back(char16_t(0xD800 + (code >> 10)));
				out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
			}
			else
				out.push_back(char16_t(code));
			return out;
		}
	}

	TextField::TextField()
	{
		classname = "TextField";
		blocks.resize(6);
	}

	TextField::~TextField() = default;

	float TextField::Scale() const
	{
		std::shared_ptr<Interface> owner = ui.lock();
		return owner ? owner->scale : 1.0f;
	}

	// Compares addresses with the interface's focus widget; without an interface the field counts
	// as unfocused.
	bool TextField::Focused() const
	{
		std::shared_ptr<Interface> owner = ui.lock();
		return owner && owner->GetFocus().get() == this;
	}

	// One bullet stands for each UTF-16 unit, so the shown string is as long as the text and the
	// same caret index fits both. Measure and draw this string, not the text, or the caret drifts
	// in password fields.
	WString TextField::Displayed(const WString& shown) const
	{
		if ((style & TEXTFIELD_PASSWORD) == 0) return shown;
		return WString(std::u16string(shown.size(), BULLET));
	}

	int32_t TextField::Width(const WString& part) const
	{
		std::shared_ptr<Interface> owner = ui.lock();
		if (!owner || part.empty()) return 0;
		return owner->GetTextWidth(font, fontscale, part, bold ? 1 : 0);
	}

	// The indent is in unscaled units, and callers multiply it by Scale(). A 16 wide icon with a
	// corner radius of 3 gives 22; without an icon the same field gets 4. It is worked out again
	// before use because the icon or radius may have changed.
	void TextField::UpdateIndent()
	{
		indent = std::max(cornerradius, icon ? icon->size.x + 6 : 4);
	}

	// Measures the whole prefix before the index and adds the left padding. A negative index gives
	// the padding itself, and one past the end gives the end of the text.
	int32_t TextField::GetCharacterX(int32_t index)
	{
		UpdateIndent();
		const int32_t left = Round(float(indent) * Scale());
		if (index < 0) return left;
		const WString shown = Displayed(text);
		return left + Width(WString(shown.substr(0, std::min<std::size_t>(std::size_t(index), shown.size()))));
	}

	int32_t TextField::GetCharacterAtX(int32_t x, bool nearest)
	{
		UpdateIndent();
		const int32_t pad = Round(float(indent) * Scale());
		const WString shown = Displayed(text);
		int32_t left = pad;
		for (std::size_t i = 0; i < shown.size(); ++i)
		{
			const int32_t w = Width(WString(shown.substr(i, 1)));
			// With padding 4 and characters 10 wide, x = 8 gives boundary 0 when nearest (4 >= 8 -
			// 5) but boundary 1 otherwise (4 < 8, then 14 >= 8).
			if (nearest ? left >= x - w / 2 : left >= x) return int32_t(i);
			// Measured as a prefix rather than summed from single widths, so the boundaries agree
			// with GetCharacterX.
			left = pad + Width(WString(shown.substr(0, i + 1)));
		}
		return int32_t(shown.size());
	}

	int32_t TextField::GetCaretX()
	{
		return GetCharacterX(caret);
	}

	// Shifts the text just far enough to show the selection, or the caret alone when the selection
	// is too wide. The offset is zero or negative for a text that overflows. The indices are
	// clamped because SetText can shorten the text and leave the caret where it was.
	void TextField::ScrollToCaret()
	{
		UpdateIndent();
		const float p = float(indent) * Scale();
		const float w = float(size.x);
		const WString shown = Displayed(text);
		const float t = float(Width(shown));
		const int32_t anchor = caret + selectionoffset;
		const int32_t first = std::clamp(std::min(caret, anchor), 0, int32_t(shown.size()));
		const int32_t last = std::clamp(std::max(caret, anchor), 0, int32_t(shown.size()));
		const float selected = float(Width(WString(shown.substr(std::size_t(first), std::size_t(last - first)))));
		if (2 * p + t <= w)
		{
			scrolloffset = 0;
			return;
		}
		if (2 * p + selected > w)
		{
			// The selection cannot fit between the paddings, so the caret end wins. With width
			// 100, padding 4 and the caret at 150, the offset becomes 100 - 4 - 150 = -54, which
			// shows the caret at 96.
			const float c = float(GetCharacterX(caret));
			if (c + float(scrolloffset) - p < 0)
				scrolloffset = int32_t(p - c);
			else if (c + float(scrolloffset) > w - p)
				scrolloffset = int32_t(w - p - c);
		}
		else
		{
			// Both ends fit, so the left end is brought in if it is cut off, and otherwise the
			// right end.
			const float a = float(GetCharacterX(first));
			const float b = float(GetCharacterX(last));
			if (a + float(scrolloffset) - p < 0)
				scrolloffset = int32_t(p - a);
			else if (b + float(scrolloffset) > w - p)
				scrolloffset = int32_t(w - p - b);
		}
		// A scrolled text never leaves room at the right.
		if (float(scrolloffset) + t < w - 2 * p) scrolloffset = int32_t(w - t - 2 * p);
	}

	void TextField::RestartCaretBlink()
	{
		// The old timer goes, and the table drops its listener with it.
		carettimer = CreateTimer(BLINKPERIOD);
		if (!carettimer) return;
		// The listener holds the field weakly, so a running timer does not keep a discarded field
		// alive.
		std::weak_ptr<TextField> self = std::static_pointer_cast<TextField>(SharedFromThis());
		ListenEvent(EVENT_TIMERTICK, carettimer, EventFunction([self](const Event& event)
		{
			std::shared_ptr<TextField> field = self.lock();
			// A tick from a timer that has since been replaced is ignored; it would otherwise flip
			// the caret too early.
			if (field && field->carettimer == event.source) field->BlinkCaret();
			return false;
		}));
	}

	void TextField::BlinkCaret()
	{
		caretvisible = !caretvisible;
		if (Focused()) Redraw();
	}

	// Installs a text and records the previous one as an undo step. An unchanged text adds no
	// step. Caret, scrolling, redraw and the change event are left to the caller.
	void TextField::CommitText(const WString& newtext)
	{
		if (newtext == text) return;
		undolist.push_back(text);
		blocks[3].SetText(Displayed(newtext));
		text = newtext;
	}

	void TextField::SetText(const WString& newtext)
	{
		const WString single = WithoutLineEnds(newtext);
		// This has to come before the line below alters text, since it compares with the old text
		// and saves that for Undo.
		CommitText(single);
		// The base always stores and redraws.
		text = single + u" ";
		Widget::SetText(single);
	}

	// Passes the string as a shared object. KeyChar gives the whole new text, Paste the inserted
	// piece.
	void TextField::EmitChange(const WString& changed)
	{
		if ((style & TEXTFIELD_ACTIONONCHANGE) == 0) return;
		EmitEvent(EVENT_WIDGETACTION, SharedFromThis(), 0, 0, 0, 0, 0, std::make_shared<WString>(changed));
	}

	// Fills the six blocks from the current state. Selection and caret exclude each other: the
	// caret needs an empty selection, the focus, an editable field and the visible half of the
	// blink.
	void TextField::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (blocks.size() < 6) blocks.resize(6);
		UpdateIndent();
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = Scale();
		const int32_t pad = Round(float(indent) * s);
		const int32_t textheight = owner ? owner->GetTextHeight(font, fontscale, bold ? 1 : 0) : 0;
		const WString shown = Displayed(text);
		const bool readonly = (style & TEXTFIELD_READONLY) != 0;
		const bool focused = Focused();
		const float radius = float(GetCornerRadius());

		WidgetBlock& back = blocks[0];
		back.position = iVec2(0, 0);
		back.size = size;
		back.color = colors[SUNKEN];
		back.radius = radius;
		back.hidden = false;

		WidgetBlock& selection = blocks[1];
		selection.hidden = true;
		const int32_t anchor = caret + selectionoffset;
		const int32_t first = std::clamp(std::min(caret, anchor), 0, int32_t(shown.size()));
		const int32_t last = std::clamp(std::max(caret, anchor), 0, int32_t(shown.size()));
		if (selectionoffset != 0)
		{
			const int32_t from = Width(WString(shown.substr(0, std::size_t(first))));
			const int32_t to = Width(WString(shown.substr(0, std::size_t(last))));
			selection.color = colors[HIGHLIGHT];
			selection.position = iVec2(pad + scrolloffset + from, (size.y - textheight) / 2);
			selection.size = iVec2(to - from, textheight);
			selection.hidden = false;
		}

		WidgetBlock& caretblock = blocks[2];
		caretblock.hidden = true;
		if (!readonly && selectionoffset == 0 && focused && caretvisible)
		{
			// GetCharacterX already includes the padding, so it is not added again here, unlike
			// for the selection above.
			caretblock.position = iVec2(scrolloffset + GetCharacterX(caret), (size.y - textheight) / 2 - 1);
			caretblock.size = iVec2(1, textheight + 2);
			caretblock.color = colors[FOREGROUND];
			caretblock.hidden = false;
		}

		WidgetBlock& label = blocks[3];
		if (text.empty())
		{
			label.hidden = true;
		}
		else
		{
			label.SetText(shown);
			label.color = colors[FOREGROUND];
			label.position = iVec2(pad + scrolloffset, 0);
			// Subtracting a negative offset widens the label by what is scrolled off, so its right
			// edge stays put. With width 100, padding 4 and offset -30 it starts at -26, is 126
			// wide and ends at 100.
			label.size = iVec2(size.x - 4 - scrolloffset, size.y);
			label.alignment = TEXT_MIDDLE;
			label.hidden = false;
		}

		WidgetBlock& border = blocks[4];
		border.color = colors[focused && !readonly ? SELECTION : BORDER];
		border.position = iVec2(0, 0);
		border.size = size;
		border.wireframe = true;
		border.radius = radius;
		border.hidden = false;

		WidgetBlock& image = blocks[5];
		if (pixmap)
		{
			image.SetPixmap(pixmap, colors[FOREGROUND]);
			image.size = pixmap->size;
			// Centres the pixmap in a square as wide as the field is high, at the left end: a 16
			// by 16 pixmap in a field 24 high sits at (4, 4).
			image.position = iVec2((size.y - pixmap->size.x) / 2, (size.y - pixmap->size.y) / 2);
			image.hidden = false;
		}
		else
		{
			image.hidden = true;
		}
	}

	void TextField::MouseDown(int32_t button, int32_t x, int32_t y)
	{
		pressposition.y = y;
		if (button == 1)
		{
			// Kept relative to the text, not the field, so DoubleClick can compare it with a later
			// position even if the text was scrolled in between.
			pressposition.x = x - scrolloffset;
			const int32_t oldcaret = caret;
			const int32_t oldoffset = selectionoffset;
			caret = GetCharacterAtX(x - scrolloffset, true);
			dragging = true;
			if (shiftdown)
			{
				// Holds the selection's other end. With caret 5 and offset -3 that end is 2; a
				// shift click at 8 gives 5 - 3 - 8 = -6, and 8 - 6 is 2 again.
				selectionoffset = oldcaret + oldoffset - caret;
			}
			else
			{
				selectionoffset = 0;
				caretvisible = true;
				RestartCaretBlink();
			}
			Redraw();
		}
		else if (button == 2)
		{
			EmitWidgetEvent(EVENT_WIDGETMENU, 0, x, y);
		}
	}

	void TextField::MouseMove(int32_t x, int32_t y)
	{
		if (dragging)
		{
			const int32_t moved = GetCharacterAtX(x - scrolloffset, true);
			if (moved != caret)
			{
				caretvisible = true;
				RestartCaretBlink();
				// Must be computed before the caret changes, as the old caret and offset together
				// give the fixed end of the drag.
				selectionoffset = caret + selectionoffset - moved;
				caret = moved;
				Redraw();
			}
			ScrollToCaret();
		}
		Widget::MouseMove(x, y);
	}

	void TextField::MouseUp(int32_t button, int32_t x, int32_t y)
	{
		if (button == 1) dragging = false;
	}

	// Selects the word or the run of blanks under the pointer. Another separator is selected
	// alone. In a password field the shown text is all bullets, so the whole field is one word.
	void TextField::DoubleClick(int32_t button, int32_t x, int32_t y)
	{
		if (button != 1) return;
		if (std::abs(pressposition.x - (x - scrolloffset)) > doubleclicktolerance || std::abs(pressposition.y - y) > doubleclicktolerance) return;
		const WString shown = Displayed(text);
		const int32_t length = int32_t(shown.size());
		// The boundary at or after the pointer, so the clicked character is the one before it.
		// Zero means the click fell left of the text, or the text is empty.
		const int32_t at = GetCharacterAtX(x - scrolloffset, false);
		if (at == 0)
		{
			caret = 0;
			selectionoffset = 0;
		}
		else
		{
			caret = at;
			selectionoffset = -1;
			const char16_t clicked = shown[std::size_t(at - 1)];
			// The run the clicked character belongs to: blanks, or a word between separators.
			auto same = [&](char16_t c) { return TextFieldIsBlank(clicked) ? TextFieldIsBlank(c) : !IsSeparator(clicked) && !IsSeparator(c); };
			if (TextFieldIsBlank(clicked) || !IsSeparator(clicked))
			{
				// In "ab cd" a click on "c" gives at = 4. This loop stops at the blank at index 2,
				// then the next one moves the caret to 5 with offset -2, which selects "cd".
				for (int32_t i = at - 2; i >= 0 && same(shown[std::size_t(i)]); --i) --selectionoffset;
				while (caret < length && same(shown[std::size_t(caret)]))
				{
					++caret;
					--selectionoffset;
				}
			}
		}
		dragging = false;
		Redraw();
	}

	void TextField::TripleClick(int32_t button, int32_t x, int32_t y)
	{
		if (button != 1) return;
		caret = int32_t(text.size());
		selectionoffset = -caret;
		Redraw();
	}

	// Focus selects the whole text, so the next typed character replaces it.
	void TextField::GainFocus()
	{
		SelectText(0, -1);
		RestartCaretBlink();
	}

	void TextField::LoseFocus()
	{
		SelectText(0, 0);
		// With TEXTFIELD_ACTIONONCHANGE the edits have already been reported, so no second action
		// is sent here.
		if ((style & TEXTFIELD_ACTIONONFOCUSLOSS) != 0 && (style & (TEXTFIELD_ACTIONONCHANGE | TEXTFIELD_READONLY)) == 0)
		{
			EmitEvent(EVENT_WIDGETACTION, SharedFromThis(), 0, 0, 0, 0, 0, nullptr, text);
		}
		carettimer.reset();
	}

	void TextField::SelectText(int32_t start, int32_t end)
	{
		const int32_t length = int32_t(text.size());
		start = std::clamp(start, 0, length);
		// An end before the start yields a count of zero, which just places the caret; Undo relies
		// on this with (length, 0).
		if (end == -1 || end >= length) end = length;
		const int32_t count = std::max(end - start, 0);
		caret = start + count;
		selectionoffset = -count;
		Redraw();
	}

	bool TextField::HandleEnterKey()
	{
		KeyDown(KEY_ENTER);
		return true;
	}

	void TextField::KeyDown(int32_t key)
	{
		const int32_t length = int32_t(text.size());
		const int32_t anchor = caret + selectionoffset;
		bool moved = false;
		switch (key)
		{
		case KEY_CONTROL:
			controldown = true;
			break;
		case KEY_SHIFT:
			shiftdown = true;
			break;
		case KEY_A:
			if (controldown)
			{
				caret = length;
				selectionoffset = -length;
				Redraw();
			}
			break;
		case KEY_LEFT:
		case KEY_UP:
			if (shiftdown || selectionoffset == 0)
			{
				// This leaves the switch with moved still false, so a caret already at the start
				// causes no scrolling, timer or redraw.
				if (caret == 0) break;
				--caret;
				selectionoffset = shiftdown ? selectionoffset + 1 : 0;
			}
			else
			{
				// Without shift an arrow key collapses the selection to its end on that side, and
				// the caret does not step further.
				caret = std::min(caret, anchor);
				selectionoffset = 0;
			}
			moved = true;
			break;
		case KEY_RIGHT:
		case KEY_DOWN:
			if (shiftdown || selectionoffset == 0)
			{
				if (caret == length) break;
				++caret;
				selectionoffset = shiftdown ? selectionoffset - 1 : 0;
			}
			else
			{
				caret = std::max(caret, anchor);
				selectionoffset = 0;
			}
			moved = true;
			break;
		case KEY_ENTER:
		{
			selectionoffset = 0;
			scrolloffset = 0;
			// With TEXTFIELD_ACTIONONFOCUSLOSS set as well, as in the default 24 = 8 + 16, the
			// action is left to LoseFocus, so that Enter does not report twice.
			if ((style & TEXTFIELD_ACTIONONENTER) != 0 && (style & TEXTFIELD_ACTIONONFOCUSLOSS) == 0)
			{
				EmitEvent(EVENT_WIDGETACTION, SharedFromThis(), 0, 0, 0, 0, 0, nullptr, text);
			}
			if (std::shared_ptr<Interface> owner = ui.lock()) owner->SetFocus(nullptr);
			break;
		}
		default:
			break;
		}
		if (moved)
		{
			ScrollToCaret();
			caretvisible = true;
			RestartCaretBlink();
			Redraw();
		}
		Widget::KeyDown(key);
	}

	void TextField::KeyUp(int32_t key)
	{
		if (key == KEY_CONTROL) controldown = false;
		if (key == KEY_SHIFT) shiftdown = false;
	}

	// Applies one typed character or deletion to the text, replacing the selection if there is
	// one. Cut and Paste also call it with 8 to delete the selection, which gives them its undo
	// step and change event.
	void TextField::KeyChar(int32_t character)
	{
		if ((style & TEXTFIELD_READONLY) != 0) return;
		const int32_t length = int32_t(text.size());
		const int32_t anchor = caret + selectionoffset;
		const int32_t first = std::clamp(std::min(caret, anchor), 0, length);
		const int32_t last = std::clamp(std::max(caret, anchor), 0, length);
		switch (character)
		{
		case 127:
			// Forward delete: a backspace from one character further on.
			if (text.empty()) return;
			if (selectionoffset != 0)
				KeyChar(8);
			else if (caret < length)
			{
				// Stepping over the next character and deleting backwards removes it and returns
				// the caret to where it was.
				++caret;
				KeyChar(8);
			}
			return;
		case 13:
		case 22:
		case 25:
		case 26:
		case 27:
			return;
		case 8:
		{
			if (text.empty()) return;
			WString edited = text;
			if (selectionoffset != 0)
			{
				edited.erase(std::size_t(first), std::size_t(last - first));
				caret = first;
				selectionoffset = 0;
			}
			else if (caret > 0)
			{
				// The caret may lie past the end after SetText installed a shorter text.
				caret = std::min(caret, length);
				edited.erase(std::size_t(caret - 1), 1);
				--caret;
			}
			if (edited == text) return;
			CommitText(edited);
			caretvisible = true;
			RestartCaretBlink();
			ScrollToCaret();
			Redraw();
			EmitChange(text);
			return;
		}
		default:
			break;
		}
		const WString typed = Character(character);
		if (inputfilter)
		{
			// A filter set without an extra object is asked as it stands; one whose extra object
			// has gone is skipped and the character goes in.
			std::shared_ptr<Object> extra = filterextra.lock();
			if (!filterhasextra || extra)
			{
				if (!inputfilter(typed, extra)) return;
			}
		}
		WString edited = text;
		edited.replace(std::size_t(first), std::size_t(last - first), typed);
		// A surrogate pair moves the caret by two, since the caret counts UTF-16 units.
		caret = first + int32_t(typed.size());
		selectionoffset = 0;
		caretvisible = true;
		RestartCaretBlink();
		// Typing over a selection with identical text adds no undo step and sends no action.
		if (edited == text) return;
		CommitText(edited);
		ScrollToCaret();
		Redraw();
		EmitChange(text);
	}

	void TextField::Copy()
	{
		if ((style & TEXTFIELD_PASSWORD) != 0) return;
		const WString selected = GetText(true);
		if (!selected.empty()) SetClipboardText(selected);
	}

	void TextField::Cut()
	{
		if ((style & (TEXTFIELD_PASSWORD | TEXTFIELD_READONLY)) != 0 || selectionoffset == 0) return;
		Copy();
		KeyChar(8);
	}

	void TextField::Paste()
	{
		if ((style & TEXTFIELD_READONLY) != 0) return;
		// Over a selection this is an edit of its own, so one paste then leaves two undo steps.
		if (selectionoffset != 0) KeyChar(8);
		const WString pasted = WithoutLineEnds(GetClipboardText());
		if (pasted.empty()) return;
		const std::size_t at = std::min<std::size_t>(std::size_t(std::max(caret, 0)), text.size());
		WString edited = text;
		edited.insert(at, pasted);
		caret = int32_t(at + pasted.size());
		SetText(edited);
		EmitChange(pasted);
	}

	void TextField::Undo()
	{
		if (undolist.empty()) return;
		// Copied out, because pop_back destroys the entry.
		const WString previous = undolist.back();
		undolist.pop_back();
		const std::size_t depth = undolist.size();
		CommitText(previous);
		// Installing it recorded the text it replaced; that is no step to undo to.
		if (undolist.size() > depth) undolist.pop_back();
		SelectText(int32_t(text.size()), 0);
	}

	WString TextField::GetText(bool selection) const
	{
		if (!selection) return text;
		return GetSelectedText();
	}

	WString TextField::GetSelectedText() const
	{
		const int32_t length = int32_t(text.size());
		const int32_t anchor = caret + selectionoffset;
		const int32_t first = std::clamp(std::min(caret, anchor), 0, length);
		const int32_t last = std::clamp(std::max(caret, anchor), 0, length);
		if (first == last) return WString();
		return WString(text.substr(std::size_t(first), std::size_t(last - first)));
	}

	void TextField::UpdateLayout()
	{
		LockRedraw();
		Widget::UpdateLayout();
		// Measures against size, so it follows the base's layout.
		ScrollToCaret();
		UnlockRedraw();
	}

	void TextField::SetInputFilter(InputFilter filter, std::shared_ptr<Object> extra)
	{
		inputfilter = std::move(filter);
		// Remembered separately, because the weak pointer alone cannot tell an object that has
		// gone from one that was never given.
		filterhasextra = extra != nullptr;
		filterextra = extra;
	}

	std::shared_ptr<TextField> CreateTextField(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style)
	{
		auto field = std::make_shared<TextField>();
		if (!field->Initialize(WString(), x, y, width, height, parent, style)) return nullptr;
		if ((style & TEXTFIELD_READONLY) == 0) field->SetCursor(IBEAM);
		field->MarkDirty(false);
		if (std::shared_ptr<Interface> owner = field->GetInterface())
		{
			const iVec2 at = field->GetPosition(true);
			owner->Redraw(at.x, at.y, width, height);
		}
		return field;
	}
}
