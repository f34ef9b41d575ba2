/*
 * Shows a tree of nodes as a flat list of rows, with scrolling, selection, a text filter and
 * dragging. RebuildBlocks lets BuildRows walk the tree, number the rows and make blocks for those
 * in view, then settles the scroll bars and shifts the blocks by the scroll offset. Changes set
 * the dirty flag, and Draw and the handlers that need current rows rebuild when they find it set.
 * Selection is kept twice, as a flag on the node and as a list of weak pointers, and the two must
 * change together. Dragging picks a source on press, a target on movement and reports the drop on
 * release.
 */
#include "TreeView.h"
#include "WidgetColorSlots.h"

#include <algorithm>
#include <cmath>

#include "../Core/Timer.h"
#include "../Files/Print.h"
#include "../Math/MathFunctions.h"
#include "../Pixmap/Icon.h"
#include "../Pixmap/Pixmap.h"
#include "../Window/Event.h"
#include "../Window/KeyCodes.h"
#include "../Window/TextAlignment.h"
#include "GUIMessages.h"
#include "Interface.h"
#include "Slider.h"
#include "TreeViewNode.h"

namespace Orvex
{
	namespace
	{
		using namespace WidgetColorSlots;

		// Height of the strips along a row's top and bottom edge in which a drag inserts between
		// rows instead of dropping onto the row.
		constexpr int32_t INSERTZONE = 6;
		constexpr int32_t AUTOSCROLLPERIOD = 100;

		constexpr int32_t CURSOR_ARROW = 1;
		constexpr int32_t CURSOR_MOVE = 10;
		constexpr int32_t CURSOR_NODROP = 12;

		// Rounds down for negative values too: -1 over 20 gives -1, where integer division would
		// give row 0 for a pointer above the first row.
		int32_t FloorDivide(int32_t a, int32_t b)
		{
			return int32_t(std::floor(double(a) / double(b)));
		}
	}

	TreeView::TreeView() : scrollbarthickness(SCROLLBAR_THICKNESS)
	{
		classname = "TreeView";
		root = std::make_shared<TreeViewNode>();
		// BuildRows stops at a collapsed node, so a collapsed root would show an empty tree. The
		// root itself gets no row.
		root->expanded = true;
		blocks.resize(FIXEDBLOCKS);
	}

	TreeView::~TreeView() = default;

	float TreeView::Scale() const
	{
		std::shared_ptr<Interface> owner = ui.lock();
		return owner ? owner->scale : 1.0f;
	}

	float TreeView::Thickness() const
	{
		return float(scrollbarthickness) * Scale();
	}

	// A row's group is, in order, highlight, label, expander and image, and with check boxes also
	// box, mark and outline. BuildRows, MouseDown and DoubleClick rely on these places.
	int32_t TreeView::BlocksPerRow() const
	{
		return (style & TREEVIEW_CHECKBOX) != 0 ? 7 : 4;
	}

