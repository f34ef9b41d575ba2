#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/EventPump.h>

#include "../Painting/PaintingTestSupport.h"
#include "HttpTestServer.h"
#include "InstallPanel.h"
#include "Launcher.h"
#include "LauncherShot.h"
#include "LauncherTestSupport.h"
#include "LoginPanel.h"
#include "SidePanel.h"
#include "UserData.h"

using namespace Orvex;
using namespace std::chrono_literals;
using LauncherTest::HttpTestServer;
using LauncherTest::WriteText;

namespace
{
	// The updates page in the launcher's own window on the X server, signed in, against the file
	// service on loopback listing stable and beta.
	class InstallPanelGuiTest : public LauncherTest::TempHomeTest
	{
	protected:
		HttpTestServer server;
		HttpTestServer::FileService appdata;
		Hub::LauncherSettings settings;
		std::unique_ptr<Hub::Launcher> launcher;
		std::shared_ptr<Hub::InstallPanel> panel;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			const char* name = std::getenv("DISPLAY");
			if (name == nullptr || name[0] == 0) GTEST_SKIP() << "no DISPLAY";
			auto backend = Platform::CreateX11DisplayBackend();
			if (!backend) GTEST_SKIP() << "the display does not open";
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			Platform::SetInteractive(false);
			settings.website = server.Base();
			settings.stallseconds = 2;
			appdata.versions = nlohmann::json::parse(R"([{"name": "stable", "time": 1700000000}, {"name": "beta", "time": 1700000100}])");
			server.handler = [this](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
				if (request.target == "/appdata/orvex/appinfo.json") return {200, R"({"appInfo": {"defaultChannel": "stable", "clientVersions": ["1.01"]}})"};
				return appdata.Answer(request);
			};
			Hub::UserData data(settings.userdatakey);
			data.Get()["authenticationToken"] = "tok";
			ASSERT_TRUE(data.Save());
		}

		void TearDown() override
		{
			panel.reset();
			launcher.reset();
			PeekEvent();
			FlushEvents();
			TempHomeTest::TearDown();
		}

		std::filesystem::path DataFile(const char* name) const
		{
			return home / ".local/share/Orvex" / name;
		}

		// The launcher as a sign-in leaves it, with the updates page chosen.
		void Start()
		{
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 99;
			testing::internal::CaptureStdout();
			const bool started = launcher->Start(exitcode);
			testing::internal::GetCapturedStdout();
			ASSERT_TRUE(started);
			panel = launcher->installpanel;
			// The stored token signs in at start; once that is done the updates item is chosen.
			for (int n = 0; n < 1000 && launcher->loginpanel->loginThread; ++n)
			{
				PeekEvent();
				FlushEvents();
				Sleep(5);
			}
			ASSERT_EQ(launcher->loginpanel->loginThread, nullptr);
			ASSERT_FALSE(launcher->content->GetHidden());
			launcher->sidepanel->HandleEvent(Event(EVENT_MOUSEDOWN, launcher->sidepanel->items[1], MOUSE_LEFT, iVec2(0, 0), iVec2(0, 0), nullptr, WString()));
		}

		PaintingTest::Image Shot()
		{
			return LauncherTest::Shot(*launcher);
		}

		static void ExpectLooksAsBefore(const PaintingTest::Image& shot, const std::string& name)
		{
			LauncherTest::ExpectLooksAsBefore(shot, name);
		}

		// Whether anything but the view's own colour is drawn inside a widget's rectangle.
		bool Drawn(const PaintingTest::Image& shot, const std::shared_ptr<Widget>& widget)
		{
			const iVec2 at = widget->GetPosition(true);
			const iVec2 size = widget->GetSize();
			const uint32_t plain = shot.At(at.x - 2, at.y - 2) & 0xffffff;
			for (int y = at.y; y < at.y + size.y; ++y)
			{
				for (int x = at.x; x < at.x + size.x; ++x)
				{
					if ((shot.At(x, y) & 0xffffff) != plain) return true;
				}
			}
			return false;
		}
	};
}

TEST_F(InstallPanelGuiTest, AnUpdateAndThenUpToDate)
{
	WriteText(DataFile("uninstall.json"), R"({"files": []})");
	WriteText(DataFile("clientsettings.json"), R"({"installChannel": "stable", "lastUpdateTime": 1600000000})");
	Start();
	ASSERT_EQ(panel->statusLabel->GetText(), u"An update is available");
	const PaintingTest::Image shot = Shot();
	ASSERT_EQ(shot.width, 960);
	ASSERT_EQ(shot.height, 600);
	ExpectLooksAsBefore(shot, "install-page-update.png");
	EXPECT_TRUE(Drawn(shot, panel->updateButton));
	EXPECT_TRUE(Drawn(shot, panel->uninstallButton));
	EXPECT_TRUE(Drawn(shot, panel->statusLabel));

	// Brought up to date: Uninstall alone, centred.
	launcher->clientsettings.Get()["lastUpdateTime"] = 1700000000;
	ASSERT_TRUE(panel->CheckVersions());
	EXPECT_EQ(panel->statusLabel->GetText(), u"Application is up to date");
	const PaintingTest::Image after = Shot();
	ASSERT_EQ(after.width, 960);
	ExpectLooksAsBefore(after, "install-page-uptodate.png");
	EXPECT_TRUE(Drawn(after, panel->uninstallButton));
}

TEST_F(InstallPanelGuiTest, WithoutARecordTheInstallViewShowsAfterTheCheck)
{
	WriteText(DataFile("clientsettings.json"), R"({"installChannel": "nightly"})");
	Start();
	EXPECT_FALSE(panel->installedView->GetHidden());
	// The check timer's next tick.
	const auto deadline = std::chrono::steady_clock::now() + 6s;
	while (!panel->installedView->GetHidden() && std::chrono::steady_clock::now() < deadline)
	{
		GetGameEngine()->GetPump().Pump(50);
		while (PeekEvent()) launcher->Dispatch(WaitEvent());
	}
	ASSERT_TRUE(panel->installedView->GetHidden());
	const PaintingTest::Image shot = Shot();
	ASSERT_EQ(shot.width, 960);
	ExpectLooksAsBefore(shot, "install-page-install.png");
	EXPECT_TRUE(Drawn(shot, panel->installButton));
	EXPECT_TRUE(Drawn(shot, panel->channelBox));
}
