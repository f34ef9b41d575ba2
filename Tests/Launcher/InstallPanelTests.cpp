#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <Orvex.h>
#include <Classes/GUI/WidgetColorSlots.h>
#include <Platform/Dialogs.h>
#include <Platform/HeadlessDisplay.h>

#include "HttpTestServer.h"
#include "InstallPanel.h"
#include "Launcher.h"
#include "LauncherTestSupport.h"
#include "SidePanel.h"
#include "UserData.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;
using LauncherTest::ReadText;
using LauncherTest::WriteText;

namespace
{
	// The launcher on a simulated desktop, the file service on loopback listing stable and beta.
	class InstallPanelTest : public LauncherTest::TempHomeTest
	{
	protected:
		Platform::HeadlessDisplayBackend* desktop = nullptr;
		HttpTestServer::FileService appdata;
		std::string appinfo = R"({"appInfo": {"defaultChannel": "beta", "clientVersions": ["1.01"]}})";
		Hub::LauncherSettings settings;
		std::unique_ptr<Hub::Launcher> launcher;
		std::shared_ptr<Hub::InstallPanel> panel;
		// Last, so it is destroyed first: a handler may still be using the members above when the test ends.
		HttpTestServer server;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			Platform::SetInteractive(false);
			SetPrintEnabled(true);
			auto backend = Platform::CreateHeadlessDisplayBackend();
			desktop = backend.get();
			desktop->frametop = 0;
			desktop->frameside = 0;
			desktop->SetMonitors({LauncherTest::MakeMonitor()});
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			PeekEvent();
			FlushEvents();
			settings.website = server.Base();
			// No reply here stalls on purpose: the limit only has to outlast a busy machine.
			settings.stallseconds = 10;
			appdata.versions = nlohmann::json::parse(R"([{"name": "stable", "time": 1700000000}, {"name": "beta", "time": 1700000100}])");
			server.handler = [this](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
				if (request.target == "/appdata/orvex/appinfo.json") return {200, appinfo};
				return appdata.Answer(request);
			};
		}

		void TearDown() override
		{
			if (panel && panel->versionThread) panel->versionThread->Wait();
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

		void SignIn(const std::string& token)
		{
			Hub::UserData data(settings.userdatakey);
			data.Get()["authenticationToken"] = token;
			ASSERT_TRUE(data.Save());
		}

		void Install(const nlohmann::json& clientsettings)
		{
			WriteText(DataFile("uninstall.json"), R"({"files": []})");
			WriteText(DataFile("clientsettings.json"), clientsettings.dump());
		}

		bool Start()
		{
			// One launcher window at a time: another would be found and brought forward.
			panel.reset();
			launcher.reset();
			// Queued events hold the last window alive.
			PeekEvent();
			FlushEvents();
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 99;
			testing::internal::CaptureStdout();
			bool started = launcher->Start(exitcode);
			const std::string printed = testing::internal::GetCapturedStdout();
			started = started && LauncherTest::SettleSignIn(*launcher, [] {
				PeekEvent();
				FlushEvents();
			});
			panel = launcher->installpanel;
			EXPECT_TRUE(started) << exitcode << " " << printed;
			return started && panel && panel->page;
		}

		std::vector<std::u16string> Items() const
		{
			std::vector<std::u16string> items;
			for (int32_t n = 0; n < panel->channelBox->CountItems(); ++n) items.push_back(panel->channelBox->GetItemText(n));
			return items;
		}

		std::vector<std::string> VersionRequests()
		{
			std::vector<std::string> targets;
			for (const auto& request : server.Requests())
			{
				if (request.target.find("action=getversions") != std::string::npos) targets.push_back(request.target);
			}
			return targets;
		}

		// What a tick of a timer does to the page; whether the page let it through.
		bool Tick(const std::shared_ptr<Timer>& timer)
		{
			Event event(EVENT_TIMERTICK, timer, 1, {}, {}, nullptr, WString());
			return panel->HandleEvent(event);
		}

		// The row of buttons as (x of Cancel, Update, Uninstall, Install); each 110 by 32.
		void ExpectCentredRow(bool pair)
		{
			const int32_t w = panel->installedView->GetSize().x;
			const int32_t centred = (w - 110) / 2;
			for (const auto& button : {panel->cancelButton, panel->updateButton, panel->uninstallButton, panel->installButton}) EXPECT_EQ(button->GetSize(), iVec2(110, 32));
			EXPECT_EQ(panel->cancelButton->GetPosition(), iVec2(centred, 200));
			EXPECT_EQ(panel->installButton->GetPosition(), iVec2(centred, 200));
			if (pair)
			{
				EXPECT_EQ(panel->updateButton->GetPosition(), iVec2(w / 2 - 114, 200));
				EXPECT_EQ(panel->uninstallButton->GetPosition().x - (panel->updateButton->GetPosition().x + 110), 8);
			}
			else
			{
				EXPECT_EQ(panel->uninstallButton->GetPosition(), iVec2(centred, 200));
			}
		}
	};
}

