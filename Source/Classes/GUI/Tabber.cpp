/*
 * Draws a row of tabs above a body panel and turns clicks and keys into a selection. Draw rebuilds
 * the block list from the items: three fixed blocks, four for each tab and a cover on top, so tab
 * i starts at block 3 + 4 * i. MouseDown relies on that order when it looks for the tab under the
 * pointer. Mouse and keyboard both call SelectItem before they emit the event, so listeners run
 * after the change.
 */
#include "Tabber.h"
#include "WidgetColorSlots.h"

#include <algorithm>

#include "../Math/MathFunctions.h"
#include "../Window/Event.h"
#include "../Window/KeyCodes.h"
#include "../Window/TextAlignment.h"
#include "Interface.h"

namespace Orvex
{
	namespace
	{
		using namespace WidgetColorSlots;
		// Room beside each caption, before scaling.
		constexpr float TEXTMARGIN = 28.0f;

		Vec4 Opaque(Vec4 color)
		{
			color.w = 1;
			return color;
		}
	}

	Tabber::Tabber()
	{
		classname = "Tabber";
		colors[BACKGROUND] = Vec4(0.2f, 0.2f, 0.2f, 1);
		colors[BORDER] = Vec4(0, 0, 0, 1);
		colors[FOREGROUND] = Vec4(1, 1, 1, 1);
		blocks.resize(3);
	}

	Tabber::~Tabber() = default;

