#pragma once

#include <memory>

#include "Widget.h"

namespace Orvex
{
	class TreeView;

	// One node of a TreeView: text, icon or pixmap, state (the check box) and kids. Nodes hold
	// data only; the tree view lists and draws them as rows. Made by AddNode on the tree view's
	// root or on another node.
	class TreeViewNode : public Widget
	{
	public:
		TreeViewNode();
		~TreeViewNode() override;

		void UpdateScale() override;
		// Refused onto the node itself or one of its descendants; null detaches the node.
		void SetParent(std::shared_ptr<Widget> parent, int32_t index) override;
		void SetParent(std::shared_ptr<Widget> parent) override;
		void Expand() override;
		void Collapse() override;
		using Widget::SetColor;
		void SetColor(float r, float g, float b, float a, int32_t index = 0, int32_t time = 0) override;
		void SetText(const WString& text) override;

		virtual std::shared_ptr<TreeViewNode> AddNode(const WString& text, std::shared_ptr<Icon> icon = nullptr);
		// Every ancestor node is expanded.
		virtual bool GetRevealed() const;
		virtual void Toggle();
		virtual void ClearNodes();
		// Whether the target may become this node's parent (null: whether the node has one).
		virtual bool CanMoveTo(std::shared_ptr<Widget> target) const;

		bool GetSelected() const { return selected; }
		std::shared_ptr<TreeView> GetTreeView() const { return treeview.lock(); }
		// From the last rebuild that listed the node; -1 until then.
		int32_t GetRow() const { return row; }
		int32_t GetDepth() const { return depth; }
		// The row's first block in the tree view's list; -1 when the row had no blocks (outside
		// the view).
		int32_t GetFirstBlock() const { return firstblock; }
		// The node's index among its parent's kids, or -1.
		int32_t GetKidIndex() const;

	private:
		bool selected = false;
		std::weak_ptr<TreeView> treeview;
		int32_t firstblock = -1;
		int32_t row = -1;
		int32_t depth = -1;
		int32_t textwidth = 0;

		// The owning tree lists its rows again at the next draw.
		void Rebuild();
		void SortKids();

		friend class TreeView;
		friend std::shared_ptr<TreeView> CreateTreeView(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style);
	};
}
