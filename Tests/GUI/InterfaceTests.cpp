/*
 * Checks the interface object through its observable effects: default state, scheme colours, focus
 * changes, repaint locking and lifetime. The tests share the fixture's interface, window and root
 * panel, act on widgets directly, then read back state or the queued events that Drain returns.
 * Because Drain also empties the queue, tests call it after setup so that only the events of the
 * step under test are counted.
 */
#include "GuiFixture.h"

using namespace Orvex;

namespace
{
	class InterfaceTest : public GuiFixture
	{
	};

	// Keeps only focus gains and losses, in emission order, paired with their source so a test can
	// compare both at once.
	std::vector<std::pair<int32_t, std::shared_ptr<Object>>> FocusEvents(const std::vector<Event>& events)
	{
		std::vector<std::pair<int32_t, std::shared_ptr<Object>>> out;
		for (const Event& event : events)
		{
			if (event.id == EVENT_WIDGETGAINFOCUS || event.id == EVENT_WIDGETLOSEFOCUS) out.emplace_back(event.id, event.source);
		}
		return out;
	}
}

TEST_F(InterfaceTest, DefaultsOfANewInterface)
{
	// Only x and w are compared below, so a wrong y or z in this table would go unnoticed.
	const Vec4 expected[13] = {{0.2f, 0.2f, 0.2f, 1}, {0.15f, 0.15f, 0.15f, 1}, {0.23f, 0.23f, 0.23f, 1}, {0, 0, 0, 1}, {1, 1, 1, 1},
		{0.16f, 0.4737255f, 1, 1}, {0.36f, 0.36f, 0.36f, 1}, {1, 1, 1, 1}, {0.407f, 0.407f, 0.407f, 1}, {0.4f, 0.4f, 0.4f, 1},
		{0.6f, 0.6f, 0.6f, 1.5f}, {0.2f, 0.2f, 0.2f, 1}, {0.1f, 0.1f, 0.1f, 1}};
	for (int i = 0; i < 13; ++i)
	{
		EXPECT_NEAR(ui->colors[i].x, expected[i].x, 1e-6) << i;
		EXPECT_NEAR(ui->colors[i].w, expected[i].w, 1e-6) << i;
	}
	EXPECT_STREQ(Interface::COLORNAMES[7], "selectedText");
	EXPECT_EQ(ui->GetScale(), 1.0f);
	EXPECT_EQ(ui->GetFocus(), nullptr);
	EXPECT_EQ(ui->GetHoverWidget(), nullptr);
	EXPECT_EQ(ui->GetMousePosition(), iVec3(0, 0, 0));
	EXPECT_EQ(ui->GetWindow(), window);
	ASSERT_EQ(window->interfaces.size(), 1u);
	EXPECT_EQ(Root()->classname, "Panel");
	EXPECT_EQ(Root()->GetSize(), iVec2(800, 600));
	EXPECT_EQ(CreateInterface(nullptr), nullptr);
}

TEST_F(InterfaceTest, SchemeColoursReachWidgetsWithoutTheirOwn)
{
	auto plain = CreatePanel(0, 0, 10, 10, Root());
	auto own = CreatePanel(0, 0, 10, 10, Root());
	// The widget's own colour is set before the scheme changes, which proves that the later scheme
	// call does not overwrite it; ResetColors then lets the scheme show through.
	own->SetColor(Vec4(1, 0, 0, 1), 12);
	ui->SetColor(Vec4(0.5f, 0.5f, 0.5f, 1), 12);
	EXPECT_EQ(plain->GetColor(12), Vec4(0.5f, 0.5f, 0.5f, 1));
	EXPECT_EQ(own->GetColor(12), Vec4(1, 0, 0, 1));
	own->ResetColors();
	EXPECT_EQ(own->GetColor(12), Vec4(0.5f, 0.5f, 0.5f, 1));
	for (int index : {13, -1})
	{
		// A try block is used instead of EXPECT_THROW so that the message can be checked too. 13
		// is the first index past the 13 colours.
		try
		{
			ui->SetColor(Vec4(1), index);
			ADD_FAILURE() << index;
		}
		catch (const RuntimeErrorException& error)
		{
			EXPECT_STREQ(error.what(), "Index out of range.");
		}
	}
	EXPECT_THROW(plain->GetColor(13), RuntimeErrorException);
}

TEST_F(InterfaceTest, FocusMovesEmitLossBeforeGain)
{
	auto a = CreatePanel(0, 0, 10, 10, Root());
	auto b = CreatePanel(20, 0, 10, 10, Root());
	Drain();
	a->Activate();
	// Focusing the widget that already has focus must emit nothing, which is why three events are
	// expected and not more.
	ui->SetFocus(a);
	b->Activate();
	const auto events = FocusEvents(Drain());
	ASSERT_EQ(events.size(), 3u);
	EXPECT_EQ(events[0], std::make_pair(int32_t(EVENT_WIDGETGAINFOCUS), std::shared_ptr<Object>(a)));
	EXPECT_EQ(events[1], std::make_pair(int32_t(EVENT_WIDGETLOSEFOCUS), std::shared_ptr<Object>(a)));
	EXPECT_EQ(events[2], std::make_pair(int32_t(EVENT_WIDGETGAINFOCUS), std::shared_ptr<Object>(b)));

	b->Hide();
	EXPECT_EQ(ui->GetFocus(), nullptr);
	// Discards what hiding b emitted, so the next check sees only the effect of clearing a focus
	// that is already empty.
	Drain();
	ui->SetFocus(nullptr);
	EXPECT_TRUE(FocusEvents(Drain()).empty());
}

TEST_F(InterfaceTest, LockedInterfaceRepaintsNothingUntilTheLastUnlock)
{
	auto panel = CreatePanel(10, 10, 50, 50, Root());
	Drain();
	// Locks nest: after two locks, the first unlock must still hold back the repaint that the text
	// change asked for.
	ui->LockRedraw();
	ui->LockRedraw();
	panel->SetText(u"changed");
	ui->UnlockRedraw();
	// Counts the paints since the previous drain, so each call also resets the count for the next
	// one.
	auto paints = [&]
	{
		int count = 0;
		for (const Event& event : Drain()) count += event.id == EVENT_WINDOWPAINT;
		return count;
	};
	EXPECT_EQ(paints(), 0);
	ui->UnlockRedraw();
	EXPECT_GT(paints(), 0);
	// The scale is already 1, so setting it again must not cause a repaint.
	ui->SetScale(1.0f);
	EXPECT_EQ(paints(), 0);
}

TEST_F(InterfaceTest, ReleasedInterfaceAndItsTreeGoAway)
{
	std::weak_ptr<Interface> weakui = ui;
	std::weak_ptr<Widget> weakroot = ui->root;
	auto kid = CreatePanel(0, 0, 10, 10, Root());
	std::weak_ptr<Widget> weakkid = kid;
	// Strong references held here would keep the objects alive and hide a leak, so they are
	// dropped before the weak pointers are checked.
	kid.reset();
	ui.reset();
	window->interfaces.clear();
	EXPECT_TRUE(weakui.expired());
	EXPECT_TRUE(weakroot.expired());
	EXPECT_TRUE(weakkid.expired());
}