	void Tabber::UpdateScale()
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = owner ? owner->scale : 1.0f;
		// The third value keeps kids below the strip and one pixel of frame, 28 at scale 1.
		SetPadding(1, 1, Round(float(tabheight) * s) + 1, 1);
		Widget::UpdateScale();
	}

	int32_t Tabber::AddItem(const WString& itemtext, bool selected)
	{
		return Widget::AddItem(itemtext, selected);
	}

	void Tabber::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = owner ? owner->scale : 1.0f;
		const iVec2 S = size;
		const int32_t b = Round(float(tabheight) * s);
		const int32_t d = int32_t(4.0f * s);
		const int32_t l = Round(2.0f * s);
		const std::size_t count = items.size();
		// Rebuilt from nothing, so no field of an earlier layout lingers.
		blocks.assign(4 * count + 3, WidgetBlock());

		WidgetBlock& body = blocks[0];
		body.position = iVec2(0, b);
		body.size = iVec2(S.x, S.y - b);
		body.color = colors[BACKGROUND];
		body.hidden = false;
		WidgetBlock& frame = blocks[1];
		frame.position = iVec2(0, b);
		frame.size = iVec2(S.x, S.y - b);
		frame.color = colors[BORDER];
		frame.wireframe = true;
		frame.hidden = false;
		WidgetBlock& line = blocks[2];
		line.color = colors[BORDER];
		line.position = iVec2(0, b - 1);
		line.size = iVec2(S.x, 10);

		const Vec4 background = colors[BACKGROUND];
		// Closed tabs are 0.05 darker than the body, held at 0: 0.2 becomes 0.15.
		const Vec4 closed(std::max(background.x - 0.05f, 0.0f), std::max(background.y - 0.05f, 0.0f), std::max(background.z - 0.05f, 0.0f), 1.0f);
		int32_t e = 0;
		for (std::size_t i = 0; i < count; ++i)
		{
			const int32_t t = owner ? owner->GetTextWidth(font, fontscale, items[i].text, bold ? 1 : 0) : 0;
			// A text 40 wide gives a tab of 68 at scale 1.
			const int32_t w = int32_t(TEXTMARGIN * s + float(t));
			WidgetBlock& upper = blocks[3 + 4 * i];
			WidgetBlock& lower = blocks[4 + 4 * i];
			WidgetBlock& outline = blocks[5 + 4 * i];
			WidgetBlock& caption = blocks[6 + 4 * i];
			upper.position = iVec2(e, l);
			upper.size = iVec2(w, 2 * d);
			upper.color = closed;
			upper.radius = float(d);
			// Starts at the middle of the upper block and covers its rounded bottom corners, so
			// only the top ones show. At scale 1 the upper block runs from 2 to 10 and this one
			// from 6 to 27.
			lower.position = iVec2(e, l + d);
			lower.size = iVec2(w, b - d - 2);
			lower.color = closed;
			outline.position = iVec2(e, l);
			outline.size = iVec2(w, b + 2 * d);
			outline.color = Opaque(colors[BORDER]);
			outline.wireframe = true;
			outline.radius = float(d);
			caption.position = iVec2(e + 1, l);
			caption.size = iVec2(int32_t(TEXTMARGIN * s + float(t) - 2.0f), b + d - 2);
			caption.color = Opaque(colors[FOREGROUND]);
			caption.SetText(items[i].text);
			caption.alignment = TEXT_CENTER | TEXT_MIDDLE;
			if (int32_t(i) == selecteditem)
			{
				// The open tab stands a little higher and wider, joined to the body.
				upper.color = Opaque(background);
				lower.color = Opaque(background);
				for (WidgetBlock* block : {&upper, &lower, &outline, &caption})
				{
					block->position.y -= l;
					// The first tab stays at 0, as a shift would push its left edge out of the
					// widget.
					if (i > 0) block->position.x -= 1;
				}
				upper.size.y += l;
				outline.size.y += l;
				// At scale 1 the lower part now runs from 4 to 28 and so covers the frame's top
				// row, at 27, under the open tab.
				lower.size.y += l + 1;
				upper.size.x += l;
				lower.size.x += l;
				outline.size.x += l;
			}
			for (WidgetBlock* block : {&upper, &lower, &outline, &caption}) block->hidden = false;
			// Neighbours overlap by one pixel to share an outline: after a closed first tab 68
			// wide the next begins at 67.
			e = outline.position.x + outline.size.x - 1;
		}
		// Drawn last: hides the outlines' lower parts inside the body.
		AddBlock(iVec2(1, b + 1), iVec2(S.x - 2, S.y - b - 2), colors[BACKGROUND], false, 0.0f, 1.0f);
	}

	void Tabber::MouseMove(int32_t x, int32_t y)
	{
	}

	void Tabber::MouseDown(int32_t button, int32_t x, int32_t y)
	{
		if (button != 1 && button != 2) return;
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = owner ? owner->scale : 1.0f;
		if (!(x > 0 && x < size.x && y > 0 && float(y) < float(tabheight) * s)) return;
		// Lays the tabs out again, so the test below uses the current items and selection even if
		// nothing was painted since they changed.
		Draw(0, 0, size.x, size.y);
		for (std::size_t i = 0; i < items.size(); ++i)
		{
			const WidgetBlock& tab = blocks[3 + 4 * i];
			if (x < tab.position.x || x >= tab.position.x + tab.size.x) continue;
			if (button == 1)
			{
				SelectItem(int32_t(i));
				EmitWidgetEvent(EVENT_WIDGETSELECT, int32_t(i), 0, 0);
			}
			else
			{
				EmitWidgetEvent(EVENT_WIDGETMENU, int32_t(i), 0, 0);
			}
			return;
		}
	}

	// The target is held between the first and last tab, so a key at either end emits nothing.
	// With selecteditem at -1 either direction picks tab 0, or stays at -1 when there are no
	// items. The base class gets every key, used or not.
	void Tabber::KeyDown(int32_t key)
	{
		const int32_t count = int32_t(items.size());
		int32_t target = selecteditem;
		if (key == KEY_TAB || key == KEY_RIGHT || key == KEY_DOWN)
			target = std::min(std::max(selecteditem + 1, 0), count - 1);
		else if ((key == KEY_LEFT || key == KEY_UP) && count > 0)
			target = std::min(std::max(selecteditem - 1, 0), count - 1);
		if (target != selecteditem)
		{
			SelectItem(target);
			EmitWidgetEvent(EVENT_WIDGETSELECT, target, 0, 0);
		}
		Widget::KeyDown(key);
	}

	std::shared_ptr<Tabber> CreateTabber(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style)
	{
		auto tabber = std::make_shared<Tabber>();
		if (!tabber->Initialize(WString(), x, y, width, height, parent, style)) return nullptr;
		return tabber;
	}
}
