#include "GuiFixture.h"

#include <Classes/Core/Timer.h>
#include <Classes/Files/Print.h>
#include <Classes/GUI/TreeView.h>
#include <Classes/GUI/TreeViewNode.h>
#include <Classes/Pixmap/Icon.h>

using namespace Orvex;

namespace
{
	class TreeViewTest : public GuiFixture
	{
	protected:
		std::shared_ptr<TreeView> tree;
		int32_t rh = 0;

		void Make(int32_t style, int32_t height = 400)
		{
			tree = CreateTreeView(10, 10, 300, height, Root(), style);
			ASSERT_NE(tree, nullptr);
			rh = tree->GetRowHeight();
			Drain();
		}

		// A rebuild as a paint would run it.
		void Paint()
		{
			tree->Draw(0, 0, tree->GetSize().x, tree->GetSize().y);
		}

		// The middle of a row's text, in the tree's coordinates.
		void Click(int32_t row, int32_t x = 150)
		{
			Paint();
			tree->MouseDown(1, x, row * rh + rh / 2 - tree->GetScrollOffset().y);
			tree->MouseUp(1, x, row * rh + rh / 2 - tree->GetScrollOffset().y);
		}

		// (id, data, node) of what the tree emitted.
		std::vector<std::tuple<int32_t, int32_t, std::shared_ptr<Object>>> Emitted()
		{
			std::vector<std::tuple<int32_t, int32_t, std::shared_ptr<Object>>> seen;
			for (const Event& event : Drain())
			{
				if (event.source == tree && event.id != EVENT_KEYUP) seen.emplace_back(event.id, event.data, event.extra);
			}
			return seen;
		}

		std::vector<WString> RowTexts()
		{
			Paint();
			std::vector<WString> texts;
			for (int32_t r = 0; r < tree->GetRowCount(); ++r) texts.push_back(tree->GetRowNode(r)->GetText());
			return texts;
		}
	};

	using Seen = std::vector<std::tuple<int32_t, int32_t, std::shared_ptr<Object>>>;
}

TEST_F(TreeViewTest, SortingAndTheNodeModel)
{
	EXPECT_EQ(CreateTreeView(0, 0, 10, 10, nullptr), nullptr);
	Make(TREEVIEW_SORT);
	EXPECT_TRUE(RowTexts().empty());
	EXPECT_EQ(tree->GetSelectedNode(), nullptr);
	EXPECT_TRUE(tree->GetSelectedNodes().empty());
	auto b = tree->root->AddNode(u"b");
	tree->root->AddNode(u"B");
	auto a = tree->root->AddNode(u"a");
	EXPECT_EQ(RowTexts(), (std::vector<WString>{u"B", u"a", u"b"}));
	b->SetText(u"0");
	EXPECT_EQ(RowTexts(), (std::vector<WString>{u"B", u"a", u"0"}));
	EXPECT_EQ(b->GetParent(), tree->root);
	EXPECT_EQ(b->GetTreeView(), tree);

	// Kids show only while their parent is open; a move onto a descendant is refused.
	auto kid = a->AddNode(u"kid");
	auto grandkid = kid->AddNode(u"grandkid");
	EXPECT_EQ(RowTexts().size(), 3u);
	a->Expand();
	kid->Expand();
	EXPECT_EQ(RowTexts(), (std::vector<WString>{u"B", u"a", u"kid", u"grandkid", u"0"}));
	EXPECT_EQ(grandkid->GetDepth(), 2);
	EXPECT_FALSE(a->CanMoveTo(grandkid));
	a->SetParent(grandkid);
	EXPECT_EQ(a->GetParent(), tree->root);
	EXPECT_TRUE(grandkid->CanMoveTo(b));
	EXPECT_FALSE(grandkid->CanMoveTo(kid));
	a->ClearNodes();
	EXPECT_EQ(RowTexts(), (std::vector<WString>{u"B", u"a", u"0"}));
	EXPECT_TRUE(grandkid->GetRevealed());

	// An icon becomes the node's pixmap at the interface's scale.
	auto iconic = tree->root->AddNode(u"icon", ui->checkicon);
	ASSERT_NE(iconic->GetPixmap(), nullptr);
	EXPECT_EQ(iconic->GetPixmap()->size, ui->checkicon->Rasterize(1.0f)->size);
}

