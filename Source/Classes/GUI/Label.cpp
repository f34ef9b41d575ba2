/*
 * Lays a label out as up to two drawing blocks, the text and an optional frame around it. Draw
 * refills them from the widget's current text, style, size and foreground colour, shortening the
 * text first when the style asks for it. CreateLabel sets the widget up and then has the interface
 * repaint the label's rectangle.
 */
#include "Label.h"

#include "Interface.h"

namespace Orvex
{
	Label::Label()
	{
		classname = "Label";
		colors[4] = Vec4(1, 1, 1, 1);
		blocks.resize(1);
	}

	Label::~Label() = default;

	void Label::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (blocks.empty()) blocks.resize(1);
		const iVec2 s = size;
		if (!text.empty())
		{
			WidgetBlock& caption = blocks[0];
			caption.hidden = false;
			caption.color = colors[4];
			caption.position = iVec2(0, 0);
			caption.size = s;
			if ((style & LABEL_ELLIPSIS) == 0)
			{
				caption.SetText(text);
			}
			else
			{
				std::shared_ptr<Interface> owner = ui.lock();
				auto measure = [&](const WString& candidate) { return owner ? owner->GetTextWidth(font, fontscale, candidate, bold ? 1 : 0) : 0; };
				// Longest first: as many leading characters as fit, then "..."; the dots stay whole.
				WString candidate = text;
				int32_t measured = measure(candidate);
				// Each pass cuts from the full text, not from the last candidate: "Settings" is
				// tried whole, then as "Setting...", then as "Settin...".
				for (std::size_t i = 1; measured > s.x; ++i)
				{
					// Only the dots would be left here, so the text is hidden instead.
					if (i == text.size())
					{
						blocks[0].hidden = true;
						break;
					}
					candidate = text.substr(0, text.size() - i) + u"...";
					measured = measure(candidate);
				}
				blocks[0].SetText(candidate);
			}
			blocks[0].alignment = style;
		}
		else
		{
			blocks[0].hidden = true;
			if ((style & LABEL_BORDER) == 0) return;
		}
		if ((style & LABEL_BORDER) != 0)
		{
			blocks[0].position = iVec2(1, 1);
			blocks[0].size = iVec2(s.x - 2, s.y - 2);
			// Growing the vector may move its blocks, so a reference taken earlier, such as
			// caption, must not be used from here on.
			blocks.resize(2);
			WidgetBlock& border = blocks[1];
			border.hidden = false;
			border.wireframe = true;
			border.color = colors[4];
			border.size = s;
		}
	}

	std::shared_ptr<Label> CreateLabel(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style)
	{
		auto label = std::make_shared<Label>();
		if (!label->Initialize(text, x, y, width, height, parent, style)) return nullptr;
		label->MarkDirty(false);
		if (std::shared_ptr<Interface> owner = label->GetInterface())
		{
			const iVec2 at = label->GetPosition(true);
			owner->Redraw(at.x, at.y, width, height);
		}
		return label;
	}
}