TEST_F(InstallPanelTest, TheInstalledChannelsTimeDecidesTheState)
{
	struct Case
	{
		const char* name;
		bool installed;
		const char* settings;
		const char16_t* status;
		bool update;
		bool uninstall;
		int32_t selected;
		bool shown;
	};
	const Case cases[] = {
		{"older install", true, R"({"installChannel": "stable", "lastUpdateTime": 1600000000})", u"An update is available", true, true, 0, true},
		{"same time", true, R"({"installChannel": "stable", "lastUpdateTime": 1700000000})", u"Application is up to date", false, true, 0, true},
		{"newer install", true, R"({"installChannel": "stable", "lastUpdateTime": 1800000000.5})", u"Application is up to date", false, true, 0, true},
		{"no time yet", true, R"({"installChannel": "stable"})", u"An update is available", true, true, 0, true},
		{"time as text", true, R"({"installChannel": "beta", "lastUpdateTime": "1800000000"})", u"An update is available", true, true, 1, true},
		// Without a record the default channel is chosen; an older time hides the installed view.
		{"no record, older", false, R"({"installChannel": "stable", "lastUpdateTime": 1})", u"An update is available", true, true, 1, false},
		{"no record, same", false, R"({"installChannel": "stable", "lastUpdateTime": 1700000000})", u"Application is up to date", false, false, 1, true},
		{"unlisted channel", true, R"({"installChannel": "nightly", "lastUpdateTime": 1})", u"Application is up to date", true, true, 0, true},
	};
	SignIn("tok");
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::filesystem::remove(DataFile("uninstall.json"));
		if (c.installed)
			Install(nlohmann::json::parse(c.settings));
		else
			WriteText(DataFile("clientsettings.json"), c.settings);
		ASSERT_TRUE(Start());
		EXPECT_EQ(Items(), (std::vector<std::u16string>{u"stable", u"beta"}));
		EXPECT_EQ(panel->channelBox->GetSelectedItem(), c.selected);
		EXPECT_EQ(panel->statusLabel->GetText(), c.status);
		EXPECT_EQ(panel->updateButton->GetHidden(), !c.update);
		EXPECT_EQ(panel->uninstallButton->GetHidden(), !c.uninstall);
		EXPECT_EQ(panel->updateAvailable, c.update && std::string(c.name) != "unlisted channel");
		EXPECT_EQ(panel->installedView->GetHidden(), !c.shown);
		EXPECT_TRUE(panel->page->GetHidden());
		EXPECT_EQ(panel->channels.size(), 2u);
		ExpectCentredRow(c.update);
		// The navigation's updates bar is lit exactly when an update is reported: in the highlight
		// colour once the sign-in has selected the first page.
		const auto& bars = launcher->sidepanel->selectionBars;
		ASSERT_GE(bars.size(), 2u);
		EXPECT_EQ(bars[1]->GetHidden(), !panel->updateAvailable);
		if (panel->updateAvailable) EXPECT_EQ(bars[1]->GetColor(0), launcher->sidepanel->panel->GetColor(WidgetColorSlots::HIGHLIGHT));
	}
	// Two synchronous requests per start, the page's own and the one after the stored token's
	// sign-in, the token and the version exactly so.
	const auto requests = VersionRequests();
	ASSERT_EQ(requests.size(), 2 * std::size(cases));
	for (const auto& target : requests) EXPECT_EQ(target, "/appdata/orvex/?action=getversions&authtoken=tok&clientversion=1.01");
}