TEST_F(TreeViewTest, SingleSelectionClicksAndKeys)
{
	Make(TREEVIEW_DEFAULT);
	auto first = tree->root->AddNode(u"first");
	auto second = tree->root->AddNode(u"second");
	auto inner = second->AddNode(u"inner");
	Click(0);
	EXPECT_EQ(Emitted(), (Seen{{EVENT_WIDGETSELECT, 1, first}}));
	Click(1);
	EXPECT_EQ(Emitted(), (Seen{{EVENT_WIDGETSELECT, 0, first}, {EVENT_WIDGETSELECT, 1, second}}));
	Click(1);
	Click(5);
	EXPECT_TRUE(Emitted().empty());
	EXPECT_EQ(tree->GetSelectedNodes(), (std::vector<std::shared_ptr<TreeViewNode>>{second}));

	// Right opens, Left closes; Down and Up walk the rows and stop at the ends.
	tree->KeyDown(KEY_RIGHT);
	tree->KeyDown(KEY_RIGHT);
	tree->KeyDown(KEY_DOWN);
	tree->KeyDown(KEY_DOWN);
	EXPECT_EQ(Emitted(), (Seen{{EVENT_WIDGETOPEN, 0, second}, {EVENT_WIDGETSELECT, 1, inner}}));
	tree->KeyDown(KEY_RIGHT);
	tree->KeyDown(KEY_UP);
	tree->KeyDown(KEY_UP);
	tree->KeyDown(KEY_UP);
	tree->KeyDown(KEY_LEFT);
	EXPECT_EQ(Emitted(), (Seen{{EVENT_WIDGETSELECT, 1, second}, {EVENT_WIDGETSELECT, 1, first}}));
	tree->SelectNode(second);
	tree->KeyDown(KEY_LEFT);
	EXPECT_EQ(Emitted(), (Seen{{EVENT_WIDGETCLOSE, 0, second}}));
	EXPECT_TRUE(tree->HandleEnterKey());
	EXPECT_EQ(Emitted(), (Seen{{EVENT_WIDGETACTION, 0, second}}));

	// The expander toggles and reports it, without changing the selection.
	Paint();
	const WidgetBlock& expander = tree->GetBlocks()[std::size_t(second->GetFirstBlock() + 2)];
	ASSERT_FALSE(expander.hidden);
	tree->MouseDown(1, expander.position.x + 1, expander.position.y + 1);
	EXPECT_EQ(Emitted(), (Seen{{EVENT_WIDGETOPEN, 0, second}}));
	EXPECT_FALSE(second->GetCollapsed());
	// A double click on a row acts; on the expander it only toggles.
	Paint();
	tree->DoubleClick(1, 150, rh + rh / 2);
	EXPECT_EQ(Emitted(), (Seen{{EVENT_WIDGETACTION, 0, second}}));

	tree->SelectNode(nullptr);
	EXPECT_FALSE(second->GetSelected());
	EXPECT_FALSE(tree->HandleEnterKey());
	tree->KeyDown(KEY_LEFT);
	tree->KeyDown(KEY_DOWN);
	EXPECT_TRUE(Emitted().empty());

	auto other = CreateTreeView(320, 10, 100, 100, Root());
	auto stranger = other->root->AddNode(u"stranger");
	try
	{
		tree->SelectNode(stranger);
		ADD_FAILURE() << "no error";
	}
	catch (const RuntimeErrorException& error)
	{
		EXPECT_STREQ(error.what(), "Node does not belong to this treeview.");
	}
}

