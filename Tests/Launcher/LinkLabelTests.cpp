/*
 * Checks the labels made by Hub::CreateLinkLabel on a simulated desktop: how they fit themselves
 * to their text, and which mouse presses on them raise a widget action. The fixture gives each
 * test a new window and interface; tests inject clicks through the display backend, then drain the
 * event queue and count what arrived from the link.
 */
#include <gtest/gtest.h>

#include <vector>

#include <Orvex.h>
#include <Classes/GUI/Label.h>
#include <Platform/HeadlessDisplay.h>

#include "LinkLabel.h"

using namespace Orvex;

namespace
{
	class LinkLabelTest : public testing::Test
	{
	protected:
		// Not owned: SetUp takes this pointer before moving the backend into the engine, so it is
		// valid only while the engine keeps that backend.
		Platform::HeadlessDisplayBackend* desktop = nullptr;
		std::shared_ptr<Window> window;
		std::shared_ptr<Interface> ui;

		void SetUp() override
		{
			auto backend = Platform::CreateHeadlessDisplayBackend();
			desktop = backend.get();
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			window = CreateWindow(u"Links", 0, 0, 800, 600, std::shared_ptr<Display>(), 0);
			ASSERT_NE(window, nullptr);
			ui = CreateInterface(window);
			// Discards whatever creating the window queued, so a test counts only events it
			// caused.
			Drain();
		}

		void TearDown() override
		{
			ui.reset();
			window.reset();
			Drain();
		}

		std::vector<Event> Drain()
		{
			std::vector<Event> events;
			while (PeekEvent()) events.push_back(WaitEvent());
			return events;
		}

		static int Count(const std::vector<Event>& events, int32_t id, const std::shared_ptr<Object>& source)
		{
			int n = 0;
			// The comparison adds 1 only when both the id and the source match.
			for (const Event& event : events) n += event.id == id && event.source == source;
			return n;
		}
	};
}

TEST_F(LinkLabelTest, SizesToItsTextKeepingTheAnchoredEdge)
{
	// "Account" is 50 pixels wide in the default face at scale 1, its lines 15 high.
	ASSERT_EQ(window->GetTextWidth(nullptr, u"Account", 1.0f, 0), 50);
	const auto right = Hub::CreateLinkLabel(u"Account", 100, 10, 200, 30, ui->root, LABEL_RIGHT);
	ASSERT_NE(right, nullptr);
	// The text's 50 by 15 grows by 2 each way to 52 by 17; the right edge stays at 100 + 200 =
	// 300, giving x = 300 - 52 = 248.
	EXPECT_EQ(right->GetPosition(), iVec2(248, 10));
	EXPECT_EQ(right->GetSize(), iVec2(52, 17));
	const auto left = Hub::CreateLinkLabel(u"Account", 100, 50, 200, 30, ui->root, LABEL_LEFT);
	EXPECT_EQ(left->GetPosition(), iVec2(100, 50));
	EXPECT_EQ(left->GetSize(), iVec2(52, 17));
	EXPECT_EQ(left->GetColor(4), left->GetColor(5));
	EXPECT_EQ(left->GetCursor(), 2);

	// Measured at scale 1 whatever the interface's scale: page layouts are unscaled numbers.
	ui->SetScale(1.5f);
	const auto scaled = Hub::CreateLinkLabel(u"Account", 100, 90, 200, 30, ui->root, LABEL_RIGHT);
	EXPECT_EQ(scaled->GetPosition(), iVec2(248, 90));
	EXPECT_EQ(scaled->GetSize(), iVec2(52, 17));
}

TEST_F(LinkLabelTest, OnlyALeftPressActs)
{
	const auto link = Hub::CreateLinkLabel(u"Account", 100, 10, 200, 30, ui->root, LABEL_LEFT);
	const auto handle = window->GetHandle();
	desktop->Click(handle, 2, 110, 15);
	std::vector<Event> events = Drain();
	EXPECT_EQ(Count(events, EVENT_MOUSEDOWN, link), 1);
	EXPECT_EQ(Count(events, EVENT_WIDGETACTION, link), 0);

	desktop->Click(handle, 1, 110, 15);
	events = Drain();
	// The press itself goes on to the queue after the action.
	EXPECT_EQ(Count(events, EVENT_MOUSEDOWN, link), 1);
	EXPECT_EQ(Count(events, EVENT_WIDGETACTION, link), 1);
	EXPECT_EQ(link->GetColor(4), link->GetColor(5));
	EXPECT_EQ(link->GetRedrawLockCount(), 0);

	// A press beside it is no press on it.
	desktop->Click(handle, 1, 160, 15);
	// x = 160 is inside the requested width of 200 but past the fitted right edge at 100 + 52 =
	// 152.
	EXPECT_EQ(Count(Drain(), EVENT_WIDGETACTION, link), 0);
}