TEST_F(InstallPanelTest, TheWidgetTreeAndTheInstallViewWithoutARecord)
{
	WriteText(DataFile("clientsettings.json"), R"({"installChannel": "nightly"})");
	SignIn("a&b c");
	ASSERT_TRUE(Start());
	EXPECT_EQ(HttpTestServer::Query(VersionRequests().at(0))["authtoken"], "a&b c");
	EXPECT_EQ(launcher->content->GetKids().at(1), panel->page);
	EXPECT_EQ(panel->panel, panel->page);
	EXPECT_EQ(panel->page->GetSize(), iVec2(700, 600));
	EXPECT_EQ(panel->page->GetColor(0), Vec4(0, 0, 0, 0));
	EXPECT_EQ(panel->installedView->GetColor(0), launcher->ui->root->GetColor(0));
	EXPECT_TRUE(panel->installPathLabel->GetHidden());
	EXPECT_EQ(panel->channelBox->GetPosition(), iVec2(100, 160));
	EXPECT_EQ(panel->channelBox->GetSize(), iVec2(500, 28));
	EXPECT_EQ(panel->channelLabel->GetText(), u"nightly");
	EXPECT_EQ(panel->statusLabel->GetSize(), iVec2(500, 30));
	EXPECT_TRUE(panel->progressBar->GetHidden());
	EXPECT_DOUBLE_EQ(panel->progressBar->GetProgress(), 0.3);
	EXPECT_TRUE(panel->cancelButton->GetHidden());
	const auto& kids = panel->page->GetKids();
	ASSERT_EQ(kids.size(), 7u);
	EXPECT_EQ(kids[0]->GetText(), u"Updates");
	EXPECT_FLOAT_EQ(kids[0]->GetFontScale(), 1.8f);
	EXPECT_EQ(kids[2]->GetText(), u"Channel:");
	EXPECT_EQ(panel->installButton->GetText(), u"Install");
	EXPECT_EQ(kids[5], panel->versionsLabel);
	EXPECT_TRUE(panel->versionsLabel->GetHidden());
	EXPECT_FALSE(panel->installButton->GetDisabled());
	EXPECT_EQ(kids[6], panel->installedView);
	// The launcher's folder exists, so the installed view shows until the check knows better.
	EXPECT_FALSE(panel->installedView->GetHidden());
	EXPECT_FALSE(Tick(panel->checkTimer));
	EXPECT_TRUE(panel->installedView->GetHidden());
	EXPECT_FALSE(panel->IsInstalled());

	// Installed meanwhile: once the page shows, a tick checks the versions and shows the view.
	Install(nlohmann::json{{"installChannel", "stable"}, {"lastUpdateTime", 1700000000}});
	EXPECT_FALSE(Tick(panel->checkTimer));
	EXPECT_TRUE(panel->installedView->GetHidden());
	EXPECT_EQ(VersionRequests().size(), 2u);
	launcher->content->SetHidden(false);
	panel->page->SetHidden(false);
	EXPECT_FALSE(Tick(panel->checkTimer));
	EXPECT_FALSE(panel->installedView->GetHidden());
	EXPECT_EQ(VersionRequests().size(), 3u);
	// While an update runs the check stays out of the way; so does a completion.
	std::filesystem::remove(DataFile("uninstall.json"));
	panel->progressBar->SetHidden(false);
	EXPECT_FALSE(Tick(panel->checkTimer));
	EXPECT_FALSE(panel->installedView->GetHidden());
	panel->progressBar->SetHidden(true);
	panel->completing = true;
	EXPECT_FALSE(Tick(panel->checkTimer));
	EXPECT_FALSE(panel->installedView->GetHidden());
	panel->completing = false;
	EXPECT_FALSE(Tick(panel->checkTimer));
	EXPECT_TRUE(panel->installedView->GetHidden());
}

TEST_F(InstallPanelTest, WithoutATokenNothingIsRequested)
{
	Install(nlohmann::json{{"installChannel", "stable"}, {"lastUpdateTime", 1}});
	ASSERT_TRUE(Start());
	EXPECT_FALSE(panel->CheckVersions());
	EXPECT_EQ(Tick(panel->versionTimer), false);
	EXPECT_EQ(panel->versionThread, nullptr);
	EXPECT_TRUE(VersionRequests().empty());
	EXPECT_EQ(panel->channelBox->CountItems(), 0);
	EXPECT_EQ(panel->statusLabel->GetText(), u"Application is up to date");
	EXPECT_FALSE(panel->updateAvailable);
	// A token of another type is no token.
	launcher->userdata.Get()["authenticationToken"] = 5;
	EXPECT_FALSE(panel->CheckVersions());
	EXPECT_TRUE(VersionRequests().empty());
}

