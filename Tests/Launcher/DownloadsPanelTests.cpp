/*
 * Drives the launcher's mods page from listing to running game: tiles built from the site's
 * listings, the dialog a tile opens, and its download, install, play and uninstall. The fixture
 * replaces the outside world with a headless display, a loopback site, a Steam library under the
 * test's home and a script named "steam". A test fills the site, calls Start and then BuildLists,
 * and acts through Click and Act, which emit the events a user would cause. The dialog works on
 * one selected tile, and its button follows from whether that mod is downloaded and installed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/HeadlessDisplay.h>

#include "DownloadInfo.h"
#include "DownloadsPanel.h"
#include "HttpTestServer.h"
#include "Launcher.h"
#include "LauncherTestSupport.h"
#include "TestCertificates.h"
#include "TestPaths.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;
using LauncherTest::ReadText;
using LauncherTest::RunIn;
using LauncherTest::WriteText;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace
{
	// The launcher on a simulated desktop with the mods page built into its content area (start-up
	// never builds it), the mod listings on loopback, the game found through a Steam folder under
	// the test's home, and a program "steam" on PATH that writes where and with what it ran.
	class DownloadsPanelTest : public LauncherTest::TempHomeTest
	{
	protected:
		// The server's handler answers from this, so a test fills its listings and files before
		// the page asks for them.
		HttpTestServer::ModSite site;
		// SetUp points this at the loopback server. A test that needs other values sets them
		// before Start, which makes the launcher from it.
		Hub::LauncherSettings settings;
		std::unique_ptr<Hub::Launcher> launcher;
		// The page that Start built. Click, Maps and WaitForDownload act on this one, not on later
		// pages from NewPage.
		std::shared_ptr<Hub::DownloadsPanel> page;
		// Every page the test built: the listener table keeps them after the launcher is gone.
		std::vector<std::shared_ptr<Hub::DownloadsPanel>> pages;
		fs::path oldfolder;
		std::string oldpath;
		fs::path data;
		fs::path game;
		fs::path steam;
		// Last, so it is destroyed first: a handler may still be using the members above.
		HttpTestServer server;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			// The texture plug-in is opened from the program's folder, as beside the installed program.
			oldfolder = fs::current_path();
			fs::current_path(OrvexTest::TestPath("ORVEX_LAUNCHER_DIR"));
			// Boxes then write their text to standard error instead of waiting for an answer,
			// which is what Act returns.
			Platform::SetInteractive(false);
			SetPrintEnabled(true);
			auto backend = Platform::CreateHeadlessDisplayBackend();
			backend->frametop = 0;
			backend->frameside = 0;
			backend->SetMonitors({LauncherTest::MakeMonitor()});
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			// Clears the queue, so events from before this point do not reach the test.
			PeekEvent();
			FlushEvents();
			settings.website = server.Base();
			settings.stallseconds = 2;
			server.handler = [this](const HttpTestServer::Request& request) { return site.Answer(request); };

			data = home / ".local/share/Talvoro";
			steam = home / ".local/share/Steam";
			// The game is found in steps: this file names the library home/lib, the manifest for
			// 2310 there names the folder "Quake", and the game lies in
			// steamapps/common/Quake/rerelease of that library.
			WriteText(steam / "steamapps/libraryfolders.vdf", "\"libraryfolders\" { \"0\" { \"path\" \"" + (home / "lib").string() + "\" } }");
			WriteText(home / "lib/steamapps/appmanifest_2310.acf", "\"AppState\"\n{\n\t\"installdir\"\t\t\"Quake\"\n}\n");
			game = home / "lib/steamapps/common/Quake/rerelease";
			WriteText(game / "id1/pak0.pak", "PACK");

			// The script writes to a temporary file and renames it, so steam.log is complete as
			// soon as it exists. The brackets around each argument show where one ends, even when
			// it contains spaces.
			WriteText(home / "bin/steam", "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" + (home / "steam.log.tmp").string() + "\"\nmv \"" +
				(home / "steam.log.tmp").string() + "\" \"" + (home / "steam.log").string() + "\"\n");
			fs::permissions(home / "bin/steam", fs::perms::owner_all);
			if (const char* path = std::getenv("PATH")) oldpath = path;
			// The test's folder goes first, so its "steam" is found before an installed one, while
			// zip and the other tools are still found through the old path.
			setenv("PATH", ((home / "bin").string() + ":" + oldpath).c_str(), 1);
		}

		void TearDown() override
		{
			// The pages were made from the launcher and stay in the listener table, so they must
			// stop listening before the launcher goes. Otherwise an event of a later test would
			// reach a page whose launcher no longer exists.
			for (const auto& built : pages) built->listening = false;
			pages.clear();
			page.reset();
			launcher.reset();
			PeekEvent();
			FlushEvents();
			// Path and current folder belong to the whole process, so both are put back for the
			// tests that follow.
			setenv("PATH", oldpath.c_str(), 1);
			fs::current_path(oldfolder);
			TempHomeTest::TearDown();
		}

		// Start-up, a token in the user data (without one at start nothing signs in), and the
		// page built over the content area.
		void Start()
		{
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 99;
			testing::internal::CaptureStdout();
			const bool started = launcher->Start(exitcode);
			// The capture ends before the first ASSERT, since a failing ASSERT returns at once and
			// would leave standard output captured.
			testing::internal::GetCapturedStdout();
			ASSERT_TRUE(started);
			ASSERT_TRUE(launcher->downloadspanel);
			// Start-up makes the page object but none of its widgets.
			EXPECT_FALSE(launcher->downloadspanel->pagePanel);
			launcher->userdata.Get()["authenticationToken"] = "tok";
			page = NewPage();
		}

		std::shared_ptr<Hub::DownloadsPanel> NewPage()
		{
			auto fresh = std::make_shared<Hub::DownloadsPanel>(*launcher);
			const iVec2 area = launcher->content->GetSize();
			fresh->Build(0, 0, area.x, area.y, launcher->content);
			// Recorded so that TearDown can switch off its listening.
			pages.push_back(fresh);
			return fresh;
		}

		// BuildLists with its printed lines (picture loads and saves) swallowed.
		void BuildLists(const std::shared_ptr<Hub::DownloadsPanel>& which)
		{
			testing::internal::CaptureStdout();
			which->BuildLists();
			testing::internal::GetCapturedStdout();
		}

		// A JPEG of one colour made by ImageMagick.
		std::string Picture(const std::string& colour)
		{
			const fs::path file = home / ("picture-" + colour + ".jpg");
			EXPECT_EQ(RunIn(home, {"/usr/bin/convert", "-size", "64x48", "xc:" + colour, file.string()}), 0);
			return ReadText(file);
		}

		static json Listing(int id, const std::string& title, const std::string& picture = std::string())
		{
			// The extra braces make "files" a list holding one object, while "primaryScreenshot"
			// below is a plain object. The address here leads nowhere; tests that download replace
			// it through Served.
			json record = {{"id", id}, {"title", title}, {"description", "<p>About " + title + "</p>"}, {"files", {{{"url", "http://x/" + std::to_string(id) + ".zip"}}}}};
			if (!picture.empty()) record["primaryScreenshot"] = {{"url", picture}};
			return record;
		}

		void List(const std::vector<json>& updated, const std::vector<json>& popular = {})
		{
			// The updated list fills the first row of tiles and the popular list the second. When
			// popular is left out it is served as an empty list, which gives a row without tiles.
			site.listings["updated"] = json({{"results", updated}}).dump();
			site.listings["popular"] = json({{"results", popular}}).dump();
		}

		// Zips the files (name -> content) as the downloaded archive of mod id.
		void MakeArchive(int id, const std::map<std::string, std::string>& files)
		{
			const fs::path stage = home / ("stage" + std::to_string(id));
			// Starts from an empty folder, so a second archive for the same id holds none of the
			// first one's files.
			fs::remove_all(stage);
			for (const auto& [name, content] : files) WriteText(stage / name, content);
			fs::create_directories(data / "Downloads");
			const std::string archive = (data / "Downloads" / (std::to_string(id) + ".zip")).string();
			// zip adds to an archive that already exists, so the old one has to go first.
			fs::remove(archive);
			// Run inside the stage folder, so that entries are named from the mod's root, as
			// "mod.json" and "maps/start.bsp".
			ASSERT_EQ(RunIn(stage, {"zip", "-q", "-r", archive, "."}), 0);
		}

		// As the interface reports them: listeners first, then the queue, which the test empties.
		static void Emit(int32_t id, const std::shared_ptr<Object>& source)
		{
			EmitEvent(id, source);
			PeekEvent();
			FlushEvents();
		}

		void Click(int index)
		{
			// The index runs through both rows, the updated tiles first, and at throws when there
			// is no such tile.
			Emit(EVENT_MOUSEDOWN, page->tiles.at(std::size_t(index))->panel);
		}

		// The text a box would show (boxes write it to standard error without a user).
		std::string Act(const std::shared_ptr<Widget>& button)
		{
			testing::internal::CaptureStdout();
			testing::internal::CaptureStderr();
			// The action runs inside this call, so a box it shows is already in the capture; an
			// empty result means there was none.
			Emit(EVENT_WIDGETACTION, button);
			testing::internal::GetCapturedStdout();
			return testing::internal::GetCapturedStderr();
		}

		// What the fake Steam wrote: its folder, then each argument in brackets (the log appears
		// whole); empty when it did not run at all.
		std::string SteamLog()
		{
			// The log stays after it is read, so within one test it can prove just one start of
			// Steam.
			const fs::path log = home / "steam.log";
			LauncherTest::WaitUntil([&] { return fs::exists(log); });
			return ReadText(log);
		}

		// What the page asked of the site (start-up's own request left out).
		std::vector<std::string> Targets()
		{
			std::vector<std::string> targets;
			for (const auto& request : server.Requests())
			{
				if (request.target != "/appdata/orvex/appinfo.json") targets.push_back(request.target);
			}
			return targets;
		}

		static std::string Text(const std::shared_ptr<Widget>& widget)
		{
			return widget->GetText().ToString();
		}

		std::vector<std::u16string> Maps() const
		{
			std::vector<std::u16string> items;
			for (int32_t n = 0; n < page->mapsComboBox->CountItems(); ++n) items.push_back(page->mapsComboBox->GetItemText(n));
			return items;
		}
	};
}

TEST_F(DownloadsPanelTest, StartUpMakesThePageButNeverBuildsIt)
{
	Start();
	// The content area holds the five built pages and the one this test built.
	EXPECT_EQ(launcher->content->GetKids().size(), 6u);
	EXPECT_TRUE(page->pagePanel->GetHidden());
	EXPECT_EQ(page->pagePanel->GetPosition(), iVec2(0, 0));
	EXPECT_EQ(page->pagePanel->GetSize(), launcher->content->GetSize());
	EXPECT_EQ(page->selectedTile, -1);
	// The same number stands in the name of the manifest that SetUp wrote, which is how the game
	// folder below is found.
	EXPECT_EQ(page->gameManager.appId, 2310u);
	EXPECT_EQ(page->gameManager.GetGameFolder(), WString(game.string()));
	// Building the page sends nothing; the requests come from BuildLists.
	EXPECT_TRUE(Targets().empty());
}

TEST_F(DownloadsPanelTest, ListingsBuildTwoRowsOfTilesAndCacheRecordsAndPictures)
{
	site.files["/pictures/1.jpg"] = {200, Picture("red")};
	site.files["/pictures/2.jpg"] = {200, Picture("blue")};
	json fraction = Listing(0, "Fraction", server.Base() + "pictures/2.jpg");
	// A fractional id still counts as a number. It is cut to 2 for the tile and its cache files,
	// while the stored record keeps 2.7.
	fraction["id"] = 2.7;
	fraction["description"] = 7;
	json untitled = Listing(4, "");
	// A title that is no text gives an empty label, and a screenshot that is no object gives no
	// picture. Neither costs the mod its tile.
	untitled["title"] = 5;
	untitled["primaryScreenshot"] = "no object";
	// This picture address is a path on the machine, not a web address: nothing is fetched or
	// cached and the tile has no picture. The id 1e300 in the same list is numeric, but far beyond
	// what an int can hold, and gets no tile.
	json local = Listing(5, "Local", "/etc/hostname");
	// Records without a numeric id are skipped.
	List({Listing(1, "Alpha", server.Base() + "pictures/1.jpg"), fraction, {{"title", "no id"}}, {{"id", "3"}, {"title", "text id"}}, {{"id", true}}, 42, untitled},
		{local, {{"id", 1e300}}});
	Start();
	BuildLists(page);

	// The order is part of the check: the first row's listing and its pictures are fetched before
	// the second listing is asked for. No request appears for the picture of mod 5.
	const std::vector<std::string> expected = {"/community/api/downloads/files?sortBy=updated&sortDir=desc", "/pictures/1.jpg", "/pictures/2.jpg",
		"/community/api/downloads/files?sortBy=popular&sortDir=desc"};
	EXPECT_EQ(Targets(), expected);
	for (const auto& request : server.Requests())
	{
		if (request.target.find("/downloads/files") != std::string::npos) EXPECT_EQ(request.headers.at("authorization"), "Bearer tok");
	}

	ASSERT_EQ(page->tiles.size(), 4u);
	// Tiles are 132 wide with a gap of 10, so a row runs 0, 142, 284. The second row starts again
	// at 0 and lies 280 lower, at 400 instead of 120. Of the tile's height of 211 the picture
	// takes 171, which leaves 40 below it.
	const struct
	{
		int id;
		std::string title;
		iVec2 at;
		bool picture;
	} tiles[] = {{1, "Alpha", {0, 120}, true}, {2, "Fraction", {142, 120}, true}, {4, "", {284, 120}, false}, {5, "Local", {0, 400}, false}};
	for (std::size_t n = 0; n < 4; ++n)
	{
		SCOPED_TRACE(n);
		const auto& tile = *page->tiles[n];
		EXPECT_EQ(tile.id, tiles[n].id);
		EXPECT_EQ(Text(tile.label), tiles[n].title);
		EXPECT_EQ(tile.panel->GetPosition(), tiles[n].at);
		EXPECT_EQ(tile.panel->GetSize(), iVec2(132, 211));
		EXPECT_EQ(tile.panel->GetParent(), page->pagePanel);
		const auto picture = tile.overlay->GetParent();
		EXPECT_EQ(picture->GetSize(), iVec2(132, 171));
		EXPECT_EQ(picture->GetPixmap() != nullptr, tiles[n].picture);
		// Picture and label take no mouse input, so it is left to the tile's panel, the source
		// that the page's mouse events name.
		EXPECT_FALSE(picture->GetInteractive());
		EXPECT_FALSE(tile.label->GetInteractive());
		EXPECT_EQ(tile.label->GetStyle(), LABEL_MIDDLE | LABEL_ELLIPSIS);
		EXPECT_TRUE(fs::exists(data / "FileInfo" / (std::to_string(tiles[n].id) + ".json")));
	}
	// This is the last tile over both rows, not the last of the first row.
	EXPECT_EQ(page->lastOverlay, page->tiles[3]->overlay);

	// Each record is kept whole; the pictures are kept as JPEG files.
	EXPECT_EQ(json::parse(ReadText(data / "FileInfo/1.json")), Listing(1, "Alpha", server.Base() + "pictures/1.jpg"));
	EXPECT_EQ(json::parse(ReadText(data / "FileInfo/2.json"))["id"], 2.7);
	// FF D8 are the bytes every JPEG file starts with.
	EXPECT_EQ(ReadText(data / "Mods/1.jpg").substr(0, 2), "\xFF\xD8");
	EXPECT_TRUE(fs::exists(data / "Mods/2.jpg"));
	EXPECT_FALSE(fs::exists(data / "Mods/5.jpg"));
	EXPECT_FALSE(fs::exists(data / "FileInfo/3.json"));

	// A later page takes the pictures from the cache.
	const std::size_t before = Targets().size();
	auto again = NewPage();
	BuildLists(again);
	// The two more requests are the listings, which are asked for afresh each time; neither
	// picture is fetched again.
	EXPECT_EQ(Targets().size(), before + 2);
	ASSERT_EQ(again->tiles.size(), 4u);
	EXPECT_NE(again->tiles[0]->overlay->GetParent()->GetPixmap(), nullptr);
}

TEST_F(DownloadsPanelTest, RepliesWithoutAListOfResultsGiveTheRowLabelsAlone)
{
	Start();
	// These are, in order, results that are an object, null or absent, a reply that is no JSON, a
	// list at the top level, an error message and an empty body. None may give a tile or stop the
	// labels from appearing.
	const std::vector<std::string> replies = {R"({"results": {"id": 1}})", R"({"results": null})", R"({"count": 0})", "<html>", R"([{"id": 1}])",
		R"({"errorMessage": "Invalid token."})", ""};
	for (const std::string& reply : replies)
	{
		SCOPED_TRACE(reply);
		site.listings["updated"] = site.listings["popular"] = reply;
		auto fresh = NewPage();
		BuildLists(fresh);
		EXPECT_TRUE(fresh->tiles.empty());
		std::vector<std::string> labels;
		for (const auto& kid : fresh->pagePanel->GetKids()) labels.push_back(Text(kid));
		// These three labels are all the panel's children: the page title and one heading for each
		// row.
		EXPECT_EQ(labels, (std::vector<std::string>{"Mods", "Most Recent", "Highest Rated"}));
	}

	// Without a stored token nothing is asked.
	List({Listing(1, "Alpha")});
	launcher->userdata.Get().erase("authenticationToken");
	const std::size_t before = Targets().size();
	auto fresh = NewPage();
	BuildLists(fresh);
	EXPECT_TRUE(fresh->tiles.empty());
	EXPECT_EQ(Targets().size(), before);
}

TEST_F(DownloadsPanelTest, DescriptionHtmlBecomesParagraphs)
{
	// Only tags in the exact lower-case spelling are turned into text. A p or br leads to a blank
	// line, an li to a line starting with "- ", and runs of breaks shrink to one blank line with
	// none at either end. So "One<br>Two" becomes two paragraphs, while "<P>", "<br/>", "<b>" and
	// "&amp;" stay as they are.
	const struct
	{
		std::u16string html;
		std::u16string text;
	} cases[] = {
		{u"<p>One<br>Two</p><ul><li>A</li></ul>", u"One\n\nTwo\n\n- A"},
		{u"<p>  Spaced  </p>\n\n\n<p>x &amp; <b>y</b></p>", u"Spaced\n\nx &amp; <b>y</b>"},
		{u"<P>Upper</P><br/>", u"<P>Upper</P><br/>"},
		{u"<ul><li>a</li><li>b</li></ul>end", u"- a\n\n- b\n\nend"},
		{u"", u""},
		{u"<p></p><br>", u""},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(WString(c.html).ToString());
		EXPECT_EQ(std::u16string(Hub::DownloadsPanel::DescriptionText(WString(c.html))), c.text);
	}
}

TEST_F(DownloadsPanelTest, TheDialogFitsItsParentForTheScale)
{
	List({Listing(1, "Alpha")});
	Start();
	BuildLists(page);
	// The first click makes the dialog, which CenterDialog needs below.
	Click(0);
	ASSERT_TRUE(page->dialog);
	// The cases follow one rule: the parent less 100 at each side and 50 above and below, held
	// between 500 by 400 and 800 by 600, with every figure multiplied by the scale. At 1.5 a
	// parent of 1301 by 851 gives 1301 - 300 = 1001 and 851 - 150 = 701, placed at 150, 75. The
	// minimum holds even in a smaller parent, so the position can turn negative.
	const struct
	{
		float scale;
		iVec2 parent;
		iVec2 at;
		iVec2 size;
	} cases[] = {
		{1.0f, {1280, 800}, {240, 100}, {800, 600}},
		{1.0f, {900, 650}, {100, 50}, {700, 550}},
		{1.0f, {501, 401}, {0, 0}, {500, 400}},
		{1.0f, {300, 200}, {-100, -100}, {500, 400}},
		{1.5f, {2000, 1200}, {400, 150}, {1200, 900}},
		{1.5f, {1301, 851}, {150, 75}, {1001, 701}},
		{1.5f, {1000, 700}, {125, 50}, {750, 600}},
		// Halves are cut toward zero: -49 / 2 is -24.
		{1.5f, {701, 501}, {-24, -49}, {750, 600}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.parent.x) + "x" + std::to_string(c.parent.y));
		launcher->ui->SetScale(c.scale);
		// The dialog lies on the shade, so resizing the shade stands for resizing the window.
		launcher->shade->SetShape(0, 0, c.parent.x, c.parent.y);
		page->CenterDialog();
		EXPECT_EQ(page->dialog->GetPosition(), c.at);
		EXPECT_EQ(page->dialog->GetSize(), c.size);
	}

	// A change of the window's size fits the dialog again.
	launcher->shade->SetShape(0, 0, 1280, 800);
	Emit(EVENT_WINDOWSIZE, launcher->window);
	// The scale is still 1.5 from the last case: 1280 - 300 = 980 and 800 - 150 = 650, both inside
	// the limits.
	EXPECT_EQ(page->dialog->GetSize(), iVec2(980, 650));
}

TEST_F(DownloadsPanelTest, ATileClickShowsTheModInTheDialogOnTheShade)
{
	json described = Listing(1, "Alpha");
	described["description"] = "<p>One<br>Two</p><ul><li>A</li></ul>";
	json odd = Listing(2, "Beta");
	odd["description"] = json::array();
	json untitled = Listing(3, "");
	// The title is an object here, so the dialog has to show an empty title and not the one of the
	// mod before it.
	untitled["title"] = {{"text", "not a string"}};
	List({described, odd, untitled});
	Start();
	BuildLists(page);
	WriteText(home / ".local/share/Orvex/WebCache/http/host/page", "cached");

	Click(0);
	ASSERT_TRUE(page->dialog);
	// Opening the dialog deletes the whole web cache folder, including the page written just
	// above.
	EXPECT_FALSE(fs::exists(home / ".local/share/Orvex/WebCache"));
	EXPECT_FALSE(launcher->shade->GetHidden());
	EXPECT_EQ(launcher->shade->GetColor(0), Vec4(0, 0, 0, 0.5f));
	EXPECT_EQ(page->dialog->GetParent(), launcher->shade);
	EXPECT_FALSE(page->dialog->GetHidden());
	EXPECT_EQ(page->selectedTile, 0);
	EXPECT_EQ(Text(page->titleLabel), "Alpha");
	EXPECT_EQ(Text(page->descriptionArea), "One\n\nTwo\n\n- A");
	// With neither an archive nor an installed copy the button offers the download, and the
	// widgets for installed mods stay hidden.
	EXPECT_EQ(Text(page->actionButton), "Download");
	EXPECT_TRUE(page->uninstallButton->GetHidden());
	EXPECT_TRUE(page->mapsComboBox->GetHidden());
	EXPECT_TRUE(page->progressBar->GetHidden());

	// The same dialog for the next mod; a description that is no text shows nothing.
	const auto dialog = page->dialog;
	// An archive in the Downloads folder turns the button from "Download" to "Install", even one
	// without a mod.json like this.
	MakeArchive(2, {{"a.txt", "a"}});
	Click(1);
	EXPECT_EQ(page->dialog, dialog);
	EXPECT_EQ(page->selectedTile, 1);
	EXPECT_EQ(Text(page->titleLabel), "Beta");
	EXPECT_EQ(Text(page->descriptionArea), "");
	EXPECT_EQ(Text(page->actionButton), "Install");
	Click(2);
	EXPECT_EQ(Text(page->titleLabel), "");

	// A click on the shade, not on the dialog, hides it.
	launcher->Dispatch(Event(EVENT_MOUSEDOWN, launcher->shade, MOUSE_LEFT, {}, {}, nullptr, WString()));
	EXPECT_TRUE(launcher->shade->GetHidden());
}

TEST_F(DownloadsPanelTest, HoveringLightsOneTileAndOnlyWhileTheWindowIsActive)
{
	List({Listing(1, "Alpha"), Listing(2, "Beta")}, {Listing(3, "Gamma")});
	Start();
	BuildLists(page);
	const Vec4 lit(1, 1, 1, 0.05f), unlit(1, 1, 1, 0), white(1, 1, 1, 1), grey(0.75f, 0.75f, 0.75f, 1);
	Emit(EVENT_MOUSEENTER, page->tiles[0]->panel);
	EXPECT_EQ(page->tiles[0]->overlay->GetColor(0), lit);
	EXPECT_EQ(page->tiles[0]->label->GetColor(4), white);
	Emit(EVENT_MOUSEENTER, page->tiles[2]->panel);
	EXPECT_EQ(page->tiles[2]->overlay->GetColor(0), lit);
	// No leave event was sent for the first tile, so entering the third one must itself put out
	// the others.
	for (const int n : {0, 1})
	{
		EXPECT_EQ(page->tiles[n]->overlay->GetColor(0), unlit);
		EXPECT_EQ(page->tiles[n]->label->GetColor(4), grey);
	}
	Emit(EVENT_MOUSELEAVE, page->tiles[2]->panel);
	EXPECT_EQ(page->tiles[2]->overlay->GetColor(0), unlit);

	// Another window in front: the tiles do not react.
	auto other = CreateWindow(u"Other", 0, 0, 200, 200, launcher->displays.front(), WINDOW_TITLEBAR);
	other->Activate();
	ASSERT_EQ(ActiveWindow(), other);
	Emit(EVENT_MOUSEENTER, page->tiles[1]->panel);
	EXPECT_EQ(page->tiles[1]->overlay->GetColor(0), unlit);
	Click(1);
	// The click is ignored as well: no dialog has been made and no tile is selected.
	EXPECT_FALSE(page->dialog);
	EXPECT_EQ(page->selectedTile, -1);
}

TEST_F(DownloadsPanelTest, InstallThenPlayStartsSteamWithTheModAndItsStartMap)
{
	List({Listing(7, "My Mod")});
	Start();
	BuildLists(page);
	// The subFolder in mod.json names the folder below the game that the mod is unpacked into and
	// that "-game" later passes on.
	MakeArchive(7, {{"mod.json", R"({"mod": {"subFolder": "mymod"}})"}, {"maps/e1m1.bsp", "B"}, {"maps/start.bsp", "S"}, {"maps/zed.bsp", "Z"}});
	Click(0);
	ASSERT_EQ(Text(page->actionButton), "Install");
	EXPECT_EQ(Act(page->actionButton), "");
	EXPECT_TRUE(fs::exists(game / "mymod/maps/start.bsp"));
	EXPECT_EQ(Text(page->actionButton), "Play");
	EXPECT_FALSE(page->uninstallButton->GetHidden());
	EXPECT_FALSE(page->mapsComboBox->GetHidden());
	// The list shows file names without their extension, in alphabetical order.
	EXPECT_EQ(Maps(), (std::vector<std::u16string>{u"e1m1", u"start", u"zed"}));
	// Index 1 is "start", which is preferred over the first entry, "e1m1".
	EXPECT_EQ(page->mapsComboBox->GetSelectedItem(), 1);

	Act(page->actionButton);
	// The first line is the script's working folder, so Steam has to be started from its own
	// folder. The arguments follow, one to a line.
	EXPECT_EQ(SteamLog(), steam.string() + "\n[-applaunch]\n[2310]\n[-skipmovies]\n[-game]\n[mymod]\n[+map]\n[start]\n");

	// Without "start" the first map is chosen; the archive stays, so a removed mod can be
	// installed again at once.
	EXPECT_EQ(Act(page->uninstallButton), "");
	EXPECT_FALSE(fs::exists(game / "mymod"));
	EXPECT_EQ(Text(page->actionButton), "Install");
	EXPECT_TRUE(page->uninstallButton->GetHidden());
	EXPECT_TRUE(page->mapsComboBox->GetHidden());
	// The folder is given as "modFolder" this time, which is accepted in place of "subFolder".
	MakeArchive(7, {{"mod.json", R"({"mod": {"modFolder": "other"}})"}, {"maps/b.bsp", "B"}, {"maps/a.bsp", "A"}});
	Act(page->actionButton);
	EXPECT_EQ(Maps(), (std::vector<std::u16string>{u"a", u"b"}));
	EXPECT_EQ(page->mapsComboBox->GetSelectedItem(), 0);
}

TEST_F(DownloadsPanelTest, SteamArgumentsKeepEachValueWhole)
{
	// An empty folder or map leaves out its option and value together. "id1" gets no "-game"
	// because it is the game's own folder, and the match is exact, so "ID1" is passed on. Spaces
	// are kept inside one argument. A value with a double quote is dropped along with its option,
	// so the text after the quote never becomes an argument.
	const struct
	{
		std::string folder;
		std::string map;
		std::vector<std::string> arguments;
	} cases[] = {
		{"mymod", "start", {"-applaunch", "2310", "-skipmovies", "-game", "mymod", "+map", "start"}},
		{"id1", "e1m1", {"-applaunch", "2310", "-skipmovies", "+map", "e1m1"}},
		{"", "", {"-applaunch", "2310", "-skipmovies"}},
		{"my mod", "the end", {"-applaunch", "2310", "-skipmovies", "-game", "my mod", "+map", "the end"}},
		{"a\"b", "x\" +exec evil", {"-applaunch", "2310", "-skipmovies"}},
		{"ID1", "", {"-applaunch", "2310", "-skipmovies", "-game", "ID1"}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.folder + " / " + c.map);
		std::vector<std::string> words;
		for (const String& word : Hub::DownloadsPanel::SteamArguments(String(c.folder), String(c.map))) words.push_back(word);
		EXPECT_EQ(words, c.arguments);
	}
}

TEST_F(DownloadsPanelTest, AMissingDependencyTurnsTheDialogToIt)
{
	List({Listing(5, "Needs Six"), Listing(6, "Six")});
	Start();
	BuildLists(page);
	// The dependency "x" is no number and is passed over, while 6.0 counts as id 6, the second
	// tile.
	MakeArchive(5, {{"mod.json", R"({"mod": {"subFolder": "five", "dependencies": ["x", 6.0]}})"}, {"maps/start.bsp", "S"}});
	Click(0);
	Act(page->actionButton);
	ASSERT_EQ(Text(page->actionButton), "Play");

	EXPECT_EQ(Act(page->actionButton), "Additional Dependencies: This mod requires additional files to be installed before it can be run.\n");
	// Besides showing the box, the page selects the tile of the missing mod, so the button now
	// offers its download.
	EXPECT_EQ(page->selectedTile, 1);
	EXPECT_EQ(Text(page->titleLabel), "Six");
	EXPECT_EQ(Text(page->actionButton), "Download");
	// Gives a Steam started by mistake time to write its log before the check that there is none.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_FALSE(fs::exists(home / "steam.log"));

	// Once the dependency is installed the mod starts.
	MakeArchive(6, {{"mod.json", R"({"mod": {"subFolder": "six"}})"}, {"a.txt", "a"}});
	Act(page->actionButton);
	ASSERT_EQ(Text(page->actionButton), "Play");
	// The dialog still shows the dependency, so the first mod has to be opened again before "Play"
	// means it.
	Click(0);
	Act(page->actionButton);
	EXPECT_EQ(SteamLog(), steam.string() + "\n[-applaunch]\n[2310]\n[-skipmovies]\n[-game]\n[five]\n[+map]\n[start]\n");
}

TEST_F(DownloadsPanelTest, FailuresGiveTheirMessagesAndKeepTheDialog)
{
	List({Listing(8, "Eight")});
	Start();
	BuildLists(page);
	// The button goes by the file's presence, so this offers "Install" and fails only when it is
	// unpacked. The file stays, and the button can be tried again.
	WriteText(data / "Downloads/8.zip", "not a zip");
	Click(0);
	EXPECT_EQ(Act(page->actionButton), "Error: Mod failed to install.\n");
	EXPECT_EQ(Text(page->actionButton), "Install");

	MakeArchive(8, {{"mod.json", R"({"mod": {"subFolder": "eight"}})"}, {"a.txt", "a"}});
	Act(page->actionButton);
	ASSERT_EQ(Text(page->actionButton), "Play");
	// The game folder is gone: nothing can be removed, and the mod stays installed.
	fs::remove_all(home / "lib");
	EXPECT_EQ(Act(page->uninstallButton), "Error: Failed to uninstall mod. Please remove files manually or reinstall the game.\n");
	// A failed removal must not mark the mod as removed, so both buttons stay as they were.
	EXPECT_EQ(Text(page->actionButton), "Play");
	EXPECT_FALSE(page->uninstallButton->GetHidden());

	// Without a Steam folder "Play" does nothing.
	fs::remove_all(steam);
	// No box appears either: the click ends silently when there is no Steam to start.
	EXPECT_EQ(Act(page->actionButton), "");
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_FALSE(fs::exists(home / "steam.log"));
}

namespace
{
	// The mod archive served for the listings' "files" address, and the page's download waited for.
	class DownloadsPanelDownloadTest : public DownloadsPanelTest
	{
	protected:
		// The bytes of a whole archive of mod 7, which tests serve in full, cut short or stalled.
		std::string archive;

		void SetUp() override
		{
			DownloadsPanelTest::SetUp();
			// Bytes that do not compress, so the archive is large enough to be cut and stalled.
			std::string noise(300000, '\0');
			uint32_t state = 12345;
			// A simple number generator whose unsigned state wraps at 32 bits; the top 8 bits
			// become each byte. With a fixed start value the noise is the same on every run.
			for (char& c : noise) c = char((state = state * 1103515245u + 12345u) >> 24);
			MakeArchive(7, {{"mod.json", R"({"mod": {"subFolder": "mymod"}})"}, {"maps/start.bsp", noise}});
			archive = ReadText(data / "Downloads/7.zip");
			// The archive was made where the page looks for downloads. Left there, mod 7 would
			// begin at "Install" instead of "Download".
			fs::remove_all(data / "Downloads");
		}

		json Served(int id, const std::string& title)
		{
			json record = Listing(id, title);
			// Takes the server's address as it is now, so a test that turns on TLS has to do so
			// before calling this.
			record["files"] = {{{"url", server.Base() + "files/" + std::to_string(id) + ".zip"}}};
			return record;
		}

		// Pumps ticks until the page has taken the download's end.
		bool WaitForDownload()
		{
			const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			// The page lets go of its download while handling a tick, so the loop must keep
			// pumping. After 10 seconds it gives up and returns false.
			while (page->download && std::chrono::steady_clock::now() < end)
			{
				PeekEvent();
				FlushEvents();
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
			return !page->download;
		}

		std::vector<std::string> Downloads() const
		{
			std::vector<std::string> names;
			// The folder has to exist, as directory_iterator throws when it does not.
			for (const auto& entry : fs::directory_iterator(data / "Downloads")) names.push_back(entry.path().filename().string());
			return names;
		}
	};
}

TEST_F(DownloadsPanelDownloadTest, DownloadShowsProgressThenInstallThenPlay)
{
	site.files["/files/7.zip"] = {200, archive};
	List({Served(7, "My Mod")});
	Start();
	BuildLists(page);
	Click(0);
	ASSERT_EQ(Text(page->actionButton), "Download");
	Act(page->actionButton);
	// The transfer runs on its own thread, so the click returns at once and the dialog already
	// shows it as under way.
	EXPECT_EQ(Text(page->actionButton), "Downloading...");
	EXPECT_TRUE(page->actionButton->GetDisabled());
	EXPECT_FALSE(page->progressBar->GetHidden());
	EXPECT_TRUE(page->progressTimer);
	ASSERT_TRUE(WaitForDownload());

	// The timer exists only while a download runs, and goes with it.
	EXPECT_FALSE(page->progressTimer);
	EXPECT_EQ(page->progressBar->GetProgress(), 1.0);
	EXPECT_EQ(Text(page->actionButton), "Install");
	EXPECT_FALSE(page->actionButton->GetDisabled());
	EXPECT_EQ(ReadText(data / "Downloads/7.zip"), archive);
	// No partial file is left beside the finished archive.
	EXPECT_EQ(Downloads(), std::vector<std::string>{"7.zip"});

	Act(page->actionButton);
	// The full bar stays up after the download and is hidden by the install.
	EXPECT_TRUE(page->progressBar->GetHidden());
	EXPECT_EQ(Text(page->actionButton), "Play");
	Act(page->actionButton);
	EXPECT_EQ(SteamLog(), steam.string() + "\n[-applaunch]\n[2310]\n[-skipmovies]\n[-game]\n[mymod]\n[+map]\n[start]\n");
}

TEST_F(DownloadsPanelDownloadTest, OverHttpsTheArchiveTrustsTheConfiguredAuthorityAsTheListingsDo)
{
	LauncherTest::TestCertificates certificates;
	if (!certificates.Make(home / "certs", "site")) GTEST_SKIP() << "openssl cannot make certificates here";
	ASSERT_TRUE(server.UseTls(certificates.certificate.string(), certificates.key.string()));
	// Read again after UseTls, because the address SetUp stored was the plain one.
	settings.website = server.Base();
	// Listings and archive are fetched by different code, and both must accept a certificate
	// signed by this authority alone.
	settings.cabundle = certificates.authority.string();
	site.files["/files/7.zip"] = {200, archive};
	List({Served(7, "My Mod")});
	Start();
	BuildLists(page);
	// One tile proves that the listing came through over TLS, before the archive is tried.
	ASSERT_EQ(page->tiles.size(), 1u);
	Click(0);
	Act(page->actionButton);
	testing::internal::CaptureStdout();
	ASSERT_TRUE(WaitForDownload());
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(Text(page->actionButton), "Install");
	// Compared inside EXPECT_TRUE, which does not print some 300000 bytes when they differ.
	EXPECT_TRUE(ReadText(data / "Downloads/7.zip") == archive);
}

TEST_F(DownloadsPanelDownloadTest, ADownloadCutShortLeavesNoArchiveAndOffersItAgain)
{
	HttpTestServer::Reply cut{200, archive};
	cut.cut = true;
	// Half of the archive arrives before the connection ends, so there are bytes on hand that must
	// not be kept as a finished file.
	cut.sent = archive.size() / 2;
	site.files["/files/7.zip"] = cut;
	List({Served(7, "My Mod")});
	Start();
	BuildLists(page);
	Click(0);
	Act(page->actionButton);
	testing::internal::CaptureStdout();
	ASSERT_TRUE(WaitForDownload());
	testing::internal::GetCapturedStdout();
	// The folder itself remains, but holds neither the archive nor a partial file.
	EXPECT_TRUE(Downloads().empty());
	EXPECT_EQ(Text(page->actionButton), "Download");
	EXPECT_FALSE(page->actionButton->GetDisabled());
	EXPECT_TRUE(page->progressBar->GetHidden());

	// The next click fetches it again, whole this time.
	site.files["/files/7.zip"] = {200, archive};
	Act(page->actionButton);
	ASSERT_TRUE(WaitForDownload());
	EXPECT_EQ(Text(page->actionButton), "Install");
	EXPECT_EQ(ReadText(data / "Downloads/7.zip"), archive);
}

TEST_F(DownloadsPanelDownloadTest, AnotherModOpenedMeanwhileAndQuitCancelling)
{
	HttpTestServer::Reply stalled{200, archive};
	stalled.stall = true;
	// Half is sent and the rest held back, so the download cannot end by itself while the test
	// looks at the other mod.
	stalled.sent = archive.size() / 2;
	site.files["/files/7.zip"] = stalled;
	List({Served(7, "Slow"), Served(8, "Other")});
	Start();
	BuildLists(page);
	// With its archive present, mod 8 has a state of its own, "Install", to tell apart from the
	// running download of mod 7.
	MakeArchive(8, {{"a.txt", "a"}});
	Click(0);
	Act(page->actionButton);
	ASSERT_TRUE(page->download);

	// The other mod is shown with its own state, but nothing can start while the download runs.
	Click(1);
	EXPECT_EQ(Text(page->titleLabel), "Other");
	EXPECT_EQ(Text(page->actionButton), "Install");
	// The page runs one download at a time, so the button is disabled for whichever mod is shown.
	EXPECT_TRUE(page->actionButton->GetDisabled());
	EXPECT_FALSE(page->progressBar->GetHidden());

	// Quit cancels the transfer and waits for it (through the page alone: the updates page's
	// own quit handling ends the process).
	page->HandleEvent(Event(EVENT_QUIT, nullptr, 0, {}, {}, nullptr, WString()));
	ASSERT_TRUE(page->download);
	// No tick has run since the event, so a finished thread here means that the quit handling
	// itself waited for it. The page still holds the download, because only a tick lets go of it.
	EXPECT_EQ(page->download->thread->GetState(), Thread::FINISHED);
	EXPECT_FALSE(page->download->Succeeded());
	EXPECT_FALSE(fs::exists(data / "Downloads/7.zip"));
	// The tick after that takes the end: the shown mod's button comes back.
	ASSERT_TRUE(WaitForDownload());
	// The dialog still shows mod 8, so its "Install" returns, not the "Download" of the cancelled
	// mod 7.
	EXPECT_EQ(Text(page->actionButton), "Install");
	EXPECT_FALSE(page->actionButton->GetDisabled());
}
