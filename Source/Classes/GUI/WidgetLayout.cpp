/*
 * Keeps a tree of widgets placed, clipped, painted and hit-tested, and holds their item and value
 * state. SetShape and SetLayout record distances to the edges of the surrounding area;
 * UpdateLayout later turns those and the anchors back into a position and size. A widget's size
 * must be set before its kids are laid out, and its visible rectangle before theirs, since kids
 * read both through the parent link. Item and value setters mostly store and then ask for a
 * redraw, while the input handlers pass what they receive on as events.
 */
#include <algorithm>
#include <cmath>

#include "../Files/FilesMessages.h"
#include "../Files/Print.h"
#include "../Pixmap/Icon.h"
#include "../Pixmap/Pixmap.h"
#include "../Window/Event.h"
#include "../Window/Window.h"
#include "GUIMessages.h"
#include "Interface.h"
#include "Widget.h"

// Geometry, layout, visible rectangles, hit testing, blocks, items, values and the base input
// handlers of the widget.

namespace Orvex
{
	namespace
	{
		using KidList = std::vector<std::shared_ptr<Widget>>;
	}

	// A stored position counts from the parent's padded corner, so the widget's own padding plays
	// no part. A widget at x 5 in a parent at x 10 with left padding 2, itself in an unpadded root
	// at x 100, is at 5 + 10 + 2 + 100 = 117.
	iVec2 Widget::GetPosition(bool global) const
	{
		iVec2 at = position;
		if (!global) return at;
		// Up the tree in a loop: every ancestor adds its place and its padding.
		for (std::shared_ptr<Widget> up = parent.lock(); up; up = up->parent.lock())
		{
			const iVec4 pad = up->GetPadding();
			at = iVec2(at.x + up->position.x + pad.x, at.y + up->position.y + pad.z);
		}
		return at;
	}

	iVec2 Widget::GetSize() const
	{
		return size;
	}

	iVec2 Widget::ClientSize() const
	{
		// Padding is kept as left, right, top, bottom in x, y, z, w, so x and y both belong to the
		// horizontal axis. A width of 100 with left 4 and right 6 leaves 90.
		return iVec2(size.x - padding.x - padding.y, size.y - padding.z - padding.w);
	}

	void Widget::SetPadding(int32_t left, int32_t right, int32_t top, int32_t bottom)
	{
		padding = iVec4(left, right, top, bottom);
		Redraw();
	}

	iVec4 Widget::GetPadding() const
	{
		return padding;
	}

	// Finds the area the anchors refer to: the parent if there is one, else the window's client
	// area, else the interface's size. A parent gives its full size with the padding apart, so the
	// caller has to subtract it. False means there is neither a parent nor an interface, and area
	// is then left untouched.
	bool Widget::LayoutArea(iVec2& area, iVec4& areapadding) const
	{
		areapadding = iVec4(0, 0, 0, 0);
		if (std::shared_ptr<Widget> up = parent.lock())
		{
			area = up->size;
			areapadding = up->padding;
			return true;
		}
		std::shared_ptr<Interface> owner = ui.lock();
		if (!owner) return false;
		if (std::shared_ptr<Window> window = owner->GetWindow())
		{
			area = window->ClientSize();
			return true;
		}
		area = owner->size;
		return true;
	}

	void Widget::SetShape(const iVec2& at, const iVec2& extent)
	{
		SetShape(at.x, at.y, extent.x, extent.y);
	}