TEST_F(InstallPanelTest, APollStartsOnATickAndIsAppliedOnALaterOne)
{
	Install(nlohmann::json{{"installChannel", "stable"}, {"lastUpdateTime", 1700000000}});
	SignIn("tok");
	// The start asks twice (the page, then the stored token's sign-in). The poll's reply is held until the second tick has been seen, so the poll is still running
	// then however fast it would end; the wait is bounded only against a test that never releases it.
	std::promise<void> release;
	const std::shared_future<void> released = release.get_future().share();
	const auto polls = std::make_shared<std::atomic<int>>(0);
	server.handler = [this, released, polls](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
		if (request.target.find("action=getversions") != std::string::npos && ++*polls == 3) released.wait_for(std::chrono::seconds(60));
		if (request.target == "/appdata/orvex/appinfo.json") return {200, appinfo};
		return appdata.Answer(request);
	};
	ASSERT_TRUE(Start());
	ASSERT_EQ(VersionRequests().size(), 2u);
	appdata.versions = nlohmann::json::parse(R"([{"name": "beta", "time": 5}, {"name": "stable", "time": 1800000000}])");

	// Two ticks emitted back to back start one poll and reach no one else; nothing changes
	// until a tick after it ended.
	// The timer outlives the test in the listener table: the count must too.
	const auto heard = std::make_shared<int32_t>(0);
	ListenEvent(EVENT_TIMERTICK, panel->versionTimer, [heard] { ++*heard; });
	EmitEvent(EVENT_TIMERTICK, panel->versionTimer, 1);
	const auto first = panel->versionThread;
	ASSERT_NE(first, nullptr);
	EmitEvent(EVENT_TIMERTICK, panel->versionTimer, 2);
	EXPECT_EQ(panel->versionThread, first);
	EXPECT_EQ(*heard, 0);
	release.set_value();
	first->Wait();
	EXPECT_EQ(VersionRequests().size(), 3u);
	EXPECT_EQ(Items(), (std::vector<std::u16string>{u"stable", u"beta"}));
	EXPECT_EQ(panel->statusLabel->GetText(), u"Application is up to date");
	// Applied now; a new poll waits until 3 seconds have passed since the last one started. The
	// start is moved to now so that a slow machine cannot have passed them already.
	panel->lastPollTime = Millisecs();
	EXPECT_FALSE(Tick(panel->versionTimer));
	EXPECT_EQ(panel->versionThread, nullptr);
	EXPECT_EQ(Items(), (std::vector<std::u16string>{u"beta", u"stable"}));
	EXPECT_EQ(panel->channelBox->GetSelectedItem(), 1);
	EXPECT_EQ(panel->statusLabel->GetText(), u"An update is available");
	EXPECT_TRUE(panel->updateAvailable);
	EXPECT_EQ(VersionRequests().size(), 3u);

	// A result that arrives while an update runs is dropped; the next one is applied.
	panel->lastPollTime = Millisecs() - 3000;
	appdata.versions = nlohmann::json::parse(R"([{"name": "stable", "time": 1900000000}])");
	EXPECT_FALSE(Tick(panel->versionTimer));
	ASSERT_NE(panel->versionThread, nullptr);
	panel->versionThread->Wait();
	panel->progressBar->SetHidden(false);
	panel->lastPollTime = Millisecs();
	EXPECT_FALSE(Tick(panel->versionTimer));
	EXPECT_EQ(Items(), (std::vector<std::u16string>{u"beta", u"stable"}));
	panel->progressBar->SetHidden(true);
	panel->lastPollTime = Millisecs() - 3000;
	EXPECT_FALSE(Tick(panel->versionTimer));
	panel->versionThread->Wait();
	panel->lastPollTime = Millisecs();
	EXPECT_FALSE(Tick(panel->versionTimer));
	EXPECT_EQ(Items(), (std::vector<std::u16string>{u"stable"}));
	EXPECT_EQ(VersionRequests().size(), 5u);
}

