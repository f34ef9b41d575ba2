#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/HeadlessDisplay.h>

#include "CommunityPanel.h"
#include "HttpTestServer.h"
#include "Launcher.h"
#include "LauncherTestSupport.h"
#include "LearnPanel.h"
#include "LoginPanel.h"
#include "TestPaths.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;

namespace
{
	const Vec4 TintPlain(1, 1, 1, 0);
	const Vec4 TintLit(1, 1, 1, 0.05f);
	const Vec4 CaptionPlain(0.75f, 0.75f, 0.75f, 1);
	const Vec4 CaptionLit(1, 1, 1, 1);

	struct TileCase
	{
		bool learn;
		const char16_t* caption;
		Vec4 card;
		const char* path;
	};

	const TileCase Tiles[] = {
		{false, u"Forums", Vec4(0.8509804f, 0.3137255f, 0, 1), "community"},
		{false, u"Blogs", Vec4(0, 0.7f, 0.3f, 1), "community/blogs"},
		{false, u"Gallery", Vec4(0.5f, 0, 1, 1), "community/gallery"},
		{false, u"Videos", Vec4(0, 0.75f, 0.75f, 1), "community/video"},
		{true, u"Introduction", Vec4(0, 0.75f, 0.75f, 1), "learn"},
		{true, u"Entities", Vec4(0.8509804f, 0.3137255f, 0, 1), "learn/Entity"},
		{true, u"Entity Component System", Vec4(0, 0.7f, 0.3f, 1), "learn/EntityComponentSystem"},
		{true, u"Plugins", Vec4(0.5f, 0, 1, 1), "learn/Plugin"},
	};

	// The community and learn pages of a started launcher on a simulated desktop, signed in as
	// far as the frame goes (content area shown), with a browser that only notes its arguments.
	class TilePageTest : public LauncherTest::TempHomeTest
	{
	protected:
		Platform::HeadlessDisplayBackend* desktop = nullptr;
		std::unique_ptr<Hub::Launcher> launcher;
		std::filesystem::path oldfolder;
		std::optional<LauncherTest::PathPrefix> pathprefix;
		HttpTestServer server;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			oldfolder = std::filesystem::current_path();
			std::filesystem::current_path(OrvexTest::TestPath("ORVEX_LAUNCHER_DIR"));
			LauncherTest::WriteLoggingOpener(home / "bin");
			pathprefix.emplace(home / "bin");
			Platform::SetInteractive(false);
			auto backend = Platform::CreateHeadlessDisplayBackend();
			backend->frametop = 0;
			backend->frameside = 0;
			desktop = backend.get();
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			PeekEvent();
			FlushEvents();
			Hub::LauncherSettings settings;
			settings.website = server.Base();
			settings.stallseconds = 2;
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 0;
			testing::internal::CaptureStdout();
			ASSERT_TRUE(launcher->Start(exitcode));
			testing::internal::GetCapturedStdout();
			launcher->loginpanel->panel->SetHidden(true);
			launcher->content->SetHidden(false);
			PeekEvent();
			FlushEvents();
		}

		void TearDown() override
		{
			launcher.reset();
			PeekEvent();
			FlushEvents();
			pathprefix.reset();
			std::filesystem::current_path(oldfolder);
			TempHomeTest::TearDown();
		}

		Hub::TilePage& PageOf(const TileCase& c)
		{
			if (c.learn) return *launcher->learnpanel;
			return *launcher->communitypanel;
		}

		void Show(Hub::TilePage& page)
		{
			launcher->communitypanel->panel->SetHidden(&page != launcher->communitypanel.get());
			launcher->learnpanel->panel->SetHidden(&page != launcher->learnpanel.get());
		}

		// Everything the desktop sent reaches the widgets; what the pages let through is returned.
		std::vector<Event> Pump()
		{
			std::vector<Event> queued;
			while (PeekEvent()) queued.push_back(WaitEvent());
			return queued;
		}

		// A point of a widget in the window's client area.
		iVec2 At(const std::shared_ptr<Widget>& widget, int32_t x, int32_t y)
		{
			return widget->GetPosition(true) + iVec2(x, y);
		}

		std::vector<std::string> Opened(std::size_t count)
		{
			// The browser is started without waiting for it.
			return LauncherTest::WaitForLines(home / "xdg-open.log", count);
		}
	};
}

TEST_F(TilePageTest, TilesAreBuiltFromTheirTables)
{
	for (Hub::TilePage* page : {static_cast<Hub::TilePage*>(launcher->communitypanel.get()), static_cast<Hub::TilePage*>(launcher->learnpanel.get())})
	{
		EXPECT_TRUE(page->panel->GetHidden());
		EXPECT_EQ(page->panel->GetSize(), launcher->content->GetSize());
		ASSERT_EQ(page->boxes.size(), 4u);
	}
	// Children 2 and 3 of the content area, where the navigation looks for them.
	const auto& pages = launcher->content->GetKids();
	ASSERT_EQ(pages.size(), 5u);
	EXPECT_EQ(pages[2], launcher->communitypanel->panel);
	EXPECT_EQ(pages[3], launcher->learnpanel->panel);
	EXPECT_EQ(launcher->communitypanel->panel->GetKids()[0]->GetText(), u"Community");
	EXPECT_EQ(launcher->learnpanel->panel->GetKids()[0]->GetText(), u"Learn");

	const iVec2 positions[4] = {{0, 80}, {320, 80}, {0, 300}, {320, 300}};
	for (std::size_t i = 0; i < std::size(Tiles); ++i)
	{
		const TileCase& c = Tiles[i];
		const Hub::TilePage::ImageBox& box = PageOf(c).boxes[i % 4];
		SCOPED_TRACE(std::string(c.path));
		EXPECT_EQ(box.url, Utf8ToUtf16(server.Base() + c.path));
		EXPECT_EQ(box.tile->GetPosition(), positions[i % 4]);
		EXPECT_EQ(box.tile->GetSize(), iVec2(300, 200));
		EXPECT_EQ(box.label->GetText(), c.caption);
		EXPECT_EQ(box.label->GetColor(4), CaptionPlain);
		EXPECT_EQ(box.iconPanel->GetColor(0), TintPlain);
		EXPECT_EQ(box.iconPanel->GetParent()->GetColor(0), c.card);
		// The icon file was found ("icons/" lies in "Icons" beside the program) and drawn.
		EXPECT_NE(box.iconPanel->GetPixmap(), nullptr);
	}
}