TEST_F(TreeViewTest, MultipleSelectionWithControlAndShift)
{
	Make(TREEVIEW_MULTISELECT);
	std::vector<std::shared_ptr<TreeViewNode>> nodes;
	for (const char16_t* text : {u"n0", u"n1", u"n2", u"n3", u"n4", u"n5"}) nodes.push_back(tree->root->AddNode(text));
	Click(5);
	Click(1);
	Drain();
	EXPECT_EQ(tree->GetSelectedNodes(), (std::vector<std::shared_ptr<TreeViewNode>>{nodes[1]}));
	tree->KeyDown(KEY_CONTROL);
	Click(5);
	Click(1);
	EXPECT_EQ(tree->GetSelectedNodes(), (std::vector<std::shared_ptr<TreeViewNode>>{nodes[5]}));
	Click(1);
	tree->KeyUp(KEY_CONTROL);
	Drain();
	// Shift from the anchor (row 1) to row 4: rows 2 to 4 join, one event each, top to bottom.
	tree->KeyDown(KEY_SHIFT);
	Click(4);
	tree->KeyUp(KEY_SHIFT);
	EXPECT_EQ(Emitted(), (Seen{{EVENT_WIDGETSELECT, 1, nodes[2]}, {EVENT_WIDGETSELECT, 1, nodes[3]}, {EVENT_WIDGETSELECT, 1, nodes[4]}}));
	EXPECT_EQ(tree->GetSelectedNodes().size(), 5u);
	// A plain click on a selected node leaves it alone selected, quietly.
	Click(3);
	EXPECT_TRUE(Emitted().empty());
	EXPECT_EQ(tree->GetSelectedNodes(), (std::vector<std::shared_ptr<TreeViewNode>>{nodes[3]}));

	// An anchor collapsed away: shift adds only the clicked node.
	auto hidden = nodes[0]->AddNode(u"hidden");
	nodes[0]->Expand();
	Click(1);
	nodes[0]->Collapse();
	Drain();
	tree->KeyDown(KEY_SHIFT);
	Click(5);
	tree->KeyUp(KEY_SHIFT);
	EXPECT_EQ(Emitted(), (Seen{{EVENT_WIDGETSELECT, 1, nodes[5]}}));
	EXPECT_EQ(tree->GetSelectedNodes(), (std::vector<std::shared_ptr<TreeViewNode>>{hidden, nodes[5]}));
}

TEST_F(TreeViewTest, FilterAndCheckBoxes)
{
	Make(TREEVIEW_CHECKBOX);
	auto top = tree->root->AddNode(u"top");
	auto middle = top->AddNode(u"middle");
	auto match = middle->AddNode(u"xABy");
	tree->SetFilter(u"ab");
	EXPECT_EQ(RowTexts(), (std::vector<WString>{u"xABy"}));
	const std::size_t first = std::size_t(match->GetFirstBlock());
	EXPECT_EQ(tree->GetBlocks()[first + 1].position.x, 2 + 20);
	EXPECT_TRUE(tree->GetBlocks()[first + 2].hidden);
	tree->SetFilter(u"");
	EXPECT_EQ(RowTexts(), (std::vector<WString>{u"top"}));

	// State 0: box and outline, no mark; -1: a half-transparent mark, seen at the next rebuild.
	const std::size_t row = std::size_t(top->GetFirstBlock());
	EXPECT_FALSE(tree->GetBlocks()[row + 4].hidden);
	EXPECT_TRUE(tree->GetBlocks()[row + 5].hidden);
	EXPECT_FALSE(tree->GetBlocks()[row + 6].hidden);
	EXPECT_TRUE(tree->GetBlocks()[row + 6].wireframe);
	top->SetState(-1);
	Paint();
	EXPECT_TRUE(tree->GetBlocks()[row + 5].hidden);
	tree->RefreshColors();
	Paint();
	EXPECT_FALSE(tree->GetBlocks()[row + 5].hidden);
	EXPECT_FLOAT_EQ(tree->GetBlocks()[row + 5].color.w, top->GetColor(4).w * 0.5f);
}

