#pragma once

#include <memory>

#include "Widget.h"

namespace Orvex
{
	enum ButtonStyle : int32_t
	{
		// Emits an action when released over itself.
		BUTTON_DEFAULT = 0,
		// Each click flips the state between 0 and 1; drawn pressed while it is 1.
		BUTTON_TOGGLE = 1,
		// A round box with a dot; a click checks it and clears the radio buttons beside it.
		BUTTON_RADIO = 2,
		// A square box with a check mark; a click flips the state, -1 shows a faint mark.
		BUTTON_CHECKBOX = 4,
		// The dialog's default button: Enter activates it.
		BUTTON_OK = 8,
		// The dialog's cancel button: Escape activates it.
		BUTTON_CANCEL = 16,
		// Flat, square corners, lit while hovered.
		BUTTON_TOOLBAR = 32
	};

	// Push, toggle, check box, radio, dialog and toolbar buttons in one kind, told apart by the
	// style. The int state is the checked state (0, 1, or -1 for an undecided check box). Clicks
	// emit EVENT_WIDGETACTION with the button as source. Six blocks: face or box, label, image,
	// border or box outline, check mark, radio dot.
	class Button : public Widget
	{
	public:
		Button();
		~Button() override;

		void UpdateScale() override;
		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
		void MouseMove(int32_t x, int32_t y) override;
		void MouseEnter(int32_t x, int32_t y) override;
		void MouseLeave(int32_t x, int32_t y) override;
		void MouseDown(int32_t button, int32_t x, int32_t y) override;
		void MouseUp(int32_t button, int32_t x, int32_t y) override;
		void LoseFocus() override;
		void KeyDown(int32_t key) override;
		bool FireOKButton() override;
		bool FireCancelButton() override;
		using Widget::SetState;
		// Checking a radio button clears the run of radio buttons around it among its siblings
		// (the kid list read as a ring), without events.
		void SetState(int32_t state) override;

		bool GetHovered() const { return hovered; }
		bool GetPressed() const { return pressed; }

	private:
		bool hovered = false;
		bool pressed = false;
		int32_t boxsize = 16;

		bool IsBox() const { return (style & (BUTTON_RADIO | BUTTON_CHECKBOX)) != 0; }
		void DrawPush();
		void DrawBox();
	};

	// Null without a parent. BUTTON_OK makes the dialog result WIDGET_OK, BUTTON_CANCEL
	// WIDGET_CANCEL (which wins when both are given).
	std::shared_ptr<Button> CreateButton(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style = BUTTON_DEFAULT);
}
