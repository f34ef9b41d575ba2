/*
 * Exercises widgets through small trees built under the fixture's root: parenting, redraw locking,
 * layout, hit testing, values, items and events. Tests change a tree and compare the order,
 * geometry or selection that results. Where events matter, Drain is called first to discard what
 * the setup queued and again to collect what the tested call emitted. Expected errors go through
 * Raises, which checks the message as well as the exception type.
 */
#include "GuiFixture.h"

using namespace Orvex;

namespace
{
	// Counts the redraws that get through the lock.
	class CountingWidget : public Widget
	{
	public:
		int redraws = 0;

		void Redraw() override
		{
			// The lock count is read before the base call, so a redraw requested under a lock is
			// not counted, while the one made by the last unlock is, as the count has reached 0 by
			// then.
			if (GetRedrawLockCount() == 0) ++redraws;
			Widget::Redraw();
		}
	};

	class WidgetTest : public GuiFixture
	{
	protected:
		std::shared_ptr<Widget> Make(const std::shared_ptr<Widget>& parent, const char16_t* text, int32_t x = 0, int32_t y = 0, int32_t width = 10, int32_t height = 10)
		{
			auto widget = std::make_shared<Widget>();
			// ASSERT_TRUE needs a function returning void, so a failed Initialize is reported here
			// and the widget is returned all the same.
			EXPECT_TRUE(widget->Initialize(text, x, y, width, height, parent, 0));
			return widget;
		}

		// Joins the kids' texts in list order, so that one string comparison checks both
		// membership and order.
		static std::u16string Texts(const std::shared_ptr<Widget>& parent)
		{
			std::u16string out;
			for (const auto& kid : parent->GetKids()) out += kid->GetText();
			return out;
		}
	};

	// False means that nothing was thrown or that the message differed. An exception of another
	// type is not caught and leaves through the caller.
	bool Raises(const std::function<void()>& call, const std::string& message)
	{
		try
		{
			call();
		}
		catch (const RuntimeErrorException& error)
		{
			return error.what() == message;
		}
		return false;
	}
}

TEST_F(WidgetTest, IndexedSetParentMovesAndInserts)
{
	auto box = Make(Root(), u"box");
	auto a = Make(box, u"A");
	auto w = Make(box, u"W");
	auto b = Make(box, u"B");
	auto c = Make(box, u"C");
	// The index refers to the list before the move: in A W B C, 3 is the place before C. Taking W
	// out shifts that place to 2, which gives A B W C.
	w->SetParent(box, 3);
	EXPECT_EQ(Texts(box), u"ABWC");
	c->SetParent(box, 0);
	EXPECT_EQ(Texts(box), u"CABW");
	auto other = Make(Root(), u"other");
	a->SetParent(other, 0);
	EXPECT_EQ(Texts(box), u"CBW");
	EXPECT_EQ(a->GetParent(), other);
	b->SetParent(other, 1); // the number of kids: appended
	EXPECT_EQ(Texts(other), u"AB");
	// With two kids in place, 2 would append and 3 is out of range. The failed calls must leave C
	// where it was, as the check of the old parent shows.
	EXPECT_TRUE(Raises([&] { c->SetParent(other, 3); }, "Index out of range."));
	EXPECT_TRUE(Raises([&] { c->SetParent(other, -1); }, "Index out of range."));
	EXPECT_EQ(Texts(box), u"CW");

	// Never inside itself.
	w->SetParent(w);
	auto inner = Make(w, u"inner");
	// Moving a widget below its own kid would cut the pair off as a loop. Both forms ignore the
	// request without raising.
	w->SetParent(inner);
	w->SetParent(inner, 0);
	EXPECT_EQ(w->GetParent(), box);
	EXPECT_TRUE(inner->GetKids().empty());

	w->SetParent(other);
	EXPECT_EQ(Texts(other), u"ABW");
	EXPECT_EQ(Texts(box), u"C");
}