TEST_F(TreeViewTest, ScrollBarsFollowTheRows)
{
	Make(TREEVIEW_DEFAULT, 5 * 20);
	tree->root->AddNode(u"one");
	Paint();
	EXPECT_TRUE(tree->GetVerticalScrollbar()->GetHidden());
	EXPECT_TRUE(tree->GetHorizontalScrollbar()->GetHidden());
	EXPECT_EQ(tree->GetScrollOffset(), iVec2(0, 0));
	std::vector<std::shared_ptr<TreeViewNode>> nodes;
	for (int i = 0; i < 30; ++i) nodes.push_back(tree->root->AddNode(u"row"));
	Paint();
	EXPECT_FALSE(tree->GetVerticalScrollbar()->GetHidden());
	EXPECT_EQ(tree->GetVerticalScrollbar()->GetRange(), dVec2(100, 31 * rh));
	// The border stops at the bar.
	EXPECT_EQ(tree->GetBlocks().back().size.x, tree->GetVerticalScrollbar()->GetPosition().x);
	// Selecting the last row scrolls it into view.
	tree->SelectNode(nodes.back());
	EXPECT_EQ(tree->GetScrollOffset().y, 31 * rh - 100 + 1);
	// Only the rows in view have blocks, the last one among them.
	Paint();
	EXPECT_LT(tree->GetBlocks().size(), std::size_t(TreeView::FIXEDBLOCKS + 4 * (100 / rh + 3) + 2));
	ASSERT_GE(nodes.back()->GetFirstBlock(), TreeView::FIXEDBLOCKS);
	EXPECT_EQ(tree->GetBlocks()[std::size_t(nodes.back()->GetFirstBlock() + 1)].text, u"row");
	EXPECT_EQ(nodes.front()->GetFirstBlock(), -1);
	tree->GetVerticalScrollbar()->MouseWheel(-1, 5, 5);
	EXPECT_EQ(tree->GetScrollOffset().y, int32_t(tree->GetVerticalScrollbar()->GetValue()));
	// A long text needs the horizontal bar as well.
	tree->root->AddNode(u"a very long row text that is far wider than the tree view itself");
	Paint();
	EXPECT_FALSE(tree->GetHorizontalScrollbar()->GetHidden());
}

