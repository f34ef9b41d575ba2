/*
 * Implements the data side of a tree view's rows: nodes are linked, moved, sorted, expanded and
 * recoloured here, while the owning tree turns them into rows. Changes that can alter the row list
 * end in Rebuild, which flags the tree reached through a weak pointer and asks it to redraw.
 * AddNode hands that pointer, the interface, the style and the colours on from node to node, so a
 * whole branch reports to one tree and shares its sort flag. Moves go through Widget's SetParent,
 * with the tree's own work done around it.
 */
#include "TreeViewNode.h"

#include <algorithm>

#include "../Pixmap/Icon.h"
#include "../Pixmap/Pixmap.h"
#include "Interface.h"
#include "TreeView.h"

namespace Orvex
{
	namespace
	{
		// Code units compared unsigned, a prefix first; case counts.
		bool TextBefore(const std::shared_ptr<Widget>& a, const std::shared_ptr<Widget>& b)
		{
			const WString left = a->GetText();
			const WString right = b->GetText();
			return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(), [](char16_t x, char16_t y) { return uint16_t(x) < uint16_t(y); });
		}
	}

	TreeViewNode::TreeViewNode()
	{
		classname = "TreeViewNode";
	}

	TreeViewNode::~TreeViewNode() = default;

	void TreeViewNode::Rebuild()
	{
		// A node may outlive its tree; every change is then still stored, just not shown.
		std::shared_ptr<TreeView> tree = treeview.lock();
		if (!tree) return;
		// Set before Redraw, which can draw at once on an interface without a window.
		tree->dirty = true;
		tree->Redraw();
	}

	void TreeViewNode::SortKids()
	{
		// Not a stable sort: nodes with equal texts may change places. No slot may be null here,
		// as TextBefore reads both texts.
		std::sort(kids.begin(), kids.end(), TextBefore);
	}

	int32_t TreeViewNode::GetKidIndex() const
	{
		std::shared_ptr<Widget> up = GetParent();
		if (!up) return -1;
		const auto& siblings = up->GetKids();
		for (std::size_t i = 0; i < siblings.size(); ++i)
		{
			if (siblings[i].get() == this) return int32_t(i);
		}
		return -1;
	}

	void TreeViewNode::UpdateScale()
	{
		// The width measured at the old scale no longer holds; SetText drops it for the same
		// reason.
		textwidth = 0;
		Widget::UpdateScale();
	}

	std::shared_ptr<TreeViewNode> TreeViewNode::AddNode(const WString& nodetext, std::shared_ptr<Icon> nodeicon)
	{
		auto node = std::make_shared<TreeViewNode>();
		// Linked by hand instead of through Initialize, so the parent, interface and tree must all
		// be set before the node is listed.
		node->parent = std::static_pointer_cast<Widget>(SharedFromThis());
		node->text = nodetext;
		node->ui = ui;
		node->treeview = treeview;
		node->style = style;
		node->colors = colors;
		if (nodeicon)
		{
			std::shared_ptr<Interface> owner = ui.lock();
			node->icon = nodeicon;
			node->pixmap = nodeicon->Rasterize(owner ? owner->scale : 1.0f);
		}
		kids.push_back(node);
		// Sorting after the append puts the new node in its place; the returned pointer stays
		// valid, its index may not be the last.
		if ((style & TREEVIEW_SORT) != 0) SortKids();
		Rebuild();
		return node;
	}

	void TreeViewNode::SetParent(std::shared_ptr<Widget> newparent)
	{
		std::shared_ptr<Widget> current = GetParent();
		if (newparent == current || newparent.get() == this) return;
		for (std::shared_ptr<Widget> at = newparent; at; at = at->GetParent())
		{
			if (at.get() == this) return;
		}
		Widget::SetParent(newparent);
		auto node = std::dynamic_pointer_cast<TreeViewNode>(newparent);
		// The sort covers the new parent's kids, but the flag is read from the moved node.
		if (node && (style & TREEVIEW_SORT) != 0) node->SortKids();
		Rebuild();
	}

	void TreeViewNode::SetParent(std::shared_ptr<Widget> newparent, int32_t index)
	{
		// Widget's indexed version raises an index error on null, so detaching is handled here.
		// The selection entry goes first, while the node is still linked.
		if (!newparent)
		{
			if (std::shared_ptr<TreeView> tree = treeview.lock())
			{
				std::erase_if(tree->selection, [this](const std::weak_ptr<TreeViewNode>& entry) { return entry.lock().get() == this; });
			}
			SetParent(newparent);
			return;
		}
		// No sort follows, so the node stays at the index the caller chose.
		Widget::SetParent(newparent, index);
		Rebuild();
	}

	void TreeViewNode::Expand()
	{
		if (expanded) return;
		expanded = true;
		// Without kids no row appears or vanishes, so only the flag changes.
		if (!kids.empty()) Rebuild();
	}

	void TreeViewNode::Collapse()
	{
		if (!expanded) return;
		expanded = false;
		if (!kids.empty()) Rebuild();
	}

	void TreeViewNode::Toggle()
	{
		if (expanded)
			Collapse();
		else
			Expand();
	}

	bool TreeViewNode::GetRevealed() const
	{
		// The walk starts at the parent, so the node's own state does not count, and ends at the
		// first ancestor that is not a node.
		for (std::shared_ptr<Widget> at = GetParent(); at;)
		{
			auto node = std::dynamic_pointer_cast<TreeViewNode>(at);
			if (!node) break;
			if (!node->expanded) return false;
			at = node->GetParent();
		}
		return true;
	}

	void TreeViewNode::ClearNodes()
	{
		kids.clear();
		Rebuild();
	}

	bool TreeViewNode::CanMoveTo(std::shared_ptr<Widget> target) const
	{
		std::shared_ptr<Widget> current = GetParent();
		if (!target) return current != nullptr;
		// The current parent answers false, although the indexed SetParent can still reorder the
		// node within it.
		if (target.get() == this || target == current) return false;
		for (std::shared_ptr<Widget> at = target; at; at = at->GetParent())
		{
			if (at.get() == this) return false;
		}
		return true;
	}

	void TreeViewNode::SetColor(float r, float g, float b, float a, int32_t index, int32_t time)
	{
		Widget::SetColor(r, g, b, a, index, time);
		Rebuild();
	}

	void TreeViewNode::SetText(const WString& newtext)
	{
		text = newtext;
		textwidth = 0;
		Rebuild();
	}
}