TEST_F(TilePageTest, AClickOnCardIconOrCaptionOpensTheTileOnceAndAMouseUpGoesOn)
{
	const Platform::WindowHandle handle = launcher->window->GetHandle();
	std::vector<std::string> expected;
	for (std::size_t i = 0; i < std::size(Tiles); ++i)
	{
		const TileCase& c = Tiles[i];
		Hub::TilePage& page = PageOf(c);
		Show(page);
		Pump();
		const Hub::TilePage::ImageBox& box = page.boxes[i % 4];
		// The icon's middle, the card's corner, the caption's text.
		for (const iVec2 point : {At(box.iconPanel, 150, 80), At(box.tile, 4, 4), At(box.label, 20, 20)})
		{
			desktop->MovePointer(handle, point.x, point.y);
			Pump();
			desktop->Click(handle, MOUSE_LEFT, point.x, point.y);
			const std::vector<Event> queued = Pump();
			// The press is the page's; the release goes on to the queue untouched.
			int downs = 0;
			int ups = 0;
			for (const Event& event : queued)
			{
				downs += event.id == EVENT_MOUSEDOWN && event.source == box.tile;
				ups += event.id == EVENT_MOUSEUP && event.source == box.tile;
			}
			EXPECT_EQ(downs, 0) << c.path;
			EXPECT_EQ(ups, 1) << c.path;
			expected.push_back(server.Base() + c.path);
			// The click leaves the tile plain although the pointer is still on it.
			EXPECT_EQ(box.iconPanel->GetColor(0), TintPlain) << c.path;
			EXPECT_EQ(box.label->GetColor(4), CaptionPlain) << c.path;
			desktop->MovePointer(handle, 900, 590);
			Pump();
		}
	}
	EXPECT_EQ(Opened(expected.size()), expected);
}

TEST_F(TilePageTest, HoverLightsTheTileOnlyWhileTheLauncherHasTheFocus)
{
	const Platform::WindowHandle handle = launcher->window->GetHandle();
	Hub::TilePage& page = *launcher->learnpanel;
	Show(page);
	Pump();
	const Hub::TilePage::ImageBox& box = page.boxes[2];
	const iVec2 on = At(box.tile, 150, 100);

	desktop->MovePointer(handle, on.x, on.y);
	Pump();
	EXPECT_EQ(box.iconPanel->GetColor(0), TintLit);
	EXPECT_EQ(box.label->GetColor(4), CaptionLit);
	// The other tiles and the other page's tiles are untouched.
	EXPECT_EQ(page.boxes[1].label->GetColor(4), CaptionPlain);
	EXPECT_EQ(launcher->communitypanel->boxes[2].label->GetColor(4), CaptionPlain);
	desktop->MovePointer(handle, 900, 590);
	Pump();
	EXPECT_EQ(box.iconPanel->GetColor(0), TintPlain);
	EXPECT_EQ(box.label->GetColor(4), CaptionPlain);

	// Another program's window has the focus: passing over the tile leaves it plain, and the
	// events go on to the queue.
	auto other = CreateWindow(u"Other", 0, 0, 200, 100, std::shared_ptr<Display>(), WINDOW_TITLEBAR);
	ASSERT_NE(other, nullptr);
	other->Activate();
	ASSERT_NE(ActiveWindow(), launcher->window);
	desktop->MovePointer(handle, on.x, on.y);
	const std::vector<Event> queued = Pump();
	EXPECT_EQ(box.iconPanel->GetColor(0), TintPlain);
	EXPECT_EQ(box.label->GetColor(4), CaptionPlain);
	bool entered = false;
	for (const Event& event : queued) entered = entered || (event.id == EVENT_MOUSEENTER && event.source == box.tile);
	EXPECT_TRUE(entered);
	desktop->MovePointer(handle, 900, 590);
	Pump();

	// Back in front, the fade takes its 100 ms and ends at the lit colours.
	launcher->window->Activate();
	desktop->MovePointer(handle, on.x, on.y);
	ASSERT_TRUE(LauncherTest::WaitUntil([&] {
		Pump();
		return !box.label->IsColorChanging(4) && !box.iconPanel->IsColorChanging(0);
	}));
	EXPECT_EQ(box.iconPanel->GetColor(0), TintLit);
	EXPECT_EQ(box.label->GetColor(4), CaptionLit);
}
