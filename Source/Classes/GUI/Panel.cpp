/*
 * Paints a container from five fixed blocks: 0 fill, 1 pixmap, 2 border or group frame, 3 the gap
 * behind a caption, 4 text. Draw hides them all and then fills in those the style, pixmap and text
 * call for, so the result depends on the current fields alone. CreatePanel sets the padding that
 * goes with the style, which Draw later uses when it places the pixmap.
 */
#include "Panel.h"

#include <cmath>

#include "../Pixmap/Pixmap.h"
#include "Interface.h"

namespace Orvex
{
	namespace
	{
		int32_t PanelRound(double value)
		{
			return int32_t(std::lround(value));
		}

		// Sets only these four fields; wireframe, istext and radius keep what the last Draw left,
		// so callers set those they depend on.
		void Place(WidgetBlock& block, iVec2 at, iVec2 extent, const Vec4& color)
		{
			block.position = at;
			block.size = extent;
			block.color = color;
			block.hidden = false;
		}
	}

	Panel::Panel()
	{
		classname = "Panel";
		colors[0] = Vec4(0.2f, 0.2f, 0.2f, 1);
		colors[3] = Vec4(0, 0, 0, 1);
		colors[4] = Vec4(1, 1, 1, 1);
		blocks.resize(BLOCKCOUNT);
	}

	Panel::~Panel() = default;

	void Panel::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const float scale = owner ? owner->scale : 1.0f;
		const float radius = float(PanelRound(double(GetCornerRadius()) * scale));
		if (blocks.size() < std::size_t(BLOCKCOUNT)) blocks.resize(BLOCKCOUNT);
		for (WidgetBlock& block : blocks) block.hidden = true;
		const iVec2 s = size;

		WidgetBlock& fill = blocks[0];
		Place(fill, iVec2(0, 0), s, colors[0]);
		fill.wireframe = false;
		fill.istext = false;
		fill.radius = radius;

		WidgetBlock& image = blocks[1];
		image.hidden = true;
		image.filter = imagefilter;
		image.radius = radius;
		image.istext = false;
		image.pixmap.reset();
		if (pixmap)
		{
			const iVec2 p = pixmap->size;
			iVec2 extent = p;
			iVec2 at(0, 0);
			// A pixmap without area has no aspect ratio: it is placed at its own size.
			const float m = p.x > 0 && p.y > 0 ? float(p.y) / float(p.x) : 0.0f;
			const float ratio = s.x > 0 ? float(s.y) / float(s.x) : 0.0f;
			// Padding is stored as left, right, top, bottom in x, y, z, w.
			const int32_t left = padding.x;
			const int32_t right = padding.y;
			const int32_t top = padding.z;
			const int32_t bottom = padding.w;
			// Cases 1, 2 and 4 may divide by m, so a pixmap without area is sent to case 0.
			switch (m > 0 ? imagealignment : 0)
			{
			case 0:
				at = iVec2(PanelRound((s.x - p.x) * 0.5), PanelRound((s.y - p.y) * 0.5));
				break;
			case 1:
				// Fits the pixmap without enlarging it. With no padding, a 200x100 pixmap in a
				// 100x100 panel has m 0.5 and ratio 1, and becomes 100x50 at y 25.
				if (ratio > m)
				{
					extent.x = std::min(s.x, p.x) - right - left;
					extent.y = PanelRound(extent.x * m);
				}
				else
				{
					extent.y = std::min(s.y, p.y) - top - bottom;
					extent.x = PanelRound(extent.y / m);
				}
				at = iVec2(PanelRound((s.x - extent.x - left) * 0.5), PanelRound((s.y - extent.y - top) * 0.5));
				break;
			case 2:
				// Covers the whole panel and lets the longer side overflow: the same 200x100
				// pixmap keeps its size and starts at x -50.
				if (ratio >= m)
				{
					extent = iVec2(int32_t(float(s.y) / m), s.y);
					at = iVec2(PanelRound((s.x - extent.x) * 0.5), 0);
				}
				else
				{
					extent = iVec2(s.x, int32_t(float(s.x) * m));
					at = iVec2(0, PanelRound((s.y - extent.y) * 0.5));
				}
				break;
			case 3:
				extent = s;
				break;
			case 4:
				// The opposite choice to case 2: the whole pixmap shows, and a small one is
				// enlarged until one side meets the panel.
				if (ratio > m)
				{
					extent = iVec2(s.x, int32_t(float(s.x) * m));
					at = iVec2(0, PanelRound((s.y - extent.y) * 0.5));
				}
				else
				{
					extent = iVec2(int32_t(float(s.y) / m), s.y);
					at = iVec2(PanelRound((s.x - extent.x) * 0.5), 0);
				}
				break;
			default:
				extent = iVec2(p.x - right - left, p.y - top - bottom);
				at = iVec2(left, top);
				break;
			}
			Place(image, at, extent, Vec4(1, 1, 1, 1));
			image.pixmap = pixmap;
		}

		// Border and group frame share block 2; with both bits set the border is drawn.
		if ((style & PANEL_BORDER) != 0)
		{
			WidgetBlock& border = blocks[2];
			Place(border, iVec2(0, 0), s, colors[3]);
			border.wireframe = true;
			border.radius = radius;
			border.istext = false;
		}
		else if ((style & PANEL_GROUP) != 0)
		{
			blocks.resize(BLOCKCOUNT);
			WidgetBlock& frame = blocks[2];
			Place(frame, iVec2(8, 8), iVec2(s.x - 16, s.y - 16), colors[4]);
			frame.wireframe = true;
			frame.radius = radius;
			frame.istext = false;
			const iVec2 caption = owner ? owner->MeasureText(font, fontscale, text, bold) : iVec2(0, 0);
			WidgetBlock& label = blocks[4];
			Place(label, iVec2(16, 8 - caption.y / 2), caption, colors[4]);
			label.text = text;
			label.istext = true;
			label.alignment = 0;
			WidgetBlock& gap = blocks[3];
			// Painted in the fill colour, two pixels wider than the caption on either side, to
			// interrupt the frame line that runs behind the text.
			Place(gap, iVec2(label.position.x - 2, label.position.y), iVec2(caption.x + 4, caption.y), colors[0]);
			gap.wireframe = false;
			gap.istext = false;
			gap.radius = 0;
		}

		if ((style & PANEL_GROUP) == 0)
		{
			if (!text.empty())
			{
				WidgetBlock& label = blocks[4];
				label.hidden = false;
				label.size = s;
				label.text = text;
				label.istext = true;
				label.alignment = 5;
				label.color = colors[4];
			}
			else
			{
				blocks[3].hidden = true;
				blocks[4].hidden = true;
			}
		}
	}

	std::shared_ptr<Panel> CreatePanel(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style)
	{
		if (!parent) return nullptr;
		auto panel = std::make_shared<Panel>();
		if (!panel->Initialize(WString(), x, y, width, height, parent, style)) return nullptr;
		if ((style & PANEL_BORDER) != 0) panel->SetPadding(1, 1, 1, 1);
		if ((style & PANEL_GROUP) != 0)
		{
			// Comes after the border's padding, so 20 wins when both bits are set.
			panel->SetPadding(20, 20, 20, 20);
			// Written directly: the panel still follows the scheme.
			panel->SetSchemeColor(3, Vec4(0.9f, 0.9f, 0.9f, 1));
		}
		panel->MarkDirty(false);
		panel->Redraw();
		if (std::shared_ptr<Interface> owner = panel->GetInterface())
		{
			const iVec2 at = panel->GetPosition(true);
			owner->Redraw(at.x, at.y, width, height);
		}
		return panel;
	}
}