	void Widget::SetShape(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (position == iVec2(x, y) && size == iVec2(width, height)) return;
		// Taken before position and size are overwritten, because the redraw below must also cover
		// the place the widget leaves.
		const iVec2 oldat = GetPosition(true);
		const iVec2 oldsize = size;
		position = iVec2(x, y);
		size = iVec2(width, height);
		std::shared_ptr<Interface> owner = ui.lock();
		if (owner)
		{
			const iVec2 at = GetPosition(true);
			// One rectangle around both the old and the new place. A widget 10 wide that moves
			// from x 0 to x 30 redraws x 0 to 40.
			const int32_t left = std::min(oldat.x, at.x);
			const int32_t top = std::min(oldat.y, at.y);
			const int32_t right = std::max(oldat.x + oldsize.x, at.x + width);
			const int32_t bottom = std::max(oldat.y + oldsize.y, at.y + height);
			owner->Redraw(left, top, right - left, bottom - top);
		}
		// Kids read the new size through LayoutArea, so this has to follow the assignments above.
		// The loop runs over a copy of the list, which stays valid and keeps the kids alive even
		// if kids changes meanwhile.
		for (const auto& kid : KidList(kids)) kid->UpdateLayout();
		edges[0] = x;
		edges[2] = y;
		if (std::shared_ptr<Widget> up = parent.lock())
		{
			const iVec2 client = up->ClientSize();
			edges[1] = client.x - x - width;
			edges[3] = client.y - y - height;
		}
		else if (owner && owner->GetWindow())
		{
			const iVec2 client = owner->GetWindow()->ClientSize();
			edges[1] = int32_t(float(client.x) - float(x + width) * owner->scale);
			edges[3] = int32_t(float(client.y) - float(y + height) * owner->scale);
		}
		else
		{
			edges[1] = 0;
			edges[3] = 0;
		}
		MarkDirty(true);
		UpdateClipRegion();
	}

	// Stores the anchors, 1 meaning held to that edge, and measures the present distances so that
	// UpdateLayout can keep them. With no parent, no window and an interface of size 0, the right
	// and bottom distances keep their former values.
	void Widget::SetLayout(int32_t left, int32_t right, int32_t top, int32_t bottom)
	{
		layout = {left, right, top, bottom};
		edges[0] = position.x;
		edges[2] = position.y;
		iVec2 client;
		bool found = false;
		if (std::shared_ptr<Widget> up = parent.lock())
		{
			client = up->ClientSize();
			found = true;
		}
		else if (std::shared_ptr<Interface> owner = ui.lock())
		{
			if (std::shared_ptr<Window> window = owner->GetWindow())
			{
				client = window->ClientSize();
				found = true;
			}
			else if (owner->size != iVec2(0, 0))
			{
				client = owner->size;
				found = true;
			}
		}
		if (!found) return;
		edges[1] = client.x - (position.x + size.x);
		edges[3] = client.y - (position.y + size.y);
	}

	// Recomputes position and size from the anchors and the stored distances. The distances
	// themselves are not changed here, so repeated resizing works from the same figures and does
	// not add up rounding or drift.
	void Widget::UpdateLayout()
	{
		iVec2 area;
		iVec4 pad;
		if (!LayoutArea(area, pad)) area = iVec2(0, 0);
		// One axis: anchors l and r, area extent, paddings and distances.
		auto place = [](int32_t l, int32_t r, int32_t extent, int32_t padnear, int32_t padfar, int32_t edgenear, int32_t edgefar, int32_t at, int32_t length, int32_t& first, int32_t& last)
		{
			// Say a widget at x 10, 50 wide, in an unpadded parent 200 wide: its right distance is
			// 140. When the parent grows to 300, a right anchor gives last = 300 - 1 - 140 = 159.
			// With the left anchor as well, first stays 10 and the widget stretches; without it,
			// first becomes 159 - 50 + 1 = 110 and the width is kept. With neither anchor it stays
			// where it is.
			first = l == 1 ? edgenear : at;
			if (l == 1 && r == 0)
				last = edgenear + length - 1;
			else if (r == 1)
			{
				last = int32_t(double(extent) - 1.0 - double(padnear) - double(padfar) - double(edgefar));
				if (l == 0) first = last - length + 1;
			}
			else
				last = at + length - 1;
		};
		int32_t left = 0;
		int32_t right = 0;
		int32_t top = 0;
		int32_t bottom = 0;
		place(layout[0], layout[1], area.x, pad.x, pad.y, edges[0], edges[1], position.x, size.x, left, right);
		place(layout[2], layout[3], area.y, pad.z, pad.w, edges[2], edges[3], position.y, size.y, top, bottom);
		const iVec2 oldsize = size;
		position = iVec2(left, top);
		// The last coordinate is inclusive, hence the + 1: from 10 to 159 is a width of 150.
		size = iVec2(right - left + 1, bottom - top + 1);
		if (size != oldsize)
		{
			UpdateClipRegion();
			for (const auto& kid : KidList(kids)) kid->UpdateLayout();
		}
		Redraw();
	}

