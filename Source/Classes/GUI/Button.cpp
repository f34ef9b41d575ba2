/*
 * Turns pointer and dialog input into hovered, pressed and checked state, and that state into six
 * drawing blocks addressed by fixed index. The mouse handlers set the flags and ask for a redraw;
 * MouseUp then decides by style whether the state changes and when the action event goes out. Draw
 * reads the same fields and lets DrawPush or DrawBox fill in the blocks. UpdateScale has to put
 * the check mark's icon in block 4, because DrawBox looks for it there.
 */
#include "Button.h"
#include "WidgetColorSlots.h"

#include "../Math/MathFunctions.h"
#include "../Pixmap/Pixmap.h"
#include "../Window/Event.h"
#include "../Window/KeyCodes.h"
#include "../Window/TextAlignment.h"
#include "Interface.h"

namespace Orvex
{
	namespace
	{
		// Scheme indices the button reads.
		using namespace WidgetColorSlots;
	}

	Button::Button()
	{
		classname = "Button";
		cornerradius = 8;
		blocks.resize(3);
	}

	Button::~Button() = default;

	void Button::UpdateScale()
	{
		// Cutting back to four blocks first makes the icon block added below land at index 4, even
		// when an earlier call had already left six.
		blocks.resize(4);
		if (IsBox()) colors[BACKGROUND] = Vec4(0.15f, 0.15f, 0.15f, 1);
		if ((style & BUTTON_CHECKBOX) != 0 && (style & BUTTON_RADIO) == 0)
		{
			std::shared_ptr<Interface> owner = ui.lock();
			AddBlock(owner ? owner->checkicon : nullptr, iVec2(0, 0), 0.8f, Vec4(1, 1, 1, 1));
		}
		// Adds the dot's block, and an empty block 4 for styles without a check mark, so both
		// drawing methods can index up to 5.
		blocks.resize(6);
		Widget::UpdateScale();
	}