	// A text height of 12 gives rows of 21. The lower limit of 1 matters because the row height is
	// used as a divisor.
	int32_t TreeView::GetRowHeight()
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const int32_t text = owner ? owner->GetTextHeight(font, fontscale, bold ? 1 : 0) : 12;
		return std::max(1, int32_t(float(text) * 1.75f));
	}

	// Null for a row out of range and for a node that has gone since the rows were built.
	std::shared_ptr<TreeViewNode> TreeView::GetRowNode(int32_t row) const
	{
		if (row < 0 || row >= int32_t(rows.size())) return nullptr;
		return rows[std::size_t(row)].lock();
	}

	// Takes y within the widget and adds the scroll offset. With rows of 21, y = 30 and an offset
	// of 42, (30 + 42 - 2) / 21 rounds down to row 3. The answer is as current as the last
	// rebuild.
	std::shared_ptr<TreeViewNode> TreeView::NodeUnder(int32_t y) const
	{
		const int32_t rh = const_cast<TreeView*>(this)->GetRowHeight();
		const int32_t row = FloorDivide(y + scrolloffset.y - 2, rh);
		return row < rowcount ? GetRowNode(row) : nullptr;
	}

	// Here y is measured from the top of the content, with scrolling already included, as in the
	// positions that MouseDown and DoubleClick emit.
	std::shared_ptr<TreeViewNode> TreeView::GetNodeAt(int32_t x, int32_t y)
	{
		const int32_t row = FloorDivide(y - 2, GetRowHeight());
		return row < rowcount ? GetRowNode(row) : nullptr;
	}

	std::shared_ptr<TreeViewNode> TreeView::GetDragSource() const
	{
		return dragsource.lock();
	}

	std::shared_ptr<TreeViewNode> TreeView::GetDropTarget() const
	{
		return droptarget.lock();
	}

	void TreeView::Emit(int32_t id, int32_t data, int32_t x, int32_t y, const std::shared_ptr<TreeViewNode>& node)
	{
		EmitEvent(id, SharedFromThis(), data, x, y, 0, 0, node);
	}

	void TreeView::UpdateScale()
	{
		dirty = true;
		Widget::UpdateScale();
		// The root is not set up as a kid of this widget, so it has to be told separately.
		root->UpdateScale();
	}

	void TreeView::UpdateLayout()
	{
		dirty = true;
		Widget::UpdateLayout();
		UpdateScrollbars();
	}

	void TreeView::RefreshColors()
	{
		// The blocks hold copies of the colours and must be built again to show new ones.
		dirty = true;
		ApplySchemeColors(-1);
	}

	void TreeView::SetFilter(const WString& filter)
	{
		if (filter == filtertext) return;
		// A new filter changes which rows exist, so a drag in progress cannot keep its source or
		// target.
		dragsource.reset();
		droptarget.reset();
		insertionindex = 0;
		dirty = true;
		Widget::SetFilter(filter);
	}

	// Rows and blocks

	void TreeView::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		const float t = Thickness();
		// A hidden bar is kept along the edge so that it follows changes of size; shown bars get
		// their shape from UpdateScrollbars.
		if (horizontalbar && horizontalbar->GetHidden(false)) horizontalbar->SetShape(1, int32_t(float(size.y) - t - 1.0f), size.x - 2, int32_t(t));
		if (verticalbar && verticalbar->GetHidden(false)) verticalbar->SetShape(int32_t(float(size.x) - t - 1.0f), 1, int32_t(t), size.y - 2);
		if (dirty || blocks.size() < std::size_t(FIXEDBLOCKS + 1))
		{
			RebuildBlocks();
			dirty = false;
		}
		// The border is the last block. The reference must be taken after the rebuild above, which
		// resizes the vector.
		WidgetBlock& border = blocks.back();
		blocks[0].size = size;
		blocks[1].size = size;
		border.size = size;
		blocks[0].hidden = false;
		// Background and border end where a shown bar begins, so they do not run beneath it.
		if (verticalbar && !verticalbar->GetHidden(false)) border.size.x = verticalbar->GetPosition().x;
		if (horizontalbar && !horizontalbar->GetHidden(false)) border.size.y = horizontalbar->GetPosition().y;
		blocks[0].size = border.size;
		blocks[3].color = colors[blocks[4].hidden ? HIGHLIGHT : SELECTION];
	}

	// Builds the list anew: the fixed blocks (background, border pattern, single selection
	// highlight, drop highlight, insertion marker), the groups of the rows in view, the corner
	// between two bars and last the border. It does not clear the dirty flag; callers do that.
	void TreeView::RebuildBlocks()
	{
		const int32_t rh = GetRowHeight();
		// Blocks 3 and 4 belong to a drag in progress and must survive a rebuild. The marker's
		// visibility is saved here, and block 3 keeps its position, size and visibility because it
		// is not reset below.
		const bool shown4 = blocks.size() > 4 && !blocks[4].hidden;
		blocks.resize(FIXEDBLOCKS);
		const float radius = float(GetCornerRadius());
		blocks[0] = WidgetBlock();
		blocks[0].color = colors[SUNKEN];
		blocks[0].size = size;
		blocks[0].radius = radius;
		blocks[0].hidden = false;
		blocks[1] = WidgetBlock();
		blocks[1].color = colors[BORDER];
		blocks[1].size = size;
		blocks[1].radius = radius;
		blocks[1].wireframe = true;
		std::shared_ptr<TreeViewNode> selected = GetSelectedNode();
		blocks[2] = WidgetBlock();
		blocks[2].position = iVec2(1, 0);
		blocks[2].size = iVec2(size.x - 2, rh);
		blocks[2].color = selected ? selected->GetColor(SELECTION) : colors[SELECTION];
		blocks[3].istext = false;
		blocks[3].pixmap.reset();
		blocks[3].wireframe = false;
		blocks[4] = WidgetBlock();
		blocks[4].size = iVec2(6, 6);
		blocks[4].radius = 3;
		blocks[4].wireframe = true;
		blocks[4].color = colors[SELECTION];
		blocks[4].hidden = !shown4;
		blocks[3].color = colors[shown4 ? SELECTION : HIGHLIGHT];

		rows.clear();
		contentwidth = 0;
		// BuildRows also gathers contentwidth. Both results are needed before UpdateScrollbars can
		// decide which bars to show.
		rowcount = BuildRows(root, 0, 0);
		UpdateScrollbars();

		const bool hbar = horizontalbar && !horizontalbar->GetHidden(false);
		const bool vbar = verticalbar && !verticalbar->GetHidden(false);
		if (hbar || vbar)
		{
			for (std::size_t i = 2; i < blocks.size(); ++i)
			{
				// MouseMove already places the drop highlight and marker relative to the view, so
				// shifting them here would count the scrolling twice.
				if (i == 3 || i == 4) continue;
				WidgetBlock& block = blocks[i];
				block.position -= scrolloffset;
				// Row highlights keep reaching the right edge.
				if (!block.pixmap) block.size.x += scrolloffset.x;
			}
		}
		if (hbar && vbar)
		{
			// Fills the square at the lower right that neither bar covers.
			const int32_t t = int32_t(Thickness());
			WidgetBlock corner;
			corner.position = iVec2(size.x - t, size.y - t);
			corner.size = iVec2(t, t);
			corner.color = colors[BACKGROUND];
			corner.hidden = false;
			blocks.push_back(corner);
		}
		// Added last so that it lies over the rows, and because Draw looks for it at the end.
		// Block 1 serves as its pattern.
		WidgetBlock border = blocks[1];
		border.hidden = false;
		blocks.push_back(border);
	}

	// Lists the kids of a node, depth first, and returns the next free row number, which the
	// caller carries on from. A collapsed node contributes nothing unless a filter is set; then
	// the whole tree is searched.
	int32_t TreeView::BuildRows(std::shared_ptr<TreeViewNode> node, int32_t row, int32_t depth)
	{
		if (!node) return row;
		const bool filtering = Filtering();
		if (!filtering && !node->expanded) return row;
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = Scale();
		const int32_t rh = GetRowHeight();
		const int32_t bpr = BlocksPerRow();
		const bool multi = (style & TREEVIEW_MULTISELECT) != 0;
		const bool checkboxes = (style & TREEVIEW_CHECKBOX) != 0;
		const WString filter = filtertext.Lower();
		// A copy: nothing below changes the kids, but the list must not move under the walk.
		const std::vector<std::shared_ptr<Widget>> kids = node->kids;
		for (const auto& widget : kids)
		{
			auto kid = std::dynamic_pointer_cast<TreeViewNode>(widget);
			if (!kid) continue;
			// The match ignores case and may lie anywhere in the text. A node that does not match
			// gets no row, but its kids are still searched below.
			const bool listed = !filtering || kid->text.Lower().Find(filter) >= 0;
			if (listed)
			{
				kid->depth = depth;
				kid->row = row;
				rows.push_back(kid);
				// Rows wholly above or below the view get no blocks, only a cached width: a tree
				// scrolled far down would otherwise make and draw blocks for every row above.
				if (rh * row > scrolloffset.y + size.y || rh * (row + 1) < scrolloffset.y)
				{
					// With rows of 20, an offset of 100 and a height of 60, rows 4 to 8 get
					// blocks. The others are marked -1, which the mouse handlers check before they
					// use the expander's block.
					kid->firstblock = -1;
					// Zero stands for a width not yet measured, so later rebuilds can skip the
					// measuring.
					if (kid->textwidth == 0 && owner) kid->textwidth = owner->GetTextWidth(font, fontscale, kid->text, bold ? 1 : 0);
					// Rows out of view still count here, or the horizontal bar's range would
					// change while scrolling vertically.
					contentwidth = std::max(contentwidth, rh * depth + rh + 4 + kid->textwidth);
				}
				else
				{
					// The groups of the shown rows follow the fixed blocks in row order.
					kid->firstblock = int32_t(blocks.size());
					const std::size_t first = std::size_t(kid->firstblock);
					// Growing the vector may move its blocks, so the references to them are taken
					// after this line.
					if (blocks.size() < first + std::size_t(bpr)) blocks.resize(first + std::size_t(bpr));
					for (std::size_t i = first; i < first + std::size_t(bpr); ++i) blocks[i] = WidgetBlock();
					const int32_t top = rh * row;
					const Vec4 textcolor = kid->colors[kid->selected ? SELECTEDTEXT : FOREGROUND];

					if (kid->selected && multi)
					{
						// Several rows may be selected at once, so each gets its own copy of the
						// highlight; block 2 itself stays a pattern.
						blocks[first] = blocks[2];
						blocks[first].position.y = top;
						blocks[first].hidden = false;
					}
					else if (kid->selected)
					{
						// With single selection the one fixed highlight is moved to the row.
						blocks[2].position.y = top;
						blocks[2].hidden = false;
					}

					WidgetBlock& label = blocks[first + 1];
					const int32_t textwidth = owner ? owner->GetTextWidth(font, fontscale, kid->text, bold ? 1 : 0) : 0;
					// At depth 1, scale 1 and rows of 20 the label starts at 12 + 14 + 10 = 36.
					// Under a filter the rows form a flat list, so the depth is not used and
					// labels start at 2.
					label.position = iVec2(filtering ? 2 : Round((12.0f * float(depth) + 14.0f) * s) + rh / 2, top);
					label.size = iVec2(textwidth, rh);
					label.SetText(kid->text);
					label.alignment = TEXT_MIDDLE;
					label.color = textcolor;
					label.hidden = false;
					contentwidth = std::max(contentwidth, label.position.x + textwidth);

					if (!kid->kids.empty() && !filtering)
					{
						WidgetBlock& expander = blocks[first + 2];
						// The icon goes in first, because the centring on the next line reads the
						// size it gives the block.
						expander.SetIcon(owner, owner ? (kid->expanded ? owner->expandedicon : owner->collapsedicon) : nullptr, 0.5f, textcolor);
						expander.position = iVec2(Round((12.0f * float(depth) + 2.0f) * s) + (rh - expander.size.x) / 2, top + (rh - expander.size.y) / 2);
						expander.hidden = false;
					}

					WidgetBlock& image = blocks[first + 3];
					// An icon takes precedence over a pixmap when a node has both.
					if (kid->icon)
						image.SetIcon(owner, kid->icon, kid->iconscale, Vec4(1, 1, 1, 1));
					else if (kid->pixmap)
						image.SetPixmap(kid->pixmap, Vec4(1, 1, 1, 1));
					if (kid->icon || kid->pixmap)
					{
						if (image.pixmap) image.size = image.pixmap->size;
						image.position = iVec2(Round((12.0f * float(depth) + 22.0f) * s) + (rh - image.size.x) / 2, top + (rh - image.size.y) / 2);
						image.hidden = false;
						// The label makes room for the image. With check boxes, image and label
						// both move a further 20 scaled units to the right.
						label.position.x += Round(4.0f * s) + image.size.x;
						if (checkboxes) image.position.x += Round(20.0f * s);
					}

					if (checkboxes)
					{
						const int32_t b = Round(16.0f * s);
						const iVec2 corner(Round((12.0f * float(depth) + 22.0f) * s) + (rh - b) / 2, top + (rh - b) / 2);
						WidgetBlock& box = blocks[first + 4];
						box.position = corner;
						box.size = iVec2(b, b);
						box.color = colors[SUNKEN];
						box.hidden = false;
						WidgetBlock& mark = blocks[first + 5];
						// State 0 shows an empty box, 1 the mark in the selected text colour, and
						// -1 the mark at half opacity.
						if (kid->state != 0)
						{
							Vec4 markcolor = kid->colors[kid->state == 1 ? SELECTEDTEXT : FOREGROUND];
							if (kid->state == -1) markcolor.w *= 0.5f;
							mark.SetIcon(owner, owner ? owner->checkicon : nullptr, 1.0f, markcolor);
							mark.position = iVec2(Round((12.0f * float(depth) + 24.0f) * s) + (rh - mark.size.x) / 2, Round(2.0f * s) + top + (rh - mark.size.y) / 2);
							mark.hidden = false;
						}
						WidgetBlock& outline = blocks[first + 6];
						outline.position = corner;
						outline.size = iVec2(b, b);
						outline.wireframe = true;
						outline.color = colors[kid->state == 1 ? SELECTEDTEXT : FOREGROUND];
						outline.hidden = false;
						label.position.x += Round(20.0f * s);
					}
				}
				++row;
			}
			// The kids follow directly below their parent, and their count moves the next sibling
			// down.
			row = BuildRows(kid, row, depth + 1);
		}
		return row;
	}

	// Decides which bars are shown, sets their ranges and shapes, and keeps the scroll offset in
	// line with them. It sets dirty when a bar appears or goes, since that changes the area left
	// for rows.
	void TreeView::UpdateScrollbars()
	{
		if (!horizontalbar || !verticalbar) return;
		const float t = Thickness();
		const int32_t w = size.x;
		const int32_t h = size.y;
		const int32_t rh = GetRowHeight();
		const int32_t cw = contentwidth;
		const int32_t ch = rh * rowcount;
		const int32_t v = int32_t(horizontalbar->GetValue());
		bool horizontal = cw > w;
		int32_t availableheight = h;
		int32_t availablewidth = w;
		if (horizontal)
		{
			if (horizontalbar->GetHidden(false))
			{
				horizontalbar->SetValue(0);
				dirty = true;
			}
			availableheight = int32_t(float(h) - t);
		}
		else
		{
			if (!horizontalbar->GetHidden(false)) dirty = true;
			horizontalbar->Hide();
			scrolloffset.x = 0;
		}
		// A shown horizontal bar takes height away, which can make the vertical bar necessary.
		const bool vertical = ch > availableheight;
		if (vertical)
		{
			if (verticalbar->GetHidden(false))
			{
				verticalbar->SetValue(0);
				dirty = true;
			}
			availablewidth = int32_t(float(w) - t);
			// The vertical bar in turn takes width. With a view of 100 by 100, bars of 10 and
			// content of 95 by 120, the width fits at first, but the vertical bar leaves 90 and so
			// both bars show.
			if (cw > availablewidth)
			{
				horizontal = true;
				horizontalbar->SetValue(v);
				if (horizontalbar->GetHidden(false))
				{
					horizontalbar->SetValue(0);
					dirty = true;
				}
			}
		}
		else
		{
			if (!verticalbar->GetHidden(false)) dirty = true;
			verticalbar->Hide();
			scrolloffset.y = 0;
		}
		if (horizontal)
		{
			horizontalbar->SetRange(availablewidth, cw);
			if (vertical)
				horizontalbar->SetShape(0, int32_t(float(h) - t), int32_t(float(w + 1) - t), int32_t(t));
			else
			{
				horizontalbar->SetShape(0, int32_t(float(h) - t), w + 1, int32_t(t));
				scrolloffset.y = 0;
			}
			horizontalbar->Show();
			// A shorter content may have pulled the bar back: the rows follow it.
			scrolloffset.x = int32_t(horizontalbar->GetValue());
		}
		if (vertical)
		{
			verticalbar->SetRange(availableheight, ch);
			if (horizontal)
				verticalbar->SetShape(int32_t(float(w) - t), 0, int32_t(t), int32_t(float(h + 1) - t));
			else
			{
				verticalbar->SetShape(int32_t(float(w) - t), 0, int32_t(t), h + 1);
				scrolloffset.x = 0;
			}
			verticalbar->Show();
			// Content that became shorter, for instance after a collapse, pulls the offset back:
			// with 100 visible of 300 it can be at most 200.
			scrolloffset.y = std::min(scrolloffset.y, std::max(0, int32_t(verticalbar->GetRange().y - verticalbar->GetRange().x)));
		}
	}

	// Takes over a bar's new value as scroll offset. The tree is found through the bar's parent,
	// so the listener needs no extra object.
	bool TreeView::ScrollbarAction(const Event& event, std::shared_ptr<Object> extra)
	{
		auto bar = std::dynamic_pointer_cast<Slider>(event.source);
		auto tree = bar ? std::dynamic_pointer_cast<TreeView>(bar->GetParent()) : nullptr;
		if (!tree) return true;
		if (bar == tree->horizontalbar)
			tree->scrolloffset.x = std::max(0, event.data);
		else if (bar == tree->verticalbar)
			tree->scrolloffset.y = std::max(0, event.data);
		else
			return true;
		tree->dirty = true;
		tree->Redraw();
		return true;
	}

	void TreeView::MouseWheel(int32_t delta, int32_t x, int32_t y)
	{
		if (verticalbar && !verticalbar->GetHidden(true))
			verticalbar->MouseWheel(delta, x, y);
		else if (horizontalbar && !horizontalbar->GetHidden(true))
			horizontalbar->MouseWheel(delta, x, y);
		// The rows have moved beneath a still pointer, so a drag must find its target again.
		MouseMove(x, y);
	}

	// Scrolls vertically by as little as brings the node's row into view; a row already in view
	// changes nothing.
	void TreeView::EnsureVisible(const std::shared_ptr<TreeViewNode>& node)
	{
		if (!node) return;
		// Row -1 means the node has no row yet. One rebuild may give it one; if not, it is not
		// listed at present and there is nothing to scroll to.
		if (node->row == -1)
		{
			RebuildBlocks();
			dirty = false;
			if (node->row == -1) return;
		}
		const int32_t rh = GetRowHeight();
		const int32_t available = horizontalbar && !horizontalbar->GetHidden(false) ? int32_t(float(size.y) - Thickness()) : size.y;
		int32_t offset = scrolloffset.y;
		// With rows of 20, row 9, 100 available and offset 0, the bottom edge at 201 exceeds 100,
		// so the offset becomes 200 - 100 + 1 = 101.
		if (rh * (node->row + 1) - offset + 1 > available)
			offset = rh * (node->row + 1) - available + 1;
		else if (rh * node->row < offset)
			offset = rh * node->row + 1;
		offset = std::max(offset, 0);
		if (offset == scrolloffset.y) return;
		scrolloffset.y = offset;
		if (verticalbar) verticalbar->SetValue(offset);
		dirty = true;
	}

	// Selection

	std::shared_ptr<TreeViewNode> TreeView::GetSelectedNode() const
	{
		// The first entry whose node still exists. Entries of nodes that have gone are passed over
		// here, not removed.
		for (const auto& entry : selection)
		{
			if (auto node = entry.lock()) return node;
		}
		return nullptr;
	}

	std::vector<std::shared_ptr<TreeViewNode>> TreeView::GetSelectedNodes() const
	{
		std::vector<std::shared_ptr<TreeViewNode>> nodes;
		for (const auto& entry : selection)
		{
			if (auto node = entry.lock()) nodes.push_back(node);
		}
		return nodes;
	}

	// Resets the flags alone; the caller must also clear the list, as SelectNode and MoveSelection
	// do.
	void TreeView::ClearSelectionFlags()
	{
		for (const auto& entry : selection)
		{
			if (auto node = entry.lock()) node->selected = false;
		}
	}

	// Changes the selection from code and emits no event, unlike AddToSelection. A null widget
	// clears the whole selection, whatever the second argument says.
	void TreeView::SelectNode(std::shared_ptr<Widget> widget, bool select)
	{
		if (!widget)
		{
			ClearSelectionFlags();
			selection.clear();
			dirty = true;
			Redraw();
			return;
		}
		auto node = std::dynamic_pointer_cast<TreeViewNode>(widget);
		if (!node) return;
		// A node of another tree would end up in this tree's list with a row number that means
		// nothing here.
		if (node->treeview.lock().get() != this) RuntimeError(WString(GUIMessages::NodeNotInTree));
		if (node->selected == select) return;
		if (!select)
		{
			node->selected = false;
			std::erase_if(selection, [&](const std::weak_ptr<TreeViewNode>& entry) { return entry.lock() == node; });
		}
		else
		{
			if ((style & TREEVIEW_MULTISELECT) == 0)
			{
				ClearSelectionFlags();
				// Without multiple selection the new node replaces the old one.
				selection.clear();
			}
			node->selected = true;
			EnsureVisible(node);
			selection.push_back(node);
		}
		dirty = true;
		Redraw();
	}

	void TreeView::AddToSelection(const std::shared_ptr<TreeViewNode>& node, int32_t x, int32_t y)
	{
		node->selected = true;
		selection.push_back(node);
		EnsureVisible(node);
		dirty = true;
		Redraw();
		Emit(EVENT_WIDGETSELECT, 1, x, y, node);
	}

	// Handles a press in this order: the expander, then the start of a drag, then the selection.
	// Events carry the position with scrolling included.
	void TreeView::MouseDown(int32_t button, int32_t x, int32_t y)
	{
		if (button != 1) return;
		// The row list and the expander's block are used below, so they must match the present
		// tree.
		if (dirty)
		{
			RebuildBlocks();
			dirty = false;
		}
		std::shared_ptr<TreeViewNode> node = NodeUnder(y);
		if (!node) return;
		// Listeners run while events are emitted and may let go of the tree; this holds it until
		// the method ends.
		std::shared_ptr<Object> keep = SharedFromThis();
		// The previously pressed node is the start of a shift range, so it is read before the new
		// one replaces it. A node that is no longer revealed has no usable row and is dropped.
		std::shared_ptr<TreeViewNode> previous = anchor.lock();
		if (previous && !previous->GetRevealed()) previous.reset();
		anchor = node;
		const int32_t contenty = y + scrolloffset.y;

		const std::size_t expanderblock = std::size_t(node->firstblock + 2);
		if (!node->kids.empty() && !Filtering() && node->firstblock >= 0 && expanderblock < blocks.size() && !blocks[expanderblock].hidden)
		{
			const WidgetBlock& expander = blocks[expanderblock];
			const int32_t e = Round(3.0f * Scale());
			// The clickable area is larger than the icon: at scale 1 an expander at 10 with size 8
			// reacts from 7 up to but not including 24.
			if (x >= expander.position.x - e && y >= expander.position.y - e && x < expander.position.x + expander.size.x + 2 * e && y < expander.position.y + expander.size.y + 2 * e)
			{
				node->Toggle();
				Emit(node->GetCollapsed() ? EVENT_WIDGETCLOSE : EVENT_WIDGETOPEN, 0, 0, 0, node);
				if (node->selected) EnsureVisible(node);
				dirty = true;
				Redraw();
				// A press on the expander neither selects the node nor starts a drag.
				return;
			}
		}

		if ((style & TREEVIEW_DRAGANDDROP) != 0)
		{
			if (node->draggable)
				dragsource = node;
			else
				dragsource.reset();
		}

		const bool multi = (style & TREEVIEW_MULTISELECT) != 0;
		// A node that is not yet selected is added in one of three ways: replacing the old one, as
		// the end of a shift range, or to the present set.
		if (!node->selected)
		{
			if (!multi)
			{
				if (std::shared_ptr<TreeViewNode> old = GetSelectedNode())
				{
					old->selected = false;
					// Data 0 reports the node that loses the selection, before data 1 reports its
					// successor.
					Emit(EVENT_WIDGETSELECT, 0, x, contenty, old);
				}
				selection.clear();
				AddToSelection(node, x, contenty);
			}
			else if (shiftheld && previous)
			{
				std::vector<std::shared_ptr<TreeViewNode>> added;
				// The new row may lie above or below the starting one, so the range is put in
				// order first.
				const int32_t from = std::min(previous->row, node->row);
				const int32_t to = std::max(previous->row, node->row);
				for (int32_t r = std::max(from, 0); r <= to; ++r)
				{
					std::shared_ptr<TreeViewNode> at = GetRowNode(r);
					if (!at || at->selected) continue;
					SelectNode(at, true);
					added.push_back(at);
				}
				dirty = true;
				Redraw();
				// Sent once the whole range is selected, so a listener that asks for the selected
				// nodes sees all of them.
				for (const auto& at : added) Emit(EVENT_WIDGETSELECT, 1, x, contenty, at);
			}
			else
			{
				if (!controlheld && !shiftheld) SelectNode(nullptr, true);
				AddToSelection(node, x, contenty);
			}
			return;
		}
		if (!multi) return;
		if (controlheld)
		{
			SelectNode(node, false);
			return;
		}
		LockRedraw();
		// Clearing first matters: SelectNode returns early for a node that is already selected.
		// The lock joins the steps into one redraw.
		SelectNode(nullptr, true);
		EnsureVisible(node);
		SelectNode(node, true);
		UnlockRedraw();
	}

	// Emits the action for a node unless the pointer is on its expander, where the presses have
	// already toggled it.
	void TreeView::DoubleClick(int32_t button, int32_t x, int32_t y)
	{
		std::shared_ptr<TreeViewNode> node = NodeUnder(y);
		if (!node) return;
		bool outside = true;
		const std::size_t expanderblock = std::size_t(node->firstblock + 2);
		if (node->firstblock >= 0 && expanderblock < blocks.size())
		{
			const WidgetBlock& expander = blocks[expanderblock];
			outside = expander.hidden || x < expander.position.x || y < expander.position.y || x >= expander.position.x + expander.size.x || y >= expander.position.y + expander.size.y;
		}
		if (Filtering() || node->kids.empty() || outside) Emit(EVENT_WIDGETACTION, 0, x + scrolloffset.x, y + scrolloffset.y, node);
	}

	// Replaces the selection with the next listed node in the direction of step, which is -1 or 1
	// here. Rows whose nodes have gone are skipped, and at either end of the list nothing changes.
	void TreeView::MoveSelection(int32_t step)
	{
		if (dirty)
		{
			RebuildBlocks();
			dirty = false;
		}
		std::shared_ptr<TreeViewNode> reference = GetSelectedNode();
		if (!reference) return;
		int32_t at = -1;
		for (int32_t r = 0; r < int32_t(rows.size()); ++r)
		{
			if (rows[std::size_t(r)].lock() == reference) at = r;
		}
		if (at < 0) return;
		std::shared_ptr<TreeViewNode> next;
		for (int32_t r = at + step; r >= 0 && r < int32_t(rows.size()) && !next; r += step) next = rows[std::size_t(r)].lock();
		if (!next) return;
		ClearSelectionFlags();
		selection.clear();
		next->selected = true;
		selection.push_back(next);
		dirty = true;
		EnsureVisible(next);
		Redraw();
		Emit(EVENT_WIDGETSELECT, 1, 0, 0, next);
	}

	// Shift and control are remembered here for MouseDown, which receives no key state. Left and
	// right act on a node with kids whose state would change, so no open or close event is sent
	// for nothing.
	void TreeView::KeyDown(int32_t key)
	{
		std::shared_ptr<TreeViewNode> selected = GetSelectedNode();
		switch (key)
		{
		case KEY_SHIFT:
			shiftheld = true;
			return;
		case KEY_CONTROL:
			controlheld = true;
			return;
		case KEY_ESCAPE:
			if (!dragsource.lock()) return;
			dragsource.reset();
			droptarget.reset();
			if (std::shared_ptr<Interface> owner = ui.lock()) owner->SetCursor(CURSOR_ARROW);
			dirty = true;
			Redraw();
			return;
		case KEY_LEFT:
			if (selected && !selected->kids.empty() && selected->expanded)
			{
				selected->Collapse();
				Emit(EVENT_WIDGETCLOSE, 0, 0, 0, selected);
			}
			return;
		case KEY_RIGHT:
			if (selected && !selected->kids.empty() && !selected->expanded)
			{
				selected->Expand();
				Emit(EVENT_WIDGETOPEN, 0, 0, 0, selected);
			}
			return;
		case KEY_UP:
			MoveSelection(-1);
			return;
		case KEY_DOWN:
			MoveSelection(1);
			return;
		default:
			return;
		}
	}

	void TreeView::KeyUp(int32_t key)
	{
		if (key == KEY_SHIFT) shiftheld = false;
		if (key == KEY_CONTROL) controlheld = false;
		Widget::KeyUp(key);
	}

	// Typed characters do nothing here, and the base is not told of them.
	void TreeView::KeyChar(int32_t character)
	{
	}

	void TreeView::MouseEnter(int32_t x, int32_t y)
	{
	}

	void TreeView::GainFocus()
	{
	}

	// True if an action was sent for the selected node; without a selection the key is reported as
	// not used.
	bool TreeView::HandleEnterKey()
	{
		std::shared_ptr<TreeViewNode> selected = GetSelectedNode();
		if (!selected) return false;
		Emit(EVENT_WIDGETACTION, 0, 0, 0, selected);
		return true;
	}

	// Cancels a drag. The highlight and marker are fixed blocks, so hiding them needs no rebuild.
	bool TreeView::HandleEscapeKey()
	{
		if (!dragsource.lock()) return false;
		dragsource.reset();
		blocks[3].hidden = true;
		blocks[4].hidden = true;
		if (std::shared_ptr<Interface> owner = ui.lock()) owner->SetCursor(CURSOR_ARROW);
		Redraw();
		return true;
	}

	// Dragging

	void TreeView::SetDropCallback(DropCallback callback)
	{
		dropcallback = std::move(callback);
	}

	// Decides whether source may be dropped at target: position 0 is onto it, -1 before it and 1
	// after it. The position may be changed to 0, so callers must read it again afterwards.
	bool TreeView::CanDrop(const std::shared_ptr<TreeViewNode>& source, const std::shared_ptr<TreeViewNode>& target, int32_t& position)
	{
		if (dropcallback)
		{
			// The callback is taken out while the method calls itself, so the inner call gives the
			// built-in verdict instead of recursing without end. The callback then receives that
			// verdict and has the last word.
			DropCallback callback = std::move(dropcallback);
			dropcallback = nullptr;
			const bool verdict = CanDrop(source, target, position);
			dropcallback = std::move(callback);
			return dropcallback(source, target, position, verdict);
		}
		auto onto = [&] { return target != source && source->CanMoveTo(target); };
		const bool siblings = source->GetParent() == target->GetParent();
		switch (position)
		{
		case 0:
			return onto();
		case -1:
			// Before the row right below the source: the source would stay where it is.
			if (target->row == source->row + 1 && siblings)
			{
				position = 0;
				return onto();
			}
			if (target == source) return false;
			// Reordering among the same parent's kids needs no check of whether the source may
			// move there.
			if (siblings) return true;
			return source->CanMoveTo(target);
		case 1:
			// The mirror case: after the row right above the source is where the source already
			// is.
			if (source->row == target->row + 1 && siblings)
			{
				position = 0;
				return onto();
			}
			// After an open node lands among its kids: a drop onto it.
			if (!target->kids.empty() && target->expanded)
			{
				position = 0;
				return onto();
			}
			if (siblings) return true;
			return source->CanMoveTo(target);
		default:
			return false;
		}
	}

	// Works out the drop target afresh from the pointer: it clears the earlier highlight, finds
	// the row, asks CanDrop and places the highlight or insertion line. The pointer is stored
	// first, since AutoScrollTick calls this again with it.
	void TreeView::MouseMove(int32_t x, int32_t y)
	{
		pointer = iVec2(x, y);
		if ((style & TREEVIEW_DRAGANDDROP) == 0 || Filtering() || x < 0 || y < 0 || x >= size.x || y >= size.y) return;
		if (dirty)
		{
			RebuildBlocks();
			dirty = false;
		}
		std::shared_ptr<Interface> owner = ui.lock();
		const int32_t rh = GetRowHeight();
		const bool wasshown = !blocks[3].hidden;
		// Converted to a content position so that it can be compared with the new row even after
		// scrolling.
		const int32_t previousrow = blocks[3].position.y + scrolloffset.y;
		blocks[3].hidden = true;
		blocks[4].hidden = true;
		int32_t cursor = CURSOR_ARROW;
		std::shared_ptr<TreeViewNode> source = dragsource.lock();
		insertionindex = 0;
		droptarget.reset();
		autoscrolldirection = 0;
		bool due = false;
		if (source)
		{
			const int32_t zone = Round(float(rh) * Scale());
			// Scrolling starts when the pointer is within about one row of the top or bottom edge
			// and there is more to see that way.
			if (y < zone && scrolloffset.y > 0)
				autoscrolldirection = -1;
			else if (size.y - y < zone && scrolloffset.y < rh * rowcount - size.y + 2)
				autoscrolldirection = 1;
			// One timer serves the whole drag; each tick reads the direction set here.
			if (autoscrolldirection != 0 && !autoscrolltimer)
			{
				autoscrolltimer = CreateTimer(AUTOSCROLLPERIOD);
				ListenEvent(EVENT_TIMERTICK, autoscrolltimer, &TreeView::AutoScrollTick, SharedFromThis());
			}
			const int32_t r = FloorDivide(y + scrolloffset.y - 2, rh);
			std::shared_ptr<TreeViewNode> target = r < rowcount ? GetRowNode(r) : nullptr;
			if (target)
			{
				int32_t position = 0;
				if ((style & TREEVIEW_DRAGINSERT) != 0)
				{
					const int32_t content = y + scrolloffset.y;
					const int32_t top = rh * r + 2;
					// With rows of 20 and no scrolling, row 3 has top = 62: y = 65 inserts before
					// it, y = 78 after it, and y = 70 drops onto it.
					if (content - top < INSERTZONE) position = -1;
					if (top + rh - content < INSERTZONE) position = 1;
					if (target == source) position = 0;
				}
				// CanDrop comes first because it may change the position. The source and its
				// parent are accepted too, so that the cursor does not forbid them; MouseUp sends
				// no event for a drop that would change nothing.
				const bool accepted = CanDrop(source, target, position) || target == source || target == source->GetParent();
				if (accepted)
				{
					if (position != 0)
					{
						droptarget = std::dynamic_pointer_cast<TreeViewNode>(target->GetParent());
						// Between rows the target is the common parent. Next to its kid with index
						// 2 the insertion index is 2 before that kid and 3 after it.
						insertionindex = target->GetKidIndex() + (position == 1 ? 1 : 0);
					}
					else
						droptarget = target;
					WidgetBlock& light = blocks[3];
					light.position = iVec2(1, rh * r);
					light.size = iVec2(size.x - 2, rh);
					if (rh * r != previousrow)
					{
						EnsureVisible(target);
						due = true;
					}
					cursor = CURSOR_MOVE;
					light.hidden = target == source;
					if ((style & TREEVIEW_DRAGINSERT) != 0 && position != 0)
					{
						const int32_t linex = 12 * target->depth + rh + 2;
						const int32_t liney = position == -1 ? rh * r - 1 : rh * r + rh - 1;
						light.position = iVec2(linex, liney);
						light.size = iVec2(size.x - linex - 1, 2);
						// The marker, six wide, ends where the line begins and is centred on the
						// line's two pixels.
						blocks[4].position = iVec2(12 * target->depth + rh - 4, liney - 2);
						blocks[4].hidden = false;
					}
				}
				else
					cursor = CURSOR_NODROP;
			}
			// The positions above are measured in the content. They are converted here, after
			// EnsureVisible, which may have changed the offset.
			blocks[3].position.y -= scrolloffset.y;
			blocks[4].position.y -= scrolloffset.y;
		}
		if (owner) owner->SetCursor(cursor);
		blocks[3].color = colors[blocks[4].hidden ? HIGHLIGHT : SELECTION];
		if (wasshown != !blocks[3].hidden || due) Redraw();
	}

	// Scrolls by one row while a drag rests near an edge, then repeats MouseMove with the stored
	// pointer so that the target matches the row now beneath it.
	bool TreeView::AutoScrollTick(const Event& event, std::shared_ptr<Object> extra)
	{
		auto tree = std::dynamic_pointer_cast<TreeView>(extra);
		if (!tree) return false;
		const int32_t rh = tree->GetRowHeight();
		int32_t offset = tree->scrolloffset.y;
		if (tree->autoscrolldirection == 1)
			offset = std::min(offset + rh, rh * tree->rowcount - tree->size.y + 2);
		else if (tree->autoscrolldirection == -1)
			offset = std::max(offset - rh, 0);
		offset = std::max(offset, 0);
		if (offset == tree->scrolloffset.y) return false;
		tree->scrolloffset.y = offset;
		if (tree->verticalbar) tree->verticalbar->SetValue(offset);
		tree->LockRedraw();
		tree->dirty = true;
		// Saved because the flag below is taken away just for the MouseMove call; it must be put
		// back before the next real movement.
		const int32_t kept = tree->style;
		// While scrolling, the row under the pointer is highlighted whole.
		tree->style &= ~TREEVIEW_DRAGINSERT;
		tree->MouseMove(tree->pointer.x, tree->pointer.y);
		tree->style = kept;
		tree->Redraw();
		tree->UnlockRedraw();
		return false;
	}

	void TreeView::StopAutoScroll()
	{
		// An empty timer also lets MouseMove start a new one in a later drag.
		autoscrolltimer.reset();
	}

	void TreeView::MouseUp(int32_t button, int32_t x, int32_t y)
	{
		StopAutoScroll();
		if ((style & TREEVIEW_DRAGANDDROP) != 0)
		{
			if (!Filtering() && x >= 0 && y >= 0 && x < size.x && y < size.y)
			{
				std::shared_ptr<TreeViewNode> source = dragsource.lock();
				std::shared_ptr<TreeViewNode> target = droptarget.lock();
				// The tree does not move the node itself: the event comes from the dragged node
				// and carries the target and insertion index for the listener to act on.
				if (source && target && target != source && (insertionindex != 0 || target != source->GetParent())) EmitEvent(EVENT_WIDGETDROP, source, insertionindex, 0, 0, 0, 0, target);
			}
			if (std::shared_ptr<Interface> owner = ui.lock()) owner->SetCursor(CURSOR_ARROW);
			if (!blocks[3].hidden || !blocks[4].hidden)
			{
				blocks[3].hidden = true;
				blocks[4].hidden = true;
				Redraw();
			}
		}
		// Cleared after the event, and also when nothing was dropped, so the next press starts
		// afresh.
		dragsource.reset();
		droptarget.reset();
		insertionindex = 0;
	}

	// Stops scrolling and hides the highlight but keeps the source, so the drag goes on if the
	// pointer returns. A release outside sends no drop, as MouseUp checks the position.
	void TreeView::MouseLeave(int32_t x, int32_t y)
	{
		if ((style & TREEVIEW_DRAGANDDROP) == 0) return;
		StopAutoScroll();
		if (std::shared_ptr<Interface> owner = ui.lock()) owner->SetCursor(CURSOR_ARROW);
		if (!blocks[3].hidden)
		{
			blocks[3].hidden = true;
			blocks[4].hidden = true;
			Redraw();
		}
	}

	void TreeView::LoseFocus()
	{
		dragsource.reset();
		droptarget.reset();
		insertionindex = 0;
	}

	// Shows a drop target for a drag that did not begin in this tree; null ends it.
	void TreeView::SetDropTarget(std::shared_ptr<TreeViewNode> node)
	{
		if (node == droptarget.lock()) return;
		if (node)
		{
			// A blank node stands in as the source so that MouseMove treats this as a drag. The
			// member owns it, because dragsource alone is weak and would lose it at once.
			outsidesource = std::make_shared<TreeViewNode>();
			dragsource = outsidesource;
			if (node->row == -1) return;
			droptarget = node;
			const int32_t rh = GetRowHeight();
			blocks[3].position = iVec2(1, rh * node->row - scrolloffset.y);
			blocks[3].size = iVec2(size.x - 2, rh);
			blocks[3].hidden = false;
		}
		else
		{
			dragsource.reset();
			blocks[3].hidden = true;
			droptarget.reset();
		}
		Redraw();
	}

	// Builds the tree with both bars hidden until UpdateScrollbars needs them. Null if the base
	// cannot be initialised.
	std::shared_ptr<TreeView> CreateTreeView(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style)
	{
		auto tree = std::make_shared<TreeView>();
		if (!tree->Initialize(WString(), x, y, width, height, parent, style)) return nullptr;
		tree->MarkDirty(false);
		const float t = tree->Thickness();
		tree->horizontalbar = CreateSlider(1, int32_t(float(height) - t - 1.0f), width - 2, int32_t(t), tree, SLIDER_SCROLLBAR);
		tree->verticalbar = CreateSlider(int32_t(float(width) - t - 1.0f), 1, int32_t(t), height - 2, tree, SLIDER_SCROLLBAR | SLIDER_VERTICAL);
		for (const auto& bar : {tree->horizontalbar, tree->verticalbar})
		{
			if (!bar) continue;
			bar->Hide();
			ListenEvent(EVENT_WIDGETACTION, bar, &TreeView::ScrollbarAction);
		}
		if (tree->horizontalbar) tree->horizontalbar->SetLayout(1, 1, 0, 1);
		if (tree->verticalbar) tree->verticalbar->SetLayout(0, 1, 1, 1);
		// The root never passes through Initialize here, so its tree, style, interface and colours
		// are set by hand. SelectNode depends on the tree link to recognise its own nodes.
		tree->root->treeview = tree;
		tree->root->style = style;
		tree->root->ui = tree->GetInterface();
		if (std::shared_ptr<Interface> owner = tree->GetInterface())
		{
			const iVec2 at = tree->GetPosition(true);
			owner->Redraw(at.x, at.y, width, height);
			tree->colors = owner->colors;
			tree->root->colors = owner->colors;
		}
		return tree;
	}
}