TEST_F(WidgetTest, SiblingsWrapAndFindIgnoresCase)
{
	auto box = Make(Root(), u"box");
	auto only = Make(box, u"Only");
	// The wrap-around does not make a lone kid its own sibling.
	EXPECT_EQ(only->GetNextSibling(), nullptr);
	EXPECT_EQ(only->GetPreviousSibling(), nullptr);
	auto second = Make(box, u"ok");
	auto third = Make(box, u"Third");
	EXPECT_EQ(third->GetNextSibling(), only);
	EXPECT_EQ(only->GetPreviousSibling(), third);
	EXPECT_EQ(second->GetNextSibling(), third);
	auto deep = Make(third, u"D\u00c9EP");
	EXPECT_EQ(box->FindWidget(u"OK", false), second);
	// The false flag limits the search to direct kids, and this one sits a level lower, under the
	// third.
	EXPECT_EQ(box->FindWidget(u"d\u00e9ep", false), nullptr);
	EXPECT_EQ(box->FindWidget(u"d\u00e9ep", true), deep);
	// The whole text has to match: "o" is merely the beginning of "Only" and "ok".
	EXPECT_EQ(box->FindWidget(u"o", true), nullptr);
}

TEST_F(WidgetTest, RedrawsWhileLockedHappenOnceAtTheEnd)
{
	auto widget = std::make_shared<CountingWidget>();
	ASSERT_TRUE(widget->Initialize(u"", 0, 0, 20, 20, Root(), 0));
	// If the count fell to -1 here, the next LockRedraw would bring it to 0 and hold nothing back.
	widget->UnlockRedraw(); // unmatched: nothing
	EXPECT_EQ(widget->GetRedrawLockCount(), 0);
	widget->LockRedraw();
	widget->LockRedraw();
	widget->SetText(u"a");
	widget->SetState(1);
	widget->SetCornerRadius(3);
	widget->UnlockRedraw();
	EXPECT_EQ(widget->redraws, 0);
	widget->UnlockRedraw();
	EXPECT_EQ(widget->redraws, 1);

	widget->redraws = 0;
	widget->SetText(u"a");
	// State is already 1 from above, and true converts to the same value.
	widget->SetState(true);
	EXPECT_EQ(widget->redraws, 0); // unchanged values redraw nothing

	widget->LockRedraw();
	widget->SetText(u"b");
	widget->Hide();
	// A redraw is pending from the new text, but the widget is hidden when the lock ends, so none
	// is made.
	widget->UnlockRedraw();
	EXPECT_EQ(widget->redraws, 0);
}

TEST_F(WidgetTest, CornerRadiusIsLimitedByTheSize)
{
	auto widget = Make(Root(), u"", 0, 0, 10, 6);
	widget->SetCornerRadius(8);
	// The limit is half the shorter side: 6 / 2 = 3. The requested 8 is remembered and returns
	// once the size is 30x40, where the limit is 15.
	EXPECT_EQ(widget->GetCornerRadius(), 3);
	widget->SetShape(0, 0, 30, 40);
	EXPECT_EQ(widget->GetCornerRadius(), 8);
}

TEST_F(WidgetTest, LayoutAnchorsAndStretches)
{
	auto parent = Make(Root(), u"parent", 0, 0, 200, 100);
	parent->SetPadding(5, 5, 5, 5);
	auto right = Make(parent, u"right", 140, 10, 40, 20); // client width 190: 10 from the right edge
	// The flags stand for left, right, top and bottom. Right without left moves the widget; both
	// together stretch it.
	right->SetLayout(0, 1, 1, 0);
	auto stretch = Make(parent, u"stretch", 10, 40, 170, 20);
	stretch->SetLayout(1, 1, 1, 0);
	auto fixed = Make(parent, u"fixed", 10, 70, 20, 20);
	// The client width grows from 190 to 240. The right-anchored kid moves by that 50, from 140 to
	// 190, and the stretched one widens from 170 to 220.
	parent->SetShape(0, 0, 250, 100);
	EXPECT_EQ(right->GetPosition(), iVec2(190, 10));
	EXPECT_EQ(right->GetSize(), iVec2(40, 20));
	EXPECT_EQ(stretch->GetPosition(), iVec2(10, 40));
	EXPECT_EQ(stretch->GetSize(), iVec2(220, 20));
	EXPECT_EQ(fixed->GetPosition(), iVec2(10, 70));
	EXPECT_EQ(fixed->GetSize(), iVec2(20, 20));

	auto origin = Make(parent, u"origin", 0, 0, 5, 5);
	EXPECT_EQ(origin->GetPosition(true), iVec2(5, 5));
	parent->SetPadding(4, 6, 2, 8);
	EXPECT_EQ(Make(Root(), u"", 0, 0, 100, 50)->ClientSize(), iVec2(100, 50));
	auto padded = Make(Root(), u"", 0, 0, 100, 50);
	padded->SetPadding(4, 6, 2, 8);
	// Padding is given as left, right, top, bottom: 100 - 4 - 6 = 90 and 50 - 2 - 8 = 40.
	EXPECT_EQ(padded->ClientSize(), iVec2(90, 40));
}