	// Works out the part of the widget that its ancestors let show, in the widget's own
	// coordinates, with z and w as width and height. A root shows whole. Without padding, a widget
	// 50 wide at x 80 in a fully visible parent 100 wide gets x 0 and width 20.
	void Widget::UpdateClipRegion()
	{
		iVec4 rect(0, 0, size.x, size.y);
		if (std::shared_ptr<Widget> up = parent.lock())
		{
			const iVec4 pv = up->visiblerect;
			const int32_t leftbound = std::max(pv.x, up->padding.x) - position.x;
			const int32_t topbound = std::max(pv.y, up->padding.z) - position.y;
			const int32_t rightbound = std::min(pv.x + pv.z, up->size.x - up->padding.y) - position.x;
			const int32_t bottombound = std::min(pv.y + pv.w, up->size.y - up->padding.w) - position.y;
			rect.x = std::max(0, leftbound);
			rect.y = std::max(0, topbound);
			// The clamp to 0 turns a widget that lies wholly outside into an empty rectangle
			// instead of a negative one.
			rect.z = std::max(0, std::min(size.x, rightbound) - rect.x);
			rect.w = std::max(0, std::min(size.y, bottombound) - rect.y);
		}
		if (rect == visiblerect) return;
		// Stored before the kids are visited, because each of them reads it as its parent's
		// rectangle. An unchanged rectangle ends the walk above.
		visiblerect = rect;
		MarkDirty(false);
		for (const auto& kid : KidList(kids)) kid->UpdateClipRegion();
	}

