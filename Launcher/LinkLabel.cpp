/*
 * Creates a label, fits it to its text and attaches a listener that makes it act as a link. The
 * text is measured after creation because font, size and interface are taken from the label
 * itself. From then on the listener turns left presses into widget actions and restores the link
 * colour on every event it handles.
 */
#include "LinkLabel.h"

#include "Classes/GUI/Interface.h"
#include "Classes/GUI/Label.h"
#include "Classes/Window/Event.h"
#include "Classes/Window/KeyCodes.h"
#include "Classes/Window/Window.h"

namespace Orvex::Hub
{
	namespace
	{
		constexpr int32_t SelectionColor = 5;
		constexpr int32_t ForegroundColor = 4;
		constexpr int32_t HandCursor = 2;

		bool LinkCallback(const Event& event, std::shared_ptr<Object> extra)
		{
			const auto label = std::dynamic_pointer_cast<Widget>(event.source);
			// Sources that aren't widgets, or are already gone, are passed over.
			if (!label) return true;
			label->LockRedraw();
			if (event.id == EVENT_MOUSEDOWN && event.data == MOUSE_LEFT) EmitEvent(EVENT_WIDGETACTION, label);
			// A scheme change or a hover may have replaced it: the link keeps its colour.
			label->SetColor(label->GetColor(SelectionColor), ForegroundColor);
			label->UnlockRedraw();
			return true;
		}

		// Text width and line height in pixels at scale 1, whatever the interface's scale.
		iVec2 MeasureUnscaled(const std::shared_ptr<Widget>& label, const WString& text)
		{
			const std::shared_ptr<Interface> ui = label->GetInterface();
			// Without an interface nothing can be measured, and the link ends up 2 by 2 pixels.
			if (!ui) return iVec2(0, 0);
			const int32_t bold = label->GetFontBold() ? 1 : 0;
			const float size = label->GetFontScale();
			if (const std::shared_ptr<Window> window = ui->GetWindow()) return iVec2(window->GetTextWidth(label->GetFont(), text, size, bold), window->GetLineHeight(label->GetFont(), size, bold));
			const float scale = ui->GetScale() > 0 ? ui->GetScale() : 1.0f;
			// The font size is divided by the scale to cancel it: size 1 at scale 2 is measured as
			// 0.5.
			return iVec2(ui->GetTextWidth(label->GetFont(), size / scale, text, bold), ui->GetLineHeight(label->GetFont(), size / scale, bold));
		}
	}

	std::shared_ptr<Label> CreateLinkLabel(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style)
	{
		std::shared_ptr<Label> label = CreateLabel(text, x, y, width, height, std::move(parent), style);
		if (!label) return label;
		ListenEvent(0, label, &LinkCallback, nullptr);
		const iVec2 measured = MeasureUnscaled(label, text);
		const int32_t newwidth = measured.x + 2;
		const int32_t newheight = measured.y + 2;
		// With x 10, width 100 and a text 40 wide, newwidth is 42 and a right-aligned link starts
		// at 68, so its right edge stays at 110.
		const int32_t newx = (style & LABEL_RIGHT) != 0 ? x + width - newwidth : x;
		label->SetShape(newx, y, newwidth, newheight);
		label->SetColor(label->GetColor(SelectionColor), ForegroundColor);
		label->SetCursor(HandCursor);
		return label;
	}
}