TEST_F(WidgetTest, RootFollowsTheWindow)
{
	EXPECT_EQ(Root()->GetSize(), window->ClientSize());
	auto corner = Make(Root(), u"corner", 700, 550, 90, 40);
	corner->SetLayout(0, 1, 0, 1);
	window->SetShape(0, 0, 1000, 700);
	Drain();
	EXPECT_EQ(Root()->GetSize(), iVec2(1000, 700));
	// Anchored right and bottom, the kid moves by what the window grew, 200 and 100.
	EXPECT_EQ(corner->GetPosition(), iVec2(900, 650));
}

TEST_F(WidgetTest, HitTestingSkipsPaddingHiddenAndInertKids)
{
	auto parent = Make(Root(), u"parent", 100, 100, 100, 100);
	// Kid positions count from the client corner, now (110, 110), while the points tested below
	// are in interface coordinates.
	parent->SetPadding(10, 10, 10, 10);
	auto hidden = Make(parent, u"hidden", 0, 0, 30, 30);
	hidden->Hide();
	auto inert = Make(parent, u"inert", 40, 0, 30, 30);
	inert->SetInteractive(false);
	auto under = Make(parent, u"under", 0, 40, 40, 40);
	auto over = Make(parent, u"over", 20, 60, 40, 20);
	EXPECT_EQ(ui->GetWidgetAtPoint(105, 105), parent); // padding
	EXPECT_EQ(ui->GetWidgetAtPoint(115, 115), parent); // hidden kid
	EXPECT_EQ(ui->GetWidgetAtPoint(155, 115), parent); // kid that takes no pointer
	EXPECT_EQ(ui->GetWidgetAtPoint(115, 155), under);
	EXPECT_EQ(ui->GetWidgetAtPoint(135, 175), over); // the later of two overlapping kids
	EXPECT_EQ(ui->GetWidgetAtPoint(5, 5), Root());
	parent->Collapse();
	// A collapsed parent takes its kids out of hit testing too, so the point falls through to the
	// root.
	EXPECT_EQ(ui->GetWidgetAtPoint(115, 155), Root());
}

TEST_F(WidgetTest, ValuesAreClampedIntoTheRange)
{
	auto widget = Make(Root(), u"");
	widget->SetValue(12);
	// The range of a new widget ends at 9. Narrowing it below clamps the stored value again,
	// without another SetValue.
	EXPECT_EQ(widget->GetValue(), 9);
	widget->SetRange(0, 5);
	EXPECT_EQ(widget->GetValue(), 5);
	widget->SetValue(-3);
	EXPECT_EQ(widget->GetValue(), 0);
	widget->SetProgress(2.5);
	// Progress is stored as given; the range does not apply to it.
	EXPECT_EQ(widget->GetProgress(), 2.5);
}

TEST_F(WidgetTest, ItemsSelectionAndFilter)
{
	auto list = Make(Root(), u"");
	EXPECT_EQ(list->AddItem(u"Banana"), 0);
	EXPECT_EQ(list->AddItem(u"Apple"), 1);
	EXPECT_EQ(list->AddItem(u"Mango", true), 2);
	EXPECT_EQ(list->GetSelectedItem(), 2);
	list->SelectItem(-1);
	EXPECT_EQ(list->GetSelectedItem(), -1);
	EXPECT_TRUE(Raises([&] { list->SelectItem(3); }, "Index out of range."));
	EXPECT_TRUE(Raises([&] { list->GetItemText(3); }, "Index out of range."));
	EXPECT_TRUE(Raises([&] { list->ModifyItemText(-1, u"x"); }, "Assert failed."));

	list->SetFilter(u"an");
	ASSERT_EQ(list->GetFilteredItems().size(), 2u);
	EXPECT_EQ(list->GetFilteredItems()[0].text, u"Banana");
	EXPECT_EQ(list->GetFilteredItems()[1].text, u"Mango");
	list->SetFilter(u"");
	EXPECT_EQ(list->GetFilteredItems().size(), 3u);

	// The selection follows removals.
	list->SelectItem(2);
	list->RemoveItem(0);
	// Removing an earlier item shifts the selection from 2 to 1, so it still means Mango. Removing
	// the selected item itself clears it.
	EXPECT_EQ(list->GetSelectedItem(), 1);
	EXPECT_EQ(list->GetItemText(1), u"Mango");
	list->RemoveItem(1);
	EXPECT_EQ(list->GetSelectedItem(), -1);

	list->ClearItems();
	list->AddItem(u"one", true);
	// Adding the item selected it, so older events must go before the clearing is counted.
	Drain();
	list->ClearItems();
	int selects = 0;
	for (const Event& event : Drain())
	{
		if (event.id == EVENT_WIDGETSELECT && event.source == list)
		{
			++selects;
			EXPECT_EQ(event.data, -1);
		}
	}
	EXPECT_EQ(selects, 1);
	EXPECT_EQ(list->CountItems(), 0);
	list->ClearItems();
	// With nothing selected any more, clearing again changes no selection and must not report one.
	for (const Event& event : Drain()) EXPECT_NE(event.id, EVENT_WIDGETSELECT);
}