TEST_F(InstallPanelTest, FailedOrEmptyListsKeepThePageState)
{
	Install(nlohmann::json{{"installChannel", "stable"}, {"lastUpdateTime", 1600000000}});
	SignIn("tok");
	ASSERT_TRUE(Start());
	ASSERT_EQ(panel->statusLabel->GetText(), u"An update is available");
	const std::vector<std::u16string> listed = {u"stable", u"beta"};

	struct Case
	{
		int status;
		const char* body;
	};
	const Case failures[] = {
		{200, R"({"results": {"0": {"name": "stable", "time": 1}}})"},
		{200, "not json"},
		{500, R"({"results": [{"name": "stable", "time": 1}]})"},
	};
	for (const Case& c : failures)
	{
		server.handler = [&c](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {c.status, c.body}; };
		EXPECT_FALSE(panel->CheckVersions()) << c.body;
		EXPECT_EQ(Items(), listed) << c.body;
		EXPECT_EQ(panel->statusLabel->GetText(), u"An update is available") << c.body;
		EXPECT_FALSE(panel->updateButton->GetHidden()) << c.body;
		EXPECT_TRUE(panel->updateAvailable) << c.body;
	}

	// A list without the installed channel changes the box only.
	server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {200, R"({"results": [{"name": "beta", "time": 1}]})"}; };
	EXPECT_TRUE(panel->CheckVersions());
	EXPECT_EQ(Items(), std::vector<std::u16string>{u"beta"});
	EXPECT_EQ(panel->statusLabel->GetText(), u"An update is available");
	EXPECT_TRUE(panel->updateAvailable);
	// An empty list clears the box and keeps the status.
	server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {200, R"({"results": []})"}; };
	EXPECT_TRUE(panel->CheckVersions());
	EXPECT_EQ(panel->channelBox->CountItems(), 0);
	EXPECT_EQ(panel->channelBox->GetSelectedItem(), -1);
	EXPECT_TRUE(panel->channels.empty());
	EXPECT_EQ(panel->statusLabel->GetText(), u"An update is available");
	EXPECT_FALSE(panel->updateButton->GetHidden());
}

TEST_F(InstallPanelTest, WithoutAChannelInstallIsDisabledAndThePageSaysWhy)
{
	SignIn("tok");
	const char* unreadable[] = {"not json", R"({"results": []})", R"({"error": "down"})"};
	for (const char* body : unreadable)
	{
		server.handler = [body](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
			if (request.target == "/appdata/orvex/appinfo.json") return {404, "{}"};
			return {200, body};
		};
		ASSERT_TRUE(Start()) << body;
		EXPECT_FALSE(panel->versionsLabel->GetHidden()) << body;
		EXPECT_EQ(panel->versionsLabel->GetText(), u"The list of versions could not be read. It is asked for again shortly.");
		EXPECT_TRUE(panel->installButton->GetDisabled()) << body;
	}

	// A list read later enables it and the line goes; a failed poll after it keeps both.
	server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {200, R"({"results": [{"name": "stable", "time": 1}]})"}; };
	EXPECT_TRUE(panel->CheckVersions());
	EXPECT_TRUE(panel->versionsLabel->GetHidden());
	EXPECT_FALSE(panel->installButton->GetDisabled());
	server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {500, "down"}; };
	EXPECT_FALSE(panel->CheckVersions());
	EXPECT_TRUE(panel->versionsLabel->GetHidden());
	EXPECT_FALSE(panel->installButton->GetDisabled());
}

TEST_F(InstallPanelTest, ResizingKeepsTheButtonsCentred)
{
	Install(nlohmann::json{{"installChannel", "stable"}, {"lastUpdateTime", 1600000000}});
	SignIn("tok");
	ASSERT_TRUE(Start());
	ExpectCentredRow(true);
	for (const iVec2 size : {iVec2(1200, 700), iVec2(1001, 650), iVec2(960, 600)})
	{
		// As the desktop resizes it: the new size arrives as a message.
		desktop->SetShape(launcher->window->GetHandle(), {0, 0, size.x, size.y});
		PeekEvent();
		EXPECT_EQ(panel->installedView->GetSize().x, size.x - 260);
		ExpectCentredRow(true);
	}
	// Up to date: Uninstall alone in the middle.
	WriteText(DataFile("clientsettings.json"), "{}");
	launcher->clientsettings.Get()["lastUpdateTime"] = 1700000000;
	EXPECT_TRUE(panel->CheckVersions());
	EXPECT_TRUE(panel->updateButton->GetHidden());
	desktop->SetShape(launcher->window->GetHandle(), {0, 0, 1111, 640});
	PeekEvent();
	ExpectCentredRow(false);
}

