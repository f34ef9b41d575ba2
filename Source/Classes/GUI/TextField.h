#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Widget.h"

namespace Orvex
{
	class Timer;

	enum TextFieldStyle : int32_t
	{
		// No editing, no caret, no focus colour.
		TEXTFIELD_READONLY = 1,
		TEXTFIELD_READ_ONLY = 1,
		// An action after every edit by typing, deleting or pasting.
		TEXTFIELD_ACTIONONCHANGE = 4,
		TEXTFIELD_ACTIONONFOCUSLOSS = 8,
		TEXTFIELD_ACTIONONENTER = 16,
		// Bullets in place of the characters; nothing can be copied or cut.
		TEXTFIELD_PASSWORD = 64,
		TEXTFIELD_DEFAULT = 24
	};

	// One line of editable text: a caret that blinks while the field has the focus, a selection
	// by mouse and keys, the clipboard, an undo history and a password form. Edits emit
	// EVENT_WIDGETACTION as the style asks. Blocks: 0 background, 1 selection, 2 caret, 3 text,
	// 4 border, 5 pixmap.
	class TextField : public Widget
	{
	public:
		// Called with each typed character; false refuses it.
		using InputFilter = std::function<bool(const WString& character, std::shared_ptr<Object> extra)>;

		TextField();
		~TextField() override;

		bool HandleEnterKey() override;
		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
		void MouseMove(int32_t x, int32_t y) override;
		void MouseDown(int32_t button, int32_t x, int32_t y) override;
		void MouseUp(int32_t button, int32_t x, int32_t y) override;
		void LoseFocus() override;
		void DoubleClick(int32_t button, int32_t x, int32_t y) override;
		void TripleClick(int32_t button, int32_t x, int32_t y) override;
		void GainFocus() override;
		void KeyDown(int32_t key) override;
		void KeyUp(int32_t key) override;
		void KeyChar(int32_t character) override;
		void Undo() override;
		// Line ends are dropped; caret, selection and scrolling stay.
		void SetText(const WString& text) override;
		void Cut() override;
		void Copy() override;
		void Paste() override;
		WString GetText(bool selection = false) const override;
		void UpdateLayout() override;

		// The extra object is held weakly: once it is gone the filter is no longer asked.
		virtual void SetInputFilter(InputFilter filter, std::shared_ptr<Object> extra = nullptr);
		virtual void BlinkCaret();

		// Selects from start to end (-1 or past the end: to the end), the caret at the end.
		void SelectText(int32_t start, int32_t end);
		int32_t GetCaretX();
		WString GetSelectedText() const;
		int32_t GetCaret() const { return caret; }
		// The selection's other end is caret + offset.
		int32_t GetSelectionOffset() const { return selectionoffset; }
		int32_t GetScrollOffset() const { return scrolloffset; }
		bool GetCaretVisible() const { return caretvisible; }
		std::shared_ptr<Timer> GetCaretTimer() const { return carettimer; }
		std::size_t GetUndoDepth() const { return undolist.size(); }

		// x of the boundary before character i of the shown text, without scrolling.
		int32_t GetCharacterX(int32_t index);
		// The boundary at or after x (nearest false) or nearest to x (nearest true).
		int32_t GetCharacterAtX(int32_t x, bool nearest);

	private:
		std::vector<WString> undolist;
		bool controldown = false;
		bool dragging = false;
		iVec2 pressposition;
		int32_t indent = 4;
		int32_t caret = 0;
		int32_t selectionoffset = 0;
		int32_t scrolloffset = 0;
		bool shiftdown = false;
		bool caretvisible = true;
		int32_t doubleclicktolerance = 1;
		std::shared_ptr<Timer> carettimer;
		InputFilter inputfilter;
		bool filterhasextra = false;
		std::weak_ptr<Object> filterextra;

		WString Displayed(const WString& text) const;
		int32_t Width(const WString& text) const;
		void UpdateIndent();
		float Scale() const;
		bool Focused() const;
		void ScrollToCaret();
		void RestartCaretBlink();
		void CommitText(const WString& text);
		void EmitChange(const WString& text);
	};

	// Null without a parent. Editable fields show the text cursor.
	std::shared_ptr<TextField> CreateTextField(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style = TEXTFIELD_DEFAULT);
}