TEST_F(WidgetTest, BaseInputHandlersEmitTheirEvents)
{
	auto widget = Make(Root(), u"");
	Drain();
	widget->MouseDown(MOUSE_LEFT, 3, 4);
	widget->MouseWheel(-2, 1, 1);
	widget->KeyChar('x');
	const auto events = Drain();
	// Asserted, not expected, because the lines below index into the list.
	ASSERT_EQ(events.size(), 3u);
	EXPECT_EQ(events[0].id, EVENT_MOUSEDOWN);
	EXPECT_EQ(events[0].data, MOUSE_LEFT);
	EXPECT_EQ(events[0].position, iVec2(3, 4));
	EXPECT_EQ(events[1].data, -2);
	EXPECT_EQ(events[2].id, EVENT_KEYCHAR);
	EXPECT_EQ(events[2].source, widget);
}

TEST_F(WidgetTest, TreesAreKeptToTheirDepthLimitAndDeepOnesHideAndUnlink)
{
	// Linking stops at 1024 levels, however many more are asked for.
	constexpr std::size_t limit = 1024;
	std::vector<std::shared_ptr<Panel>> chain;
	std::shared_ptr<Widget> parent = Root();
	for (int level = 0; level < 20000; ++level)
	{
		auto panel = CreatePanel(0, 0, 100, 100, parent);
		// A null panel marks the limit; the loop's 20000 just bounds the test if linking never
		// stops.
		if (!panel) break;
		chain.push_back(panel);
		parent = panel;
	}
	ASSERT_EQ(chain.size(), limit - 1) << "the root is the first level";
	EXPECT_EQ(parent->GetKids().size(), 0u);
	EXPECT_EQ(ui->GetWidgetAtPoint(5, 5), chain.back());

	// A subtree of two levels fits where it ends at the limit, not one level lower.
	auto top = Make(Root(), u"top");
	auto below = Make(top, u"below");
	// chain[i] is on level i + 2, so this parent is on 1023. The top widget would fit on 1024, but
	// its kid would land on 1025, so the move is refused. One parent higher, the two end on 1023
	// and 1024.
	top->SetParent(chain[chain.size() - 2]);
	EXPECT_EQ(top->GetParent(), Root());
	top->SetParent(chain[chain.size() - 2], 0);
	EXPECT_EQ(top->GetParent(), Root());
	top->SetParent(chain[chain.size() - 3]);
	EXPECT_EQ(top->GetParent(), chain[chain.size() - 3]);

	// The whole deep tree hides, shows, and goes away once unlinked.
	chain.front()->Hide();
	EXPECT_TRUE(chain.back()->GetHidden(true));
	EXPECT_EQ(ui->GetWidgetAtPoint(5, 5), Root());
	chain.front()->Show();
	EXPECT_FALSE(below->GetHidden(true));
	std::weak_ptr<Widget> deepest = chain.back();
	std::shared_ptr<Widget> first = chain.front();
	// The chain and parent variables own panels too. They must let go first, so that unlinking the
	// front panel and dropping it releases the whole branch down to the deepest.
	chain.clear();
	parent.reset();
	top.reset();
	below.reset();
	first->SetParent(nullptr);
	first.reset();
	EXPECT_TRUE(deepest.expired());
}