TEST_F(InstallPanelTest, CancelPutsTheButtonsBackAndFlagsTheJob)
{
	Install(nlohmann::json{{"installChannel", "stable"}, {"lastUpdateTime", 1700000000}});
	ASSERT_TRUE(Start());
	// An update under way, as its start leaves the page.
	auto job = std::make_shared<Hub::InstallPanel::DownloadInfo>();
	panel->job = job;
	// A worker that has not noticed the flag yet: cancelling must not wait for it.
	auto release = std::make_shared<std::atomic<bool>>(false);
	panel->updateThread = CreateThread([release] {
		while (!*release) Sleep(5);
	}, true);
	const std::weak_ptr<Thread> worker = panel->updateThread;
	panel->progressTimer = CreateTimer(100);
	panel->progressBar->SetHidden(false);
	panel->cancelButton->SetHidden(false);
	panel->updateButton->SetHidden(true);
	panel->uninstallButton->SetHidden(true);
	panel->channelLabel->SetHidden(true);
	panel->statusLabel->SetText(u"Downloading...");

	// The check timer stays quiet while the progress timer exists.
	EXPECT_TRUE(Tick(panel->checkTimer));
	Event action(EVENT_WIDGETACTION, panel->cancelButton, 0, {}, {}, nullptr, WString());
	EXPECT_TRUE(panel->HandleEvent(action));
	EXPECT_TRUE(job->cancel);
	EXPECT_EQ(panel->job, nullptr);
	EXPECT_EQ(panel->updateThread, nullptr);
	EXPECT_EQ(panel->progressTimer, nullptr);
	EXPECT_TRUE(panel->progressBar->GetHidden());
	EXPECT_TRUE(panel->cancelButton->GetHidden());
	EXPECT_FALSE(panel->updateButton->GetHidden());
	EXPECT_FALSE(panel->uninstallButton->GetHidden());
	EXPECT_FALSE(panel->channelLabel->GetHidden());
	EXPECT_EQ(panel->statusLabel->GetText(), u"An update is available");
	EXPECT_FALSE(panel->installedView->GetHidden());
	ExpectCentredRow(true);
	ASSERT_FALSE(worker.expired());
	EXPECT_EQ(worker.lock()->GetState(), Thread::RUNNING);
	*release = true;
	worker.lock()->Wait();
	EXPECT_FALSE(Tick(panel->checkTimer));
	EXPECT_TRUE(worker.expired());

	// Without an install record the install view comes back.
	std::filesystem::remove(DataFile("uninstall.json"));
	EXPECT_TRUE(panel->HandleEvent(action));
	EXPECT_TRUE(panel->installedView->GetHidden());
}

TEST_F(InstallPanelTest, QuitWaitsForACancelledUpdateThenSavesAndExits)
{
	WriteText(DataFile("clientsettings.json"), R"({"kept": 1})");
	SignIn("tok");
	GTEST_FLAG_SET(death_test_style, "fast");
	EXPECT_EXIT(
		{
			if (!Start()) std::_Exit(3);
			// A worker that never notices the flag, as one stuck in a transfer.
			auto job = std::make_shared<Hub::InstallPanel::DownloadInfo>();
			panel->job = job;
			panel->updateThread = CreateThread([] { Sleep(60000); }, true);
			launcher->clientsettings.Get()["installChannel"] = "beta";
			launcher->userdata.Get()["id"] = 7;
			const uint32_t start = Millisecs();
			EmitEvent(EVENT_QUIT);
			std::fprintf(stderr, "returned after %u ms\n", Millisecs() - start);
			std::_Exit(4);
		},
		testing::ExitedWithCode(0), "");
	// The settings page's own keys are there too; only these two matter here.
	const nlohmann::json saved = nlohmann::json::parse(ReadText(DataFile("clientsettings.json")));
	EXPECT_EQ(saved["installChannel"], "beta");
	EXPECT_EQ(saved["kept"], 1);
	Hub::UserData again(settings.userdatakey);
	ASSERT_TRUE(again.Load());
	EXPECT_EQ(again.Get()["id"], 7);
	EXPECT_EQ(again.Get()["authenticationToken"], "tok");
}
