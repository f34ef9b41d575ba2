/*
 * Turns window events into calls on widgets. Clicks and the wheel go to the widget under the
 * pointer, keys and the mouse release to the focused one, and painting to the top-level widgets.
 * Mouse moves and presses keep the hover and focus pointers up to date, and later events are
 * routed by them. The focused widget is read once, before the event is handled, so a handler that
 * moves the focus does not change who receives the rest of that event.
 */
#include <algorithm>

#include "../Window/Event.h"
#include "../Window/KeyCodes.h"
#include "../Window/Window.h"
#include "Interface.h"
#include "Widget.h"

// How window input and painting reach the widgets of an interface.

namespace Orvex
{
	namespace
	{
		constexpr int32_t TEXTFIELD_READ_ONLY = 1;

		// The point in the widget's own coordinates.
		iVec2 Local(const std::shared_ptr<Widget>& widget, int32_t x, int32_t y)
		{
			// A widget at (40, 30) sees the interface point (45, 50) as (5, 20).
			const iVec2 at = widget->GetPosition(true);
			return iVec2(x - at.x, y - at.y);
		}

		bool IsTabStop(const std::shared_ptr<Widget>& widget)
		{
			return widget && widget->classname == "TextField" && (widget->GetStyle() & TEXTFIELD_READ_ONLY) == 0;
		}
	}

	std::shared_ptr<Widget> Interface::GetHeldWidget() const
	{
		return nullptr;
	}

	void Interface::ProcessEvent(const Event& event)
	{
		ProcessEvent(event.id, event.source, event.data, event.position.x, event.position.y, event.size.x, event.size.y);
	}

