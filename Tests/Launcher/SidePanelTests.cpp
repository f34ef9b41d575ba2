/*
 * Drives the side navigation of a fully started launcher: layout, page selection, hover colours,
 * the profile area and the cropping of photos. The fixture starts the launcher, tests send mouse
 * events or profile data, and results are read from the widgets or from the log of a stub browser.
 * The working folder and the program search path belong to the whole process, so they are changed
 * before the start and put back after the launcher is gone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/HeadlessDisplay.h>

#include "HttpTestServer.h"
#include "Launcher.h"
#include "LauncherTestSupport.h"
#include "SidePanel.h"
#include "TestPaths.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;

namespace
{
	// The side navigation built by a launcher's start-up on a simulated desktop.
	class SidePanelTest : public LauncherTest::TempHomeTest
	{
	protected:
		HttpTestServer server;
		std::unique_ptr<Hub::Launcher> launcher;
		std::filesystem::path oldfolder;
		// Optional so that it can begin in SetUp, once the stub is written to the temporary home,
		// and end in TearDown before that home goes.
		std::optional<LauncherTest::PathPrefix> pathprefix;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			oldfolder = std::filesystem::current_path();
			// Must precede Start, because icons such as "Icons/close.svg" are loaded by relative
			// path.
			std::filesystem::current_path(OrvexTest::TestPath("ORVEX_LAUNCHER_DIR"));
			// A browser that only notes what it was asked to open.
			LauncherTest::WriteLoggingOpener(home / "bin");
			pathprefix.emplace(home / "bin");
			Platform::SetInteractive(false);
			auto backend = Platform::CreateHeadlessDisplayBackend();
			backend->frametop = 0;
			backend->frameside = 0;
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			PeekEvent();
			FlushEvents();
			Hub::LauncherSettings settings;
			settings.website = server.Base();
			settings.stallseconds = 2;
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 0;
			testing::internal::CaptureStdout();
			// A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use
			// `launcher` without checking it.
			ASSERT_TRUE(launcher->Start(exitcode));
			testing::internal::GetCapturedStdout();
		}

		void TearDown() override
		{
			// The launcher goes first, so that events it leaves behind are drained before the
			// search path, the folder and the home are restored.
			launcher.reset();
			PeekEvent();
			FlushEvents();
			pathprefix.reset();
			std::filesystem::current_path(oldfolder);
			TempHomeTest::TearDown();
		}

		Hub::SidePanel& Navigation() { return *launcher->sidepanel; }

		void Send(int32_t id, const std::shared_ptr<Widget>& source)
		{
			// Flushing lets queued handlers finish, so a test can check the widgets as soon as
			// this returns.
			EmitEvent(id, source, MOUSE_LEFT);
			FlushEvents();
		}

		std::string Opened()
		{
			// RunFile starts the browser without waiting for it.
			LauncherTest::WaitForLines(home / "xdg-open.log", 1);
			return LauncherTest::ReadText(home / "xdg-open.log");
		}

		// Pumps until the item's background fade has ended.
		bool FadeEnds(const std::shared_ptr<Widget>& item)
		{
			return LauncherTest::WaitUntil([&] {
				PeekEvent();
				return !item->IsColorChanging(0);
			});
		}
	};
}

TEST_F(SidePanelTest, BuildsHiddenWithFiveItemsAndTheVersion)
{
	Hub::SidePanel& nav = Navigation();
	EXPECT_TRUE(nav.panel->GetHidden());
	EXPECT_EQ(nav.panel->GetSize(), iVec2(240, 600));
	ASSERT_EQ(nav.items.size(), 5u);
	ASSERT_EQ(nav.selectionBars.size(), 5u);
	for (std::size_t i = 0; i < 5; ++i)
	{
		EXPECT_EQ(nav.items[i]->GetPosition(), iVec2(30, 100 + 36 * int32_t(i)));
		EXPECT_EQ(nav.items[i]->GetPixmap(), nullptr);
		// Each item holds its icon (loaded) and its caption.
		const auto& kids = nav.items[i]->GetKids();
		ASSERT_EQ(kids.size(), 2u);
		EXPECT_NE(kids[0]->GetPixmap(), nullptr) << i;
		EXPECT_EQ(kids[1]->GetText(), Hub::SidePanel::Captions[i]);
		// Bar and item share an index; at the start only the bar of item 0 shows.
		EXPECT_EQ(nav.selectionBars[i]->GetHidden(), i != 0);
	}
	EXPECT_EQ(nav.items[0]->GetColor(0), Vec4(0.2f, 0.2f, 0.2f, 0.5f));
	// Untouched items carry the root's colour. The transparent grey of the next test appears once
	// an item has lost the selection or the pointer.
	EXPECT_EQ(nav.items[1]->GetColor(0), launcher->ui->root->GetColor(0));
	// The version label has to stay the panel's last child for this check to find it.
	EXPECT_EQ(nav.panel->GetKids().back()->GetText(), u"Client v1.01");
}

TEST_F(SidePanelTest, ItemsSelectTheirPageAndHoverKeepsTheSelectionBright)
{
	Hub::SidePanel& nav = Navigation();
	launcher->content->SetHidden(false);
	nav.panel->SetHidden(false);
	Send(EVENT_MOUSEDOWN, nav.items[4]);
	EXPECT_EQ(nav.selectedIndex, 4);
	const auto& pages = launcher->content->GetKids();
	// Pages are matched to items by position, so another child placed among the content's children
	// would shift this check.
	for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i]->GetHidden(), i != 4) << i;
	for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(nav.selectionBars[i]->GetHidden(), i != 4) << i;
	EXPECT_EQ(nav.selectionBars[4]->GetColor(0), nav.panel->GetColor(5));
	// Checked without waiting: losing the selection clears the background at once, whereas leaving
	// with the pointer fades it.
	EXPECT_EQ(nav.items[0]->GetColor(0), Vec4(0.2f, 0.2f, 0.2f, 0.0f));

	// Over the selected item and away: 0.75, brighter than the 0.5 of the start.
	Send(EVENT_MOUSEENTER, nav.items[4]);
	Send(EVENT_MOUSELEAVE, nav.items[4]);
	ASSERT_TRUE(FadeEnds(nav.items[4]));
	EXPECT_EQ(nav.items[4]->GetColor(0), Vec4(0.2f, 0.2f, 0.2f, 0.75f));
	Send(EVENT_MOUSEENTER, nav.items[2]);
	Send(EVENT_MOUSELEAVE, nav.items[2]);
	ASSERT_TRUE(FadeEnds(nav.items[2]));
	EXPECT_EQ(nav.items[2]->GetColor(0), Vec4(0.2f, 0.2f, 0.2f, 0.0f));
}

TEST_F(SidePanelTest, ProfileTextsPhotoAndAccountKinds)
{
	Hub::SidePanel& nav = Navigation();
	// Before any profile the photo opens nothing: the log below would hold that opening too.
	Send(EVENT_MOUSEDOWN, nav.photo);
	EXPECT_FALSE(std::filesystem::exists(home / "xdg-open.log"));

	// Group 7 has no text of its own and falls back to the personal one. The default photo must be
	// there right after the call, without waiting for the given address.
	nav.SetUserInfo({{"name", "Somebody"}, {"primaryGroup", {{"id", 7}}}, {"photoUrl", "https://elsewhere/p.jpg"}, {"profileUrl", "https://site/u/5"}});
	EXPECT_EQ(nav.nameLabel->GetText(), u"Somebody");
	EXPECT_EQ(nav.accountLabel->GetText(), u"Personal account");
	ASSERT_NE(nav.photo->GetPixmap(), nullptr);
	EXPECT_EQ(nav.photo->GetPixmap()->size, iVec2(96, 96)) << "the default photo";
	Send(EVENT_MOUSEDOWN, nav.photo);
	EXPECT_EQ(Opened(), "https://site/u/5\n");

	// Missing keys leave the texts; no photo address means no picture.
	nav.SetUserInfo({{"name", 5}, {"primaryGroup", {{"id", "4"}}}});
	EXPECT_EQ(nav.nameLabel->GetText(), u"Somebody");
	EXPECT_EQ(nav.accountLabel->GetText(), u"Personal account");
	EXPECT_EQ(nav.photo->GetPixmap(), nullptr);
	nav.SetUserInfo(nullptr);
	EXPECT_EQ(nav.nameLabel->GetText(), u"Somebody");

	struct Kind
	{
		int group;
		const char16_t* text;
	};
	// Only exactly 4, 23 and 25 have their own texts; 0 and -4 show that other numbers, negative
	// ones included, get the personal one.
	for (const Kind& kind : {Kind{4, u"Admin account"}, Kind{23, u"Staff account"}, Kind{25, u"Partner account"}, Kind{0, u"Personal account"}, Kind{-4, u"Personal account"}})
	{
		EXPECT_EQ(Hub::SidePanel::AccountKind(kind.group), kind.text) << kind.group;
	}
}

TEST_F(SidePanelTest, APhotoIsCutToItsCentredSquare)
{
	// 300 by 200: columns 50 to 249 survive; each pixel says its own column.
	auto wide = CreatePixmap(300, 200, TEXTURE_RGBA);
	// The low bits hold the column and the top byte full alpha. Columns beyond 255 need more than
	// eight bits, hence the 0xffff mask below. The margin is (300 - 200) / 2 = 50, so the last
	// pixel comes from column 50 + 199 = 249.
	for (int32_t y = 0; y < 200; ++y)
		for (int32_t x = 0; x < 300; ++x) wide->WritePixel(x, y, uint32_t(x) | 0xff000000u);
	const auto square = Hub::SidePanel::CentredSquare(wide);
	ASSERT_NE(square, nullptr);
	EXPECT_EQ(square->size, iVec2(200, 200));
	EXPECT_EQ(square->ReadPixel(0, 0) & 0xffff, 50u);
	EXPECT_EQ(square->ReadPixel(199, 199) & 0xffff, 249u);
	// Tall, and odd margins rounded: 5 by 8 keeps rows 2 (1.5 rounded) to 6.
	auto tall = CreatePixmap(5, 8, TEXTURE_RGBA);
	for (int32_t y = 0; y < 8; ++y)
		for (int32_t x = 0; x < 5; ++x) tall->WritePixel(x, y, uint32_t(y));
	const auto cut = Hub::SidePanel::CentredSquare(tall);
	ASSERT_NE(cut, nullptr);
	EXPECT_EQ(cut->size, iVec2(5, 5));
	EXPECT_EQ(cut->ReadPixel(0, 0) & 0xff, 2u);
	const auto same = CreatePixmap(4, 4, TEXTURE_RGBA);
	// Compares pointers: an image that is already square comes back as the same object, not a
	// copy.
	EXPECT_EQ(Hub::SidePanel::CentredSquare(same), same);
	EXPECT_EQ(Hub::SidePanel::CentredSquare(nullptr), nullptr);
}
