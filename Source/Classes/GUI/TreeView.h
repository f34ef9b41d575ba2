#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Widget.h"

namespace Orvex
{
	class Slider;
	class Timer;
	class TreeViewNode;
	struct Event;

	enum TreeViewStyle : int32_t
	{
		TREEVIEW_DEFAULT = 0,
		// Control and shift clicks select several nodes.
		TREEVIEW_MULTISELECT = 1,
		// Nodes can be dragged onto other nodes; the drop is reported, never carried out.
		TREEVIEW_DRAGANDDROP = 2,
		// Kids are kept in text order when nodes are added or moved.
		TREEVIEW_SORT = 4,
		// With dragging, a drop may also land between rows.
		TREEVIEW_DRAGINSERT = 8,
		// Every row shows a check box from its node's state.
		TREEVIEW_CHECKBOX = 16
	};

	// A hierarchy of TreeViewNode rows under a hidden root: indented rows with expanders, icons,
	// optional check boxes, two scroll bars, single or multiple selection, keys, a filter and
	// drag and drop. Rows are listed again lazily: every change marks the tree dirty and the next
	// Draw rebuilds; rows below the visible area get no blocks.
	// Events (source the tree view unless said): EVENT_WIDGETSELECT (data 1 selected, 0 the node
	// that lost a single selection; extra the node), EVENT_WIDGETOPEN and EVENT_WIDGETCLOSE (the
	// expander or Right and Left), EVENT_WIDGETACTION (double click, Enter), and EVENT_WIDGETDROP
	// with the dragged node as source, the insertion index as data and the target as extra.
	class TreeView : public Widget
	{
	public:
		// Decides a drop: dragged node, target, position (-1 before, 0 onto, 1 after) and the
		// tree's own verdict.
		using DropCallback = std::function<bool(std::shared_ptr<TreeViewNode> dragged, std::shared_ptr<TreeViewNode> target, int32_t position, bool verdict)>;

		static constexpr int32_t FIXEDBLOCKS = 5;

		// The hidden root: the application adds top-level nodes to it.
		std::shared_ptr<TreeViewNode> root;

		TreeView();
		~TreeView() override;

		void UpdateScale() override;
		bool HandleEnterKey() override;
		bool HandleEscapeKey() override;
		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
		void MouseMove(int32_t x, int32_t y) override;
		void MouseEnter(int32_t x, int32_t y) override;
		void MouseLeave(int32_t x, int32_t y) override;
		void MouseDown(int32_t button, int32_t x, int32_t y) override;
		void MouseUp(int32_t button, int32_t x, int32_t y) override;
		void LoseFocus() override;
		void DoubleClick(int32_t button, int32_t x, int32_t y) override;
		void GainFocus() override;
		void KeyDown(int32_t key) override;
		void KeyUp(int32_t key) override;
		void KeyChar(int32_t character) override;
		void MouseWheel(int32_t delta, int32_t x, int32_t y) override;
		void SetFilter(const WString& text) override;
		void UpdateLayout() override;

		// Raises "Node does not belong to this treeview." for a node of another tree; null
		// clears the selection. Emits nothing.
		virtual void SelectNode(std::shared_ptr<Widget> node, bool selected = true);
		virtual std::shared_ptr<TreeViewNode> GetSelectedNode() const;
		virtual std::vector<std::shared_ptr<TreeViewNode>> GetSelectedNodes() const;
		virtual void SetDropCallback(DropCallback callback);
		virtual void RefreshColors();
		// The node of the row at a point, without the scroll offset.
		virtual std::shared_ptr<TreeViewNode> GetNodeAt(int32_t x, int32_t y);
		// Shows where a drag from outside the tree would land.
		virtual void SetDropTarget(std::shared_ptr<TreeViewNode> node);
		// Lists the node's kids from row on at depth; returns the next free row.
		virtual int32_t BuildRows(std::shared_ptr<TreeViewNode> node, int32_t row, int32_t depth);

		int32_t GetRowHeight();
		// Scrolls the node's row into view.
		void EnsureVisible(const std::shared_ptr<TreeViewNode>& node);
		int32_t GetRowCount() const { return rowcount; }
		std::shared_ptr<TreeViewNode> GetRowNode(int32_t row) const;
		iVec2 GetScrollOffset() const { return scrolloffset; }
		int32_t GetContentWidth() const { return contentwidth; }
		std::shared_ptr<Slider> GetHorizontalScrollbar() const { return horizontalbar; }
		std::shared_ptr<Slider> GetVerticalScrollbar() const { return verticalbar; }
		std::shared_ptr<Timer> GetAutoScrollTimer() const { return autoscrolltimer; }
		std::shared_ptr<TreeViewNode> GetDragSource() const;
		std::shared_ptr<TreeViewNode> GetDropTarget() const;
		int32_t GetInsertionIndex() const { return insertionindex; }
		bool GetDirty() const { return dirty; }
		// Blocks per row: 4, or 7 with check boxes.
		int32_t BlocksPerRow() const;

	private:
		iVec2 pointer;
		int32_t autoscrolldirection = 0;
		int32_t contentwidth = 0;
		std::shared_ptr<Timer> autoscrolltimer;
		int32_t rowcount = 0;
		int32_t scrollbarthickness;
		std::shared_ptr<Slider> horizontalbar;
		std::shared_ptr<Slider> verticalbar;
		bool controlheld = false;
		bool shiftheld = false;
		std::vector<std::weak_ptr<TreeViewNode>> rows;
		std::vector<std::weak_ptr<TreeViewNode>> selection;
		bool dirty = true;
		std::weak_ptr<TreeViewNode> dragsource;
		std::weak_ptr<TreeViewNode> anchor;
		std::weak_ptr<TreeViewNode> droptarget;
		int32_t insertionindex = 0;
		iVec2 scrolloffset;
		DropCallback dropcallback;
		// The stand-in source of a drag from outside (SetDropTarget).
		std::shared_ptr<TreeViewNode> outsidesource;

		float Scale() const;
		float Thickness() const;
		void RebuildBlocks();
		void UpdateScrollbars();
		bool CanDrop(const std::shared_ptr<TreeViewNode>& source, const std::shared_ptr<TreeViewNode>& target, int32_t& position);
		std::shared_ptr<TreeViewNode> NodeUnder(int32_t y) const;
		void StopAutoScroll();
		void Emit(int32_t id, int32_t data, int32_t x, int32_t y, const std::shared_ptr<TreeViewNode>& node);
		void AddToSelection(const std::shared_ptr<TreeViewNode>& node, int32_t x, int32_t y);
		void ClearSelectionFlags();
		void MoveSelection(int32_t step);
		bool Filtering() const { return !filtertext.empty(); }

		static bool ScrollbarAction(const Event& event, std::shared_ptr<Object> extra);
		static bool AutoScrollTick(const Event& event, std::shared_ptr<Object> extra);

		friend class TreeViewNode;
		friend std::shared_ptr<TreeView> CreateTreeView(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style);
	};

	// Null without a parent.
	std::shared_ptr<TreeView> CreateTreeView(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style = TREEVIEW_DEFAULT);
}