	void Interface::ProcessEvent(int32_t id, std::shared_ptr<Object> source, int32_t data, int32_t x, int32_t y, int32_t width, int32_t height)
	{
		std::shared_ptr<Window> from = std::dynamic_pointer_cast<Window>(source);
		if (!from) return;
		// Held for the whole event: a handler may drop the last other reference to the interface.
		std::shared_ptr<Interface> self = std::static_pointer_cast<Interface>(SharedFromThis());
		std::shared_ptr<Window> owner = GetWindow();
		std::shared_ptr<Widget> focused = focus.lock();

		switch (id)
		{
		case EVENT_WINDOWPAINT:
		{
			// A paint skipped under the redraw lock is not lost: UnlockRedraw asks for the widgets
			// to be redrawn.
			if (redrawlock > 0 || width < 1 || height < 1) return;
			if (!owner)
			{
				// Passed on by the application to an interface without a window: its sprites.
				for (const auto& widget : GetWidgets()) widget->DrawRegion(x, y, width, height);
				Update();
				return;
			}
			// The window's clip state is saved here and put back after the loop, which changes it
			// for each widget.
			const bool clipped = owner->GetClipping();
			const iVec4 clip = owner->GetClipRect();
			owner->SetClipping(true);
			owner->SetClipRect(x, y, width, height);
			for (const auto& widget : GetWidgets())
			{
				widget->DrawRegion(x, y, width, height);
				owner->SetClipping(true);
				owner->DrawWidget(widget, x, y, width, height);
				owner->SetClipping(false);
			}
			owner->SetClipping(clipped);
			owner->SetClipRect(clip);
			return;
		}

		case EVENT_WINDOWSIZE:
			// Only this case compares the sender with the interface's own window; the others
			// accept events passed on from any window.
			if (from == owner && root) root->UpdateLayout();
			return;

		case EVENT_MOUSEMOVE:
		{
			mouseposition = iVec2(x, y);
			std::shared_ptr<Widget> target = GetWidgetAtPoint(x, y);
			if (target && target->GetDisabled()) target.reset();
			// The focused widget follows the pointer even outside its bounds, so a drag can
			// continue there with coordinates below zero. If it is also the target, the move is
			// left to the code below and not sent twice.
			if (focused && focused != target)
			{
				const iVec2 at = Local(focused, x, y);
				focused->MouseMove(at.x, at.y);
			}
			std::shared_ptr<Widget> hovered = hover.lock();
			if (!target)
			{
				hover.reset();
				if (hovered)
				{
					const iVec2 at = Local(hovered, x, y);
					hovered->MouseLeave(at.x, at.y);
				}
				return;
			}
			const iVec2 at = Local(target, x, y);
			if (target == hovered)
			{
				target->MouseMove(at.x, at.y);
				return;
			}
			// Changed before the callbacks, so a handler already sees the new hover widget. Leave
			// comes before enter, and the entered widget gets its first MouseMove only with the
			// next event.
			hover = target;
			if (hovered)
			{
				const iVec2 old = Local(hovered, x, y);
				hovered->MouseLeave(old.x, old.y);
			}
			target->MouseEnter(at.x, at.y);
			return;
		}

		case EVENT_MOUSEDOWN:
		{
			std::shared_ptr<Widget> target = GetWidgetAtPoint(x, y);
			// A widget disabled by its own flag swallows the press and leaves the focus alone; one
			// disabled otherwise clears the focus.
			if (!target || target->GetOwnDisabled()) return;
			if (target->GetDisabled())
			{
				SetFocus(nullptr);
				return;
			}
			const iVec2 at = Local(target, x, y);
			// Runs before the focus moves, so the handler still finds the previous widget focused.
			target->MouseDown(data, at.x, at.y);
			SetFocus(target);
			return;
		}

		case EVENT_MOUSEUP:
			// Goes to the focused widget wherever the pointer is, so the one that took the press
			// also learns of a release outside it.
			if (focused)
			{
				const iVec2 at = Local(focused, x, y);
				focused->MouseUp(data, at.x, at.y);
			}
			return;

		case EVENT_DOUBLECLICK:
		case EVENT_TRIPLECLICK:
		case EVENT_MOUSEWHEEL:
		{
			std::shared_ptr<Widget> target = GetWidgetAtPoint(x, y);
			if (!target || target->GetDisabled()) return;
			const iVec2 at = Local(target, x, y);
			if (id == EVENT_DOUBLECLICK)
				target->DoubleClick(data, at.x, at.y);
			else if (id == EVENT_TRIPLECLICK)
				target->TripleClick(data, at.x, at.y);
			else
				target->MouseWheel(data, at.x, at.y);
			return;
		}

		case EVENT_MOUSELEAVE:
			if (std::shared_ptr<Widget> hovered = hover.lock())
			{
				hover.reset();
				const iVec2 at = TransformCoord(x, y, nullptr, owner);
				hovered->MouseLeave(at.x, at.y);
			}
			else
				hover.reset();
			return;

		case EVENT_KEYDOWN:
			if (data == KEY_TAB)
			{
				std::shared_ptr<Widget> up = focused ? focused->GetParent() : nullptr;
				if (!up) return;
				const auto kids = up->GetKids();
				const auto at = std::find(kids.begin(), kids.end(), focused);
				if (at == kids.end()) return;
				// The kids after the focus, then from the first round to the focus itself.
				for (auto kid = at + 1; kid != kids.end(); ++kid)
				{
					// With four kids and the focus on index 1, the order tried is 2, 3, 0.
					if (IsTabStop(*kid)) return SetFocus(*kid);
				}
				for (auto kid = kids.begin(); kid != at; ++kid)
				{
					if (IsTabStop(*kid)) return SetFocus(*kid);
				}
				return;
			}
			if (data == KEY_ENTER || data == KEY_ESCAPE)
			{
				const bool enter = data == KEY_ENTER;
				// The focused widget has first claim, then the OK or cancel button of the shown
				// top-level widgets. If none takes the key, it falls through to KeyDown.
				if (focused && (enter ? focused->HandleEnterKey() : focused->HandleEscapeKey())) return;
				for (const auto& widget : GetWidgets())
				{
					if (widget->GetHidden(true)) continue;
					if (enter ? widget->FireOKButton() : widget->FireCancelButton()) return;
				}
			}
			if (focused) focused->KeyDown(data);
			return;

		case EVENT_KEYREPEAT:
			// Repeats skip the button handling above, so holding Enter does not fire the OK button
			// again.
			if (data != KEY_TAB && focused && !focused->GetDisabled()) focused->KeyDown(data);
			return;

		case EVENT_KEYUP:
			if (focused) focused->KeyUp(data);
			return;

		case EVENT_KEYCHAR:
			if (!focused) return;
			// Ctrl with a letter arrives as the letter's place in the alphabet: C is 3, V 22, X
			// 24, Z 26. These bypass the character filter.
			switch (data)
			{
			case 3:
				focused->Copy();
				return;
			case 22:
				focused->Paste();
				return;
			case 24:
				focused->Cut();
				return;
			case 26:
				focused->Undo();
				return;
			default:
				if (focused->charfilter != nullptr && !focused->charfilter(data, focused->charfilterextra)) return;
				focused->KeyChar(data);
				return;
			}

		case EVENT_WINDOWDEACTIVATE:
			SetFocus(nullptr);
			return;

		case EVENT_WINDOWDRAGBEGIN:
			// A combo box's drop-down is a window of its own and would stay behind when the main
			// one is dragged.
			if (focused) focused->ClosePopup();
			return;

		default:
			return;
		}
	}
}