	void Button::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// The constructor makes three blocks, but both drawing methods write to blocks 3, 4 and 5.
		if (blocks.size() < 6) blocks.resize(6);
		if (IsBox())
			DrawBox();
		else
			DrawPush();
	}

	// Fills blocks 0 to 3 and hides the two that belong to boxes. Later steps override earlier
	// ones: hovering lightens the base colour, pressed or checked replaces the result, and the
	// toolbar style replaces both.
	void Button::DrawPush()
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = owner ? owner->scale : 1.0f;
		const bool enabled = !disabled;
		const bool checked = GetState() == 1;
		const bool ok = (style & BUTTON_OK) != 0;
		const bool toolbar = (style & BUTTON_TOOLBAR) != 0;
		const Vec4 fore = colors[ok ? SELECTEDTEXT : FOREGROUND];

		WidgetBlock& face = blocks[0];
		face.istext = false;
		face.pixmap.reset();
		face.wireframe = false;
		// A disabled OK button loses its accent, so it no longer looks like the thing to press.
		face.color = colors[ok && !toolbar && enabled ? SELECTION : BACKGROUND];
		if (hovered && enabled) face.color += Vec4(0.05f, 0.05f, 0.05f, 0.05f);
		face.opacity = 0.75f;
		face.position = iVec2(0, 0);
		face.size = size;
		face.radius = float(GetCornerRadius());
		face.hidden = false;
		if (pressed || checked)
		{
			// The product scales alpha as well; 1.3333334 is about 1 / 0.75, so the two factors
			// multiply back to 1.
			face.color = colors[ok ? SELECTION : BACKGROUND] * 0.75f;
			face.opacity = 1.3333334f;
		}
		if (toolbar)
		{
			face.opacity = 1.0f;
			if (pressed || checked)
				face.color = colors[SELECTION] * 0.25f + colors[BACKGROUND] * 0.75f;
			else if (hovered && enabled)
				face.color = colors[HIGHLIGHT];
			else
				face.color = colors[BACKGROUND];
			face.radius = 0;
		}

		WidgetBlock& label = blocks[1];
		label.hidden = false;
		// Disabled text is dimmed halfway into the face, as a disabled menu entry's is.
		label.color = enabled ? fore : colors[FOREGROUND] * 0.5f + face.color * 0.5f;
		label.position = iVec2(0, 0);
		label.size = size;
		label.SetText(text);
		label.alignment = TEXT_CENTER | TEXT_MIDDLE;

		WidgetBlock& image = blocks[2];
		if (pixmap)
		{
			image.SetPixmap(pixmap, Vec4(1, 1, 1, 1));
			image.filter = imagefilter;
			image.color = colors[FOREGROUND];
			image.size = pixmap->size;
			image.position.y = Round(float(size.y - pixmap->size.y) * 0.5f);
			if (text.empty())
			{
				image.position.x = Round(float(size.x - pixmap->size.x) * 0.5f);
			}
			else
			{
				const int32_t textwidth = owner ? owner->GetTextWidth(font, fontscale, text, bold ? 1 : 0) : 0;
				// The text stays centred and the image goes to its left. With a width of 100, text
				// of 40, an image of 16 and scale 1, the text starts at 30 and the image at 30 -
				// 16 - 4 = 10.
				image.position.x = Round(float(size.x - textwidth) * 0.5f) - pixmap->size.x - Round(4.0f * s);
			}
			image.hidden = false;
		}
		else
		{
			image.hidden = true;
		}

		WidgetBlock& border = blocks[3];
		const bool lit = toolbar ? (pressed || checked) : (!ok && hovered && enabled);
		border.color = colors[lit ? SELECTION : BORDER];
		border.hidden = false;
		border.position = iVec2(0, 0);
		border.size = size;
		border.wireframe = true;
		border.radius = toolbar ? 0.0f : float(GetCornerRadius());

		blocks[4].hidden = true;
		blocks[5].hidden = true;
	}

	void Button::DrawBox()
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = owner ? owner->scale : 1.0f;
		const bool enabled = !disabled;
		const bool radio = (style & BUTTON_RADIO) != 0;
		const int32_t b = Round(float(boxsize) * s);
		// Half the side as radius makes the square a circle: at scale 1.5 the box is 24 wide and
		// the radius 12.
		const float round = radio ? float(int32_t(float(b) * 0.5f)) : 0.0f;

		WidgetBlock& box = blocks[0];
		box.istext = false;
		box.pixmap.reset();
		box.wireframe = false;
		box.color = pressed ? colors[SELECTION] * 0.25f + colors[SUNKEN] * 0.75f : colors[SUNKEN];
		box.position = iVec2(2, 2);
		box.size = iVec2(b, b);
		box.opacity = 1.0f;
		box.radius = round;
		box.hidden = false;

		blocks[2].hidden = true;

		WidgetBlock& outline = blocks[3];
		outline.color = colors[pressed || (hovered && enabled) ? SELECTION : BORDER];
		outline.position = iVec2(2, 2);
		outline.size = iVec2(b, b);
		outline.wireframe = true;
		outline.radius = round;
		outline.hidden = false;

		WidgetBlock& label = blocks[1];
		label.color = enabled ? colors[FOREGROUND] : colors[FOREGROUND] * 0.5f + colors[BACKGROUND] * 0.5f;
		// The text starts past the box and a scaled gap, at scale 1 at 8 + 16 + 2 = 26, and gets
		// the width that remains.
		const int32_t left = Round(8.0f * s) + b + 2;
		label.position = iVec2(left, 2);
		label.size = iVec2(size.x - left, b);
		label.SetText(text);
		label.alignment = TEXT_MIDDLE;
		label.hidden = false;

		WidgetBlock& mark = blocks[4];
		mark.color = colors[FOREGROUND];
		if (radio || GetState() == 0 || !mark.pixmap)
		{
			mark.hidden = true;
		}
		else
		{
			const iVec2 marksize = mark.pixmap->size;
			const int32_t inset = Round(2.0f * s);
			mark.size = marksize;
			mark.position = iVec2(inset + (b - marksize.x) / 2, inset + (b - marksize.y) / 2);
			mark.color.w = GetState() == -1 ? 0.5f : 1.0f;
			mark.hidden = false;
		}

		WidgetBlock& dot = blocks[5];
		if (!radio || GetState() == 0)
		{
			dot.hidden = true;
		}
		else
		{
			// At scale 1 the box is 16 wide, so d is 6, the dot starts at (16 - 6) / 2 + 2 = 7 and
			// its radius is 3. That leaves 5 pixels of box on either side.
			const int32_t d = int32_t(float(b) * 0.4f);
			dot.istext = false;
			dot.pixmap.reset();
			dot.wireframe = false;
			dot.size = iVec2(d, d);
			dot.position = iVec2((b - d) / 2 + 2, (b - d) / 2 + 2);
			dot.radius = float(int32_t(float(d) * 0.5f));
			dot.color = colors[FOREGROUND];
			dot.opacity = 1.0f;
			dot.hidden = false;
		}
	}

	void Button::MouseMove(int32_t x, int32_t y)
	{
		// The leftmost column and top row do not count, as a move there need not mean the
		// pointer came in.
		if (x > 0 && x < size.x && y > 0 && y < size.y) MouseEnter(x, y);
	}

	void Button::MouseEnter(int32_t x, int32_t y)
	{
		Widget::MouseEnter(x, y);
		// A drag that started elsewhere does not light the button.
		std::shared_ptr<Interface> owner = ui.lock();
		if (owner && owner->KeyDown(KEY_LBUTTON)) return;
		hovered = true;
		Redraw();
	}

	void Button::MouseLeave(int32_t x, int32_t y)
	{
		Widget::MouseLeave(x, y);
		hovered = false;
		Redraw();
	}

	void Button::MouseDown(int32_t button, int32_t x, int32_t y)
	{
		// hovered is the gate: MouseEnter sets it, but not while the left button is already down.
		if (button != 1 || !hovered) return;
		pressed = true;
		Redraw();
	}

	void Button::MouseUp(int32_t button, int32_t x, int32_t y)
	{
		if (pressed)
		{
			pressed = false;
			// A handler of the events below may drop the last outside reference; this one keeps
			// the button alive for the Redraw and MouseMove that follow.
			std::shared_ptr<Object> keep = SharedFromThis();
			if ((style & BUTTON_RADIO) != 0)
			{
				// A click on a checked radio changes nothing and emits nothing; it is unchecked by
				// checking a neighbour.
				if (GetState() == 0)
				{
					SetState(1);
					EmitWidgetEvent(EVENT_WIDGETACTION, 1, 0, 0);
				}
			}
			else if ((style & (BUTTON_TOGGLE | BUTTON_CHECKBOX)) != 0)
			{
				// Flipped wherever the pointer was let go: a check box has no way to back out.
				const int32_t flipped = GetState() == 1 ? 0 : 1;
				SetState(flipped);
				EmitWidgetEvent(EVENT_WIDGETACTION, flipped, 0, 0);
			}
			Redraw();
			// Push styles act only when let go inside, x from 0 to size.x - 1 and y likewise, so
			// dragging off the button cancels the click.
			if ((style & (BUTTON_TOGGLE | BUTTON_RADIO | BUTTON_CHECKBOX)) == 0 && x >= 0 && x < size.x && y >= 0 && y < size.y) EmitWidgetEvent(EVENT_WIDGETACTION, 0, 0, 0);
		}
		// Entering was ignored while the mouse button was held, so the pointer's place is looked
		// at again now.
		MouseMove(x, y);
	}

	void Button::LoseFocus()
	{
		hovered = false;
		// With pressed cleared, a release that arrives later finds nothing to complete and emits
		// no action.
		pressed = false;
		Redraw();
	}

	void Button::KeyDown(int32_t key)
	{
		Widget::KeyDown(key);
	}

	bool Button::FireOKButton()
	{
		if ((style & BUTTON_OK) == 0) return Widget::FireOKButton();
		EmitWidgetEvent(EVENT_WIDGETACTION, 0, 0, 0);
		return true;
	}

	bool Button::FireCancelButton()
	{
		if ((style & BUTTON_CANCEL) == 0) return Widget::FireCancelButton();
		EmitWidgetEvent(EVENT_WIDGETACTION, 0, 0, 0);
		return true;
	}

	void Button::SetState(int32_t newstate)
	{
		if ((style & BUTTON_RADIO) != 0 && newstate == 1)
		{
			auto clear = [this](std::shared_ptr<Widget> (Widget::*step)() const)
			{
				// The walk ends at a null sibling, back at this button, or at the first widget
				// that is not a radio button. In a ring of radios A and B, a push button C and a
				// radio D, checking B stops at C going forward, but going back clears A and D
				// before it meets C.
				for (std::shared_ptr<Widget> at = (this->*step)(); at && at.get() != this; at = (at.get()->*step)())
				{
					auto neighbour = std::dynamic_pointer_cast<Button>(at);
					if (!neighbour || (neighbour->style & BUTTON_RADIO) == 0) break;
					if (neighbour->state == 0) continue;
					// Written directly rather than through SetState, so unchecking a neighbour
					// stays a plain field change plus a redraw.
					neighbour->state = 0;
					neighbour->Redraw();
				}
			};
			clear(&Widget::GetNextSibling);
			clear(&Widget::GetPreviousSibling);
		}
		Widget::SetState(newstate);
	}

	std::shared_ptr<Button> CreateButton(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style)
	{
		auto button = std::make_shared<Button>();
		button->GetBlocks().resize(6);
		// The button is already held by a shared_ptr here, as SharedFromThis requires.
		if (!button->Initialize(text, x, y, width, height, parent, style)) return nullptr;
		if ((style & BUTTON_OK) != 0) button->SetDialogResult(WIDGET_OK);
		if ((style & BUTTON_CANCEL) != 0) button->SetDialogResult(WIDGET_CANCEL);
		button->MarkDirty(false);
		if (std::shared_ptr<Interface> owner = button->GetInterface())
		{
			const iVec2 at = button->GetPosition(true);
			owner->Redraw(at.x, at.y, width, height);
		}
		return button;
	}
}