TEST_F(TreeViewTest, DragAndDropOntoNodesAndBetweenRows)
{
	Make(TREEVIEW_DRAGANDDROP | TREEVIEW_DRAGINSERT);
	auto parent = tree->root->AddNode(u"parent");
	auto child = parent->AddNode(u"child");
	auto sibling = parent->AddNode(u"sibling");
	auto other = tree->root->AddNode(u"other");
	parent->Expand();
	Paint();
	ASSERT_EQ(tree->GetRowCount(), 4);
	auto drag = [&](int32_t fromrow, int32_t toy)
	{
		Paint();
		tree->MouseDown(1, 150, fromrow * rh + rh / 2);
		tree->MouseMove(150, toy);
	};
	auto drops = [&]
	{
		std::vector<std::tuple<std::shared_ptr<Object>, int32_t, std::shared_ptr<Object>>> seen;
		for (const Event& event : Drain())
		{
			if (event.id == EVENT_WIDGETDROP) seen.emplace_back(event.source, event.data, event.extra);
		}
		return seen;
	};
	using Drops = std::vector<std::tuple<std::shared_ptr<Object>, int32_t, std::shared_ptr<Object>>>;

	// Onto its own child: no target, nothing on release.
	drag(0, 1 * rh + rh / 2);
	EXPECT_EQ(tree->GetDropTarget(), nullptr);
	tree->MouseUp(1, 150, 1 * rh + rh / 2);
	EXPECT_TRUE(drops().empty());
	// Onto its current parent: highlighted, nothing on release.
	drag(1, 0 * rh + rh / 2);
	EXPECT_EQ(tree->GetDropTarget(), parent);
	EXPECT_FALSE(tree->GetBlocks()[3].hidden);
	tree->MouseUp(1, 150, rh / 2);
	EXPECT_TRUE(drops().empty());
	EXPECT_TRUE(tree->GetBlocks()[3].hidden);
	// Onto another node: one drop with the target.
	drag(1, 3 * rh + rh / 2);
	tree->MouseUp(1, 150, 3 * rh + rh / 2);
	EXPECT_EQ(drops(), (Drops{{child, 0, other}}));
	// Near the top of a row of another parent: an insertion before it, reported with its parent.
	drag(3, 2 * rh + 3);
	EXPECT_EQ(tree->GetDropTarget(), parent);
	EXPECT_EQ(tree->GetInsertionIndex(), 1);
	EXPECT_FALSE(tree->GetBlocks()[4].hidden);
	EXPECT_EQ(tree->GetBlocks()[3].size.y, 2);
	tree->MouseUp(1, 150, 2 * rh + 3);
	EXPECT_EQ(drops(), (Drops{{other, 1, parent}}));
	// Near the top of the row right below the dragged one: the whole row, as a drop onto it.
	drag(1, 2 * rh + 3);
	EXPECT_EQ(tree->GetDropTarget(), sibling);
	EXPECT_TRUE(tree->GetBlocks()[4].hidden);
	// Escape, then the release: nothing.
	EXPECT_TRUE(tree->HandleEscapeKey());
	tree->MouseUp(1, 150, 2 * rh + 3);
	EXPECT_TRUE(drops().empty());

	// A callback saying no to everything leaves only the source and its parent as targets.
	tree->SetDropCallback([](auto, auto, int32_t, bool) { return false; });
	drag(1, 3 * rh + rh / 2);
	EXPECT_EQ(tree->GetDropTarget(), nullptr);
	tree->MouseMove(150, rh / 2);
	EXPECT_EQ(tree->GetDropTarget(), parent);
	tree->MouseUp(1, 150, rh / 2);
	EXPECT_TRUE(drops().empty());
}

TEST_F(TreeViewTest, DraggingNearTheBottomScrollsOnTheTimer)
{
	Make(TREEVIEW_DRAGANDDROP, 100);
	for (int i = 0; i < 20; ++i) tree->root->AddNode(u"row");
	Paint();
	tree->MouseDown(1, 150, rh / 2);
	tree->MouseMove(150, 100 - 2);
	std::shared_ptr<Timer> timer = tree->GetAutoScrollTimer();
	ASSERT_NE(timer, nullptr);
	// One row per tick, until the last row is in view (the bar's end).
	const int32_t bottom = 20 * rh - 100;
	std::vector<int32_t> offsets{tree->GetScrollOffset().y};
	for (int i = 0; i < 40; ++i)
	{
		EmitEvent(EVENT_TIMERTICK, timer, 1);
		if (tree->GetScrollOffset().y == offsets.back()) break;
		offsets.push_back(tree->GetScrollOffset().y);
	}
	ASSERT_GE(offsets.size(), 3u);
	EXPECT_EQ(offsets[2] - offsets[1], rh);
	EXPECT_EQ(offsets[1] - offsets[0], rh);
	EXPECT_EQ(offsets.back(), bottom);
	EXPECT_EQ(tree->GetVerticalScrollbar()->GetValue(), double(bottom));
	// Ticks are consumed, not queued; leaving the widget stops the scrolling.
	for (const Event& event : Drain()) EXPECT_NE(event.id, EVENT_TIMERTICK);
	tree->MouseLeave(-1, -1);
	EXPECT_EQ(tree->GetAutoScrollTimer(), nullptr);
	EXPECT_NE(tree->GetDragSource(), nullptr);
	tree->MouseUp(1, -1, -1);
	EXPECT_EQ(tree->GetDragSource(), nullptr);
}
