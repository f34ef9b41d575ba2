#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/EventPump.h>

#include "../Painting/PaintingTestSupport.h"
#include "HttpTestServer.h"
#include "InstallPanel.h"
#include "Launcher.h"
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
	void SavePng(const PaintingTest::Image& image, const std::string& path)
	{
		cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
		uint8_t* data = cairo_image_surface_get_data(surface);
		const int stride = cairo_image_surface_get_stride(surface);
		for (int y = 0; y < image.height; ++y) std::copy_n(&image.pixels[std::size_t(y) * image.width], image.width, reinterpret_cast<uint32_t*>(data + y * stride));
		cairo_surface_mark_dirty(surface);
		cairo_surface_write_to_png(surface, path.c_str());
		cairo_surface_destroy(surface);
	}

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

		// What the server shows of the client area once it matches the window's back buffer.
		PaintingTest::Image Shot()
		{
			PaintingTest::Image shot;
			const auto deadline = std::chrono::steady_clock::now() + 3s;
			Platform::Canvas& canvas = launcher->window->GetPainter().GetCanvas();
			do
			{
				GetGameEngine()->GetPump().Pump(20);
				while (PeekEvent()) launcher->Dispatch(WaitEvent());
				shot = Grab();
				if (shot.width == 0) return shot;
				const PaintingTest::Image buffer = PaintingTest::CanvasImage(canvas);
				bool same = buffer.width >= shot.width && buffer.height >= shot.height;
				for (int y = 0; same && y < shot.height; ++y)
				{
					for (int x = 0; same && x < shot.width; ++x) same = (buffer.At(x, y) & 0xffffff) == (shot.At(x, y) & 0xffffff);
				}
				if (same) break;
			} while (std::chrono::steady_clock::now() < deadline);
			return shot;
		}

		PaintingTest::Image Grab()
		{
			PaintingTest::Image shot;
			::Display* reader = XOpenDisplay(nullptr);
			if (reader == nullptr) return shot;
			const iVec2 client = launcher->window->ClientSize();
			XImage* image = XGetImage(reader, ::Window(launcher->window->GetHandle()), 0, 0, unsigned(client.x), unsigned(client.y), AllPlanes, ZPixmap);
			if (image != nullptr)
			{
				shot.width = client.x;
				shot.height = client.y;
				shot.pixels.resize(std::size_t(client.x) * client.y);
				for (int y = 0; y < client.y; ++y)
				{
					for (int x = 0; x < client.x; ++x) shot.pixels[std::size_t(y) * client.x + x] = 0xff000000u | (uint32_t(XGetPixel(image, x, y)) & 0xffffff);
				}
				XDestroyImage(image);
			}
			XCloseDisplay(reader);
			return shot;
		}

		// The shot beside the test binary, compared with the reference of that name.
		void ExpectLooksAsBefore(const PaintingTest::Image& shot, const std::string& name)
		{
			const std::string actual = std::string(ORVEX_TEST_BINARY_DIR) + "/" + name;
			const std::string golden = std::string(ORVEX_SOURCE_DIR) + "/Tests/Data/GUI/" + name;
			SavePng(shot, actual);
			if (const char* update = std::getenv("ORVEX_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1")
			{
				SavePng(shot, golden);
				return;
			}
			PaintingTest::Image expected;
			ASSERT_TRUE(PaintingTest::LoadPng(golden, expected)) << golden;
			const PaintingTest::Difference difference = PaintingTest::Compare(shot, expected, 8);
			// Text edges may move by a shade between FreeType builds; shapes may not.
			EXPECT_LT(difference.over, 50u) << "largest difference " << difference.largest << ", see " << actual;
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