	// Takes global coordinates and returns the deepest widget hit. It does not test whether the
	// point lies in this widget itself; the loop does that for kids before descending, so an
	// outside caller must do it too.
	std::shared_ptr<Widget> Widget::GetWidgetAtPoint(int32_t x, int32_t y)
	{
		if (!interactive || collapsed) return nullptr;
		const iVec2 at = GetPosition(true);
		const bool inclient = x >= at.x + padding.x && y >= at.y + padding.z && x < at.x + size.x - padding.y && y < at.y + size.y - padding.w;
		if (inclient)
		{
			// Runs backwards because DrawRegion paints the kids forwards, so the last one lies on
			// top. A kid that is not interactive or is collapsed returns null, and the search goes
			// on to those behind it and finally to this widget.
			for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid)
			{
				if (!*kid || (*kid)->hidden) continue;
				const iVec2 kidat = (*kid)->GetPosition(true);
				if (x < kidat.x || y < kidat.y || x >= kidat.x + (*kid)->size.x || y >= kidat.y + (*kid)->size.y) continue;
				if (std::shared_ptr<Widget> found = (*kid)->GetWidgetAtPoint(x, y)) return found;
			}
		}
		return std::static_pointer_cast<Widget>(SharedFromThis());
	}

	// Paints the widget and then its kids inside the given global rectangle. Each level narrows
	// that rectangle to its own bounds before drawing, and to its padded area before passing it
	// on, so a kid cannot paint over its parent's padding.
	void Widget::DrawRegion(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		MarkDirty(false);
		if (width <= 0 || height <= 0 || size.x <= 0 || size.y <= 0) return;
		const iVec2 at = GetPosition(true);
		const int32_t left = std::max(x, at.x);
		const int32_t top = std::max(y, at.y);
		const int32_t right = std::min(x + width, at.x + size.x);
		const int32_t bottom = std::min(y + height, at.y + size.y);
		if (right <= left || bottom <= top) return;
		std::shared_ptr<Interface> owner = ui.lock();
		std::shared_ptr<Window> window = owner ? owner->GetWindow() : nullptr;
		// Kept so that it can be put back at the end; otherwise the next sibling would be drawn
		// under this widget's clip.
		const iVec4 savedclip = window ? window->GetClipRect() : iVec4();
		if (window) window->SetClipRect(left, top, right - left, bottom - top);
		Draw(x, y, width, height);
		const int32_t cleft = std::max(left, at.x + padding.x);
		const int32_t ctop = std::max(top, at.y + padding.z);
		const int32_t cright = std::min(right, at.x + size.x - padding.y);
		const int32_t cbottom = std::min(bottom, at.y + size.y - padding.w);
		// A collapsed widget or one with its redraw locked still draws itself, but not its kids.
		if (cright > cleft && cbottom > ctop && !collapsed && redrawlock == 0)
		{
			for (const auto& kid : KidList(kids))
			{
				if (!kid || kid->hidden) continue;
				const iVec2 kidat = kid->GetPosition(true);
				if (kidat.x <= cright && kidat.x + kid->size.x > cleft && kidat.y < cbottom && kidat.y + kid->size.y > ctop) kid->DrawRegion(cleft, ctop, cright - cleft, cbottom - ctop);
			}
		}
		if (window) window->SetClipRect(savedclip);
	}

	// Each AddBlock form appends and returns the new block's index, so the order of the calls is
	// the order of the blocks.
	int32_t Widget::AddBlock(const WString& text, const iVec2& at, const iVec2& extent, const Vec4& color, int32_t alignment)
	{
		WidgetBlock block;
		block.istext = true;
		block.text = text;
		block.position = at;
		block.size = extent;
		block.color = color;
		block.alignment = alignment;
		block.hidden = false;
		blocks.push_back(std::move(block));
		return int32_t(blocks.size()) - 1;
	}

	int32_t Widget::AddBlock(const iVec2& at, const iVec2& extent, const Vec4& color, bool wireframe, float radius, float opacity)
	{
		WidgetBlock block;
		block.position = at;
		block.size = extent;
		block.color = color;
		block.wireframe = wireframe;
		// Cuts the radius to a whole number: 3.7 becomes 3.
		block.radius = float(int32_t(radius));
		block.opacity = opacity;
		block.hidden = false;
		blocks.push_back(std::move(block));
		return int32_t(blocks.size()) - 1;
	}

	int32_t Widget::AddBlock(std::shared_ptr<Pixmap> image, const iVec2& at, const Vec4& color)
	{
		// A null pixmap adds nothing and gives -1, so the result must be checked before it is used
		// as an index. The icon form below differs: a null icon still adds a block, only without a
		// pixmap.
		if (!image) return -1;
		WidgetBlock block;
		block.position = at;
		block.size = image->size;
		block.color = color;
		block.pixmap = std::move(image);
		block.hidden = false;
		blocks.push_back(std::move(block));
		return int32_t(blocks.size()) - 1;
	}

	int32_t Widget::AddBlock(std::shared_ptr<Icon> image, const iVec2& at, float scale, const Vec4& color)
	{
		std::shared_ptr<Interface> owner = ui.lock();
		WidgetBlock block;
		block.position = at;
		block.color = color;
		block.iconscale = scale;
		block.filter = 0;
		block.hidden = false;
		if (image)
		{
			block.rasterscale = scale * (owner ? owner->scale : 1.0f);
			block.pixmap = image->Rasterize(block.rasterscale);
			if (block.pixmap) block.size = block.pixmap->size;
		}
		block.icon = std::move(image);
		blocks.push_back(std::move(block));
		return int32_t(blocks.size()) - 1;
	}

	// Items

	void Widget::CheckItem(int32_t index) const
	{
		// Refuses -1 as well, although SelectItem accepts it as no selection.
		if (index < 0 || std::size_t(index) >= items.size()) RuntimeError(WString(GUIMessages::IndexOutOfRange));
	}

	int32_t Widget::AddItem(const WString& itemtext, bool selected)
	{
		items.emplace_back(itemtext);
		const int32_t index = int32_t(items.size()) - 1;
		if (selected)
			SelectItem(index);
		else
			Redraw();
		return index;
	}

	int32_t Widget::CountItems() const
	{
		return int32_t(items.size());
	}

	void Widget::ClearItems()
	{
		// Announces the lost selection with data -1, but only if something was selected.
		// SelectItem and RemoveItem send no such event themselves.
		if (selecteditem != -1)
		{
			selecteditem = -1;
			EmitEvent(EVENT_WIDGETSELECT, SharedFromThis(), -1);
		}
		items.clear();
		filtereditems.clear();
		Redraw();
	}

	// Indices after the removed item shift down by one: with item 3 selected, removing item 1
	// leaves 2 selected, while removing item 3 leaves -1.
	void Widget::RemoveItem(int32_t index)
	{
		CheckItem(index);
		items.erase(items.begin() + index);
		// The selection follows the items: the removed one is no longer selected, later ones
		// move up with their item.
		if (selecteditem == index)
			selecteditem = -1;
		else if (selecteditem > index)
			--selecteditem;
		if (!filtertext.empty())
		{
			// SetFilter returns at once when given the text it already holds, so filtertext is
			// emptied first to force the list to be rebuilt. The copy keeps the text through that.
			const WString text = filtertext;
			filtertext.clear();
			SetFilter(text);
		}
	}

	void Widget::SelectItem(int32_t index)
	{
		// Choosing the present selection again does nothing, not even a redraw. Otherwise -1
		// clears the selection and any other index must name an item.
		if (index == selecteditem) return;
		if (index < -1 || index >= int32_t(items.size())) RuntimeError(WString(GUIMessages::IndexOutOfRange));
		selecteditem = index;
		Redraw();
	}

	int32_t Widget::GetSelectedItem() const
	{
		return selecteditem;
	}

	void Widget::SetItemText(int32_t index, const WString& itemtext)
	{
		CheckItem(index);
		items[std::size_t(index)].text = itemtext;
		UpdateItems();
	}

	void Widget::ModifyItemText(int32_t index, const WString& itemtext)
	{
		if (index < 0 || std::size_t(index) >= items.size()) RuntimeError(WString(FilesMessages::AssertFailed));
		items[std::size_t(index)].text = itemtext;
		Redraw();
	}

	WString Widget::GetItemText(int32_t index) const
	{
		CheckItem(index);
		return items[std::size_t(index)].text;
	}

	void Widget::SetItemExtra(int32_t index, std::shared_ptr<Object> itemextra)
	{
		CheckItem(index);
		items[std::size_t(index)].extra = std::move(itemextra);
	}

	std::shared_ptr<Object> Widget::GetItemExtra(int32_t index) const
	{
		CheckItem(index);
		return items[std::size_t(index)].extra;
	}

	void Widget::SetItemIcon(int32_t index, std::shared_ptr<Icon> itemicon, float scale)
	{
		CheckItem(index);
		items[std::size_t(index)].icon = std::move(itemicon);
		items[std::size_t(index)].iconscale = scale;
		UpdateItems();
	}

	void Widget::SetItemPixmap(int32_t index, std::shared_ptr<Pixmap> itempixmap)
	{
		CheckItem(index);
		items[std::size_t(index)].pixmap = std::move(itempixmap);
		UpdateItems();
	}

	void Widget::SetFilter(const WString& filter)
	{
		if (filter == filtertext) return;
		filtertext = filter;
		// The list is rebuilt from all items rather than narrowed, so a shorter filter brings
		// entries back. A match may sit anywhere in the text: "an" keeps "Banana" and drops
		// "Cherry".
		filtereditems.clear();
		for (const WidgetItem& item : items)
		{
			if (item.text.find(filtertext) != std::u16string::npos) filtereditems.push_back(item);
		}
		Redraw();
	}

	// Runs after an item's text, icon or pixmap has been set; ModifyItemText skips it and redraws
	// directly.
	void Widget::UpdateItems()
	{
		Redraw();
	}

	// Values

	void Widget::SetRange(double minimum, double maximum)
	{
		if (range.x == minimum && range.y == maximum) return;
		range = dVec2(minimum, maximum);
		// Fits the present value into the new range: a value of 80 becomes 50 when the range
		// changes to 0 to 50. The range must be stored first, since SetValue clamps against it.
		SetValue(value);
		Redraw();
	}

	void Widget::SetValue(double newvalue)
	{
		// The upper limit is applied last and so wins if the limits are reversed: in a range of 10
		// to 5 every ordinary number ends as 5.
		newvalue = std::max(newvalue, range.x);
		newvalue = std::min(newvalue, range.y);
		if (newvalue == value) return;
		value = newvalue;
		Redraw();
	}

	double Widget::GetValue() const
	{
		return value;
	}

	dVec2 Widget::GetRange() const
	{
		return range;
	}

	// Stored as given; unlike a value, progress is not clamped to the range.
	void Widget::SetProgress(double newprogress)
	{
		if (newprogress == progress) return;
		progress = newprogress;
		Redraw();
	}

	double Widget::GetProgress() const
	{
		return progress;
	}

	// Input

	void Widget::EmitWidgetEvent(int32_t id, int32_t data, int32_t x, int32_t y)
	{
		EmitEvent(id, SharedFromThis(), data, x, y);
	}

	void Widget::MouseMove(int32_t x, int32_t y)
	{
		std::shared_ptr<Interface> owner = ui.lock();
		// x and y are relative to the widget, as the test against 0 and size shows. Cursor 1 means
		// the widget asks for no cursor of its own, and while mouse button 1 is held the cursor is
		// left alone. The event goes out in every case.
		if (owner && cursor != 1 && x >= 0 && y >= 0 && x < size.x && y < size.y)
		{
			std::shared_ptr<Window> window = owner->GetWindow();
			if (window && !window->mousedown[1]) window->SetCursor(cursor);
		}
		EmitWidgetEvent(EVENT_MOUSEMOVE, 0, x, y);
	}

	void Widget::MouseEnter(int32_t x, int32_t y)
	{
		std::shared_ptr<Interface> owner = ui.lock();
		if (owner && cursor != 1) owner->SetCursor(cursor);
		EmitWidgetEvent(EVENT_MOUSEENTER, 0, x, y);
	}

	void Widget::MouseLeave(int32_t x, int32_t y)
	{
		std::shared_ptr<Interface> owner = ui.lock();
		// Goes back to cursor 1 only when this widget has a cursor of its own, matching the test
		// in MouseEnter.
		if (owner && cursor != 1) owner->SetCursor(1);
		EmitWidgetEvent(EVENT_MOUSELEAVE, 0, x, y);
	}

	void Widget::MouseDown(int32_t button, int32_t x, int32_t y)
	{
		EmitWidgetEvent(EVENT_MOUSEDOWN, button, x, y);
	}

	void Widget::MouseUp(int32_t button, int32_t x, int32_t y)
	{
		EmitWidgetEvent(EVENT_MOUSEUP, button, x, y);
	}

	void Widget::DoubleClick(int32_t button, int32_t x, int32_t y)
	{
		EmitWidgetEvent(EVENT_DOUBLECLICK, button, x, y);
	}

	void Widget::TripleClick(int32_t button, int32_t x, int32_t y)
	{
		EmitWidgetEvent(EVENT_TRIPLECLICK, button, x, y);
	}

	void Widget::MouseWheel(int32_t delta, int32_t x, int32_t y)
	{
		EmitWidgetEvent(EVENT_MOUSEWHEEL, delta, x, y);
	}

	// Key events have no pointer place, so x and y are 0, and data carries the key or, in KeyChar,
	// the character.
	void Widget::KeyDown(int32_t key)
	{
		EmitWidgetEvent(EVENT_KEYDOWN, key, 0, 0);
	}

	void Widget::KeyUp(int32_t key)
	{
		EmitWidgetEvent(EVENT_KEYUP, key, 0, 0);
	}

	void Widget::KeyChar(int32_t character)
	{
		EmitWidgetEvent(EVENT_KEYCHAR, character, 0, 0);
	}
}
