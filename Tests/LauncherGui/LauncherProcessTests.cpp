#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Core/String.h"
#include "Classes/Files/Json.h"
#include "HttpTestServer.h"
#include "LauncherSettings.h"
#include "UserData.h"
#include "LauncherTestSupport.h"
#include "TestCertificates.h"
#include "../InterfaceGui/WindowShot.h"
#include "../Painting/PaintingTestSupport.h"
#include "TestPaths.h"

using namespace std::chrono_literals;
using LauncherTest::HttpTestServer;
using LauncherTest::ReadText;
using LauncherTest::WriteText;
namespace fs = std::filesystem;

extern char** environ;

namespace
{
	bool Has(const char* tool)
	{
		return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
	}

	// Standard output goes to the file output.
	pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, const fs::path& folder, const fs::path& output)
	{
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
		std::vector<char*> argv;
		for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		std::vector<char*> envp;
		for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
		envp.push_back(nullptr);
		pid_t pid = 0;
		const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
		posix_spawn_file_actions_destroy(&actions);
		return started == 0 ? pid : -1;
	}

	// The exit status once the process ends within the time, else -2 (the process is left).
	int WaitFor(pid_t pid, std::chrono::milliseconds limit)
	{
		const auto deadline = std::chrono::steady_clock::now() + limit;
		for (;;)
		{
			int status = 0;
			const pid_t done = waitpid(pid, &status, WNOHANG);
			if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			if (done < 0 || std::chrono::steady_clock::now() > deadline) return -2;
			std::this_thread::sleep_for(20ms);
		}
	}

	// An X server of its own per test: its size and density are the test's, and no other test
	// moves the focus on it.
	class PrivateXServer
	{
	public:
		std::string name;

		bool Start(int width, int height)
		{
			int fds[2];
			if (pipe2(fds, O_CLOEXEC) != 0) return false;
			posix_spawn_file_actions_t actions;
			posix_spawn_file_actions_init(&actions);
			posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
			posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
			posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
			const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
			std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
			std::vector<char*> argv;
			for (auto& a : arguments) argv.push_back(a.data());
			argv.push_back(nullptr);
			const int started = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
			posix_spawn_file_actions_destroy(&actions);
			close(fds[1]);
			if (started != 0)
			{
				close(fds[0]);
				pid = -1;
				return false;
			}
			std::string number;
			pollfd ready = {fds[0], POLLIN, 0};
			char c = 0;
			while (poll(&ready, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
			close(fds[0]);
			if (number.empty()) return false;
			name = ":" + number;
			return true;
		}

		~PrivateXServer()
		{
			if (pid <= 0) return;
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
		}

		std::string Run(const std::string& command) const
		{
			std::string output;
			FILE* pipe = popen(("DISPLAY=" + name + " " + command + " 2>/dev/null").c_str(), "r");
			if (pipe == nullptr) return output;
			char buffer[4096];
			std::size_t n = 0;
			while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
			pclose(pipe);
			return output;
		}

		// The launcher's window id, waiting for it to be viewable; empty after the time.
		std::string WaitForWindow(std::chrono::milliseconds limit = 30s) const
		{
			const auto deadline = std::chrono::steady_clock::now() + limit;
			while (std::chrono::steady_clock::now() < deadline)
			{
				const std::string id = Run("xdotool search --onlyvisible --name '^Orvex Client$'");
				if (!id.empty()) return id.substr(0, id.find('\n'));
				std::this_thread::sleep_for(50ms);
			}
			return std::string();
		}

		// Asks the window to close as a desktop's close button does.
		void Close(const std::string& id) const
		{
			::Display* display = XOpenDisplay(name.c_str());
			if (display == nullptr) return;
			XEvent event{};
			event.xclient.type = ClientMessage;
			event.xclient.window = ::Window(std::stoul(id));
			event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
			event.xclient.format = 32;
			event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
			event.xclient.data.l[1] = CurrentTime;
			XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
			XCloseDisplay(display);
		}

		// The window's client area as the server shows it.
		PaintingTest::Image Screenshot(const std::string& id) const
		{
			PaintingTest::Image shot;
			::Display* display = XOpenDisplay(name.c_str());
			if (display == nullptr) return shot;
			XWindowAttributes attributes{};
			XGetWindowAttributes(display, ::Window(std::stoul(id)), &attributes);
			XImage* image = XGetImage(display, ::Window(std::stoul(id)), 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
			if (image != nullptr)
			{
				shot.width = attributes.width;
				shot.height = attributes.height;
				shot.pixels.resize(std::size_t(shot.width) * shot.height);
				for (int y = 0; y < shot.height; ++y)
				{
					for (int x = 0; x < shot.width; ++x) shot.pixels[std::size_t(y) * shot.width + x] = 0xff000000u | (uint32_t(XGetPixel(image, x, y)) & 0xffffff);
				}
				XDestroyImage(image);
			}
			XCloseDisplay(display);
			return shot;
		}

	private:
		pid_t pid = -1;
	};

	using InterfaceGuiTest::SavePng;

	// A panel's default background (0.2 grey), as the sign-in form shows it.
	constexpr uint32_t FormGrey = 0x333333;

	// Screenshots the window until shown holds for a shot (the frame the test waits for has
	// reached the server) or the guard runs out; the last shot either way.
	PaintingTest::Image WaitForShot(const PrivateXServer& x, const std::string& id, const std::function<bool(const PaintingTest::Image&)>& shown)
	{
		PaintingTest::Image shot;
		LauncherTest::WaitUntil([&] {
			shot = x.Screenshot(id);
			return shown(shot);
		});
		return shot;
	}

	bool FormShown(const PaintingTest::Image& shot)
	{
		return shot.width == 960 && (shot.At(150, 500) & 0xffffff) == FormGrey;
	}

	// The sign-in form is drawn and the window has the keyboard: typing reaches the name field.
	bool WaitForForm(const PrivateXServer& x, const std::string& id)
	{
		return FormShown(WaitForShot(x, id, FormShown)) && LauncherTest::WaitUntil([&] { return x.Run("xdotool getwindowfocus") == id + "\n"; });
	}

	// A click at a point of the window. The server delivers the motion, the press and whatever
	// is typed next in order, so nothing has to be waited for in between. Two commands: a click
	// chained to a move onto a window would be sent to it as a synthetic event, which is ignored.
	void Click(const PrivateXServer& x, const std::string& id, int px, int py)
	{
		x.Run("xdotool mousemove --window " + id + " " + std::to_string(px) + " " + std::to_string(py));
		x.Run("xdotool click 1");
	}

	std::string Field(const std::string& text, const std::string& label)
	{
		const std::size_t at = text.find(label);
		if (at == std::string::npos) return std::string();
		const std::size_t start = at + label.size();
		return text.substr(start, text.find('\n', start) - start);
	}

	// The launcher program in a folder of its own, with an Orvex.json that points it at the
	// loopback server, a home folder for its files and a fake zenity that records its arguments.
	class LauncherProcessTest : public LauncherTest::TempHomeTest
	{
	protected:
		HttpTestServer server;
		std::string appinfo = R"({"appInfo": {"defaultChannel": "stable", "clientVersions": ["x", "1.01"]}})";
		fs::path app;
		fs::path bin;
		std::vector<pid_t> started;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			if (!Has("Xvfb") || !Has("xdotool") || !Has("xwininfo") || !Has("xprop")) GTEST_SKIP() << "Xvfb, xdotool or x11-utils missing";
			app = home / "app";
			bin = home / "bin";
			fs::create_directories(app);
			fs::create_directories(bin);
			const fs::path program = OrvexTest::TestPath("ORVEX_LAUNCHER_PROGRAM");
			std::error_code linked;
			// The program reads Orvex.json beside itself, so it runs from a copy.
			fs::create_hard_link(program, app / "OrvexLauncher", linked);
			if (linked) fs::copy_file(program, app / "OrvexLauncher");
			// Its plug-ins too: the texture reader shows the pictures.
			fs::create_directory_symlink(fs::canonical(program.parent_path()) / "Plugins", app / "Plugins", linked);
			WriteText(app / "Orvex.json", nlohmann::json({{"launcher", {{"webSite", server.Base()}, {"stallTimeout", 2}}}}).dump());
			WriteText(bin / "zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$HOME/zenity.log\"\nexit 0\n");
			fs::permissions(bin / "zenity", fs::perms::owner_all);
			server.handler = [this](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
				if (request.target == "/appdata/orvex/appinfo.json") return {200, appinfo};
				return {404, "{}"};
			};
		}

		void TearDown() override
		{
			for (pid_t pid : started)
			{
				if (WaitFor(pid, 0ms) == -2)
				{
					kill(pid, SIGKILL);
					waitpid(pid, nullptr, 0);
				}
			}
			TempHomeTest::TearDown();
		}

		pid_t StartLauncher(const PrivateXServer& x)
		{
			const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
			const pid_t pid = Spawn({(app / "OrvexLauncher").string()}, {"DISPLAY=" + x.name, "HOME=" + home.string(), "PATH=" + bin.string() + ":" + path}, app, home / "stdout.txt");
			if (pid > 0) started.push_back(pid);
			return pid;
		}

		// The pictures and icons the program reads from its folder.
		void CopyData()
		{
			const fs::path from = fs::path(OrvexTest::TestPath("ORVEX_LAUNCHER_PROGRAM")).parent_path();
			fs::copy_file(from / "background.jpg", app / "background.jpg");
			fs::copy(from / "Icons", app / "Icons", fs::copy_options::recursive);
		}

		fs::path DataFile(const char* name) const
		{
			return home / ".local/share/Orvex" / name;
		}

		std::vector<std::string> Log()
		{
			std::vector<std::string> lines;
			for (const auto& request : server.Requests()) lines.push_back(request.method + " " + request.target);
			return lines;
		}
	};
}

TEST_F(LauncherProcessTest, StartsCentredAndClosingSavesTheSettings)
{
	PrivateXServer x;
	ASSERT_TRUE(x.Start(1280, 800));
	const std::u16string projects = u"/home/z\u00fc/Projekte";
	nlohmann::json settings = {{"zzUnknown", {{"kept", true}}}, {"installChannel", "beta"}};
	Orvex::WStringToJson(settings["projectsPath"], projects);
	WriteText(DataFile("clientsettings.json"), settings.dump());

	const pid_t pid = StartLauncher(x);
	ASSERT_GT(pid, 0);
	const std::string id = x.WaitForWindow();
	ASSERT_FALSE(id.empty());
	EXPECT_EQ(Log(), std::vector<std::string>{"GET /appdata/orvex/appinfo.json"});
	// A first start: no user data yet, and nothing said about it.
	EXPECT_EQ(ReadText(home / "stdout.txt").find("Failed to load user data"), std::string::npos);
	const std::string info = x.Run("xwininfo -id " + id);
	EXPECT_EQ(Field(info, "Absolute upper-left X:  "), "160");
	EXPECT_EQ(Field(info, "Absolute upper-left Y:  "), "100");
	EXPECT_EQ(Field(info, "Width: "), "960");
	EXPECT_EQ(Field(info, "Height: "), "600");
	EXPECT_EQ(Field(info, "Map State: "), "IsViewable");
	const std::string properties = x.Run("xprop -id " + id);
	EXPECT_NE(properties.find("_GTK_THEME_VARIANT(UTF8_STRING) = \"dark\""), std::string::npos) << properties;
	EXPECT_NE(properties.find("program specified minimum size: 960 by 600"), std::string::npos) << properties;

	x.Close(id);
	EXPECT_EQ(WaitFor(pid, 30s), 0);
	const std::string text = ReadText(DataFile("clientsettings.json"));
	EXPECT_NE(text.find("\n\t\"installChannel\": \"beta\",\n"), std::string::npos) << text;
	EXPECT_NE(text.find("\n\t\"zzUnknown\": {\n\t\t\"kept\": true\n\t}\n}"), std::string::npos) << text;
	const nlohmann::json saved = nlohmann::json::parse(text);
	EXPECT_TRUE(saved["projectsPath"].is_array());
	EXPECT_EQ(Orvex::JsonToWString(saved["projectsPath"]), projects);
	struct stat info2 = {};
	ASSERT_EQ(stat(DataFile("user.dat").c_str(), &info2), 0);
	EXPECT_EQ(info2.st_mode & 0777, 0600u);
}

TEST_F(LauncherProcessTest, UnsupportedVersionShowsTheBoxAndOpensNoWindow)
{
	PrivateXServer x;
	ASSERT_TRUE(x.Start(1280, 800));
	appinfo = R"({"appInfo": {"clientVersions": ["1.0", 1.01, "1.01 "]}})";
	const pid_t pid = StartLauncher(x);
	ASSERT_GT(pid, 0);
	EXPECT_EQ(WaitFor(pid, 30s), 0);
	const std::string log = ReadText(home / "zenity.log");
	EXPECT_NE(log.find("--warning\n"), std::string::npos) << log;
	EXPECT_NE(log.find("Orvex Client\n"), std::string::npos) << log;
	EXPECT_NE(log.find("--text=This client version is no longer supported. Please download a newer version.\n"), std::string::npos) << log;
	EXPECT_EQ(x.Run("xdotool search --name '^Orvex Client$'"), "");
	EXPECT_FALSE(fs::exists(DataFile("clientsettings.json")));

	// No list, a body that is no JSON, an error status: the launcher starts.
	for (const char* body : {R"({"appInfo": {"defaultChannel": "beta"}})", "<html>no</html>", "404"})
	{
		fs::remove(home / "zenity.log");
		appinfo = body;
		if (std::string(body) == "404")
		{
			server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {404, R"({"appInfo": {"clientVersions": []}})"}; };
		}
		const pid_t next = StartLauncher(x);
		const std::string id = x.WaitForWindow();
		EXPECT_FALSE(id.empty()) << body;
		EXPECT_FALSE(fs::exists(home / "zenity.log")) << body;
		if (!id.empty()) x.Close(id);
		EXPECT_EQ(WaitFor(next, 30s), 0) << body;
	}
}

TEST_F(LauncherProcessTest, SecondStartBringsTheFirstBackAndExitsWithOne)
{
	PrivateXServer x;
	ASSERT_TRUE(x.Start(1280, 800));
	const pid_t first = StartLauncher(x);
	const std::string id = x.WaitForWindow();
	ASSERT_FALSE(id.empty());
	// Put away as a desktop without a window manager does: unmapped.
	x.Run("xdotool windowunmap --sync " + id);
	ASSERT_EQ(Field(x.Run("xwininfo -id " + id), "Map State: "), "IsUnMapped");

	const pid_t second = StartLauncher(x);
	EXPECT_EQ(WaitFor(second, 30s), 1);
	EXPECT_EQ(x.Run("xdotool search --name '^Orvex Client$'"), id + "\n");
	EXPECT_EQ(Field(x.Run("xwininfo -id " + id), "Map State: "), "IsViewable");
	EXPECT_EQ(x.Run("xdotool getwindowfocus"), id + "\n");
	x.Close(id);
	EXPECT_EQ(WaitFor(first, 30s), 0);
}

TEST_F(LauncherProcessTest, ScaledDisplayGetsALargerWindowAndMinimum)
{
	if (!Has("xrdb")) GTEST_SKIP() << "xrdb missing";
	PrivateXServer x;
	ASSERT_TRUE(x.Start(1920, 1080));
	// The resource stays after xrdb leaves: the server never resets (-noreset).
	x.Run("sh -c 'echo Xft.dpi: 144 | xrdb -merge'");
	const pid_t pid = StartLauncher(x);
	const std::string id = x.WaitForWindow();
	ASSERT_FALSE(id.empty());
	const std::string info = x.Run("xwininfo -id " + id);
	EXPECT_EQ(Field(info, "Absolute upper-left X:  "), "240");
	EXPECT_EQ(Field(info, "Absolute upper-left Y:  "), "90");
	EXPECT_EQ(Field(info, "Width: "), "1440");
	EXPECT_EQ(Field(info, "Height: "), "900");
	EXPECT_NE(x.Run("xprop -id " + id + " WM_NORMAL_HINTS").find("program specified minimum size: 1080 by 675"), std::string::npos);
	x.Close(id);
	EXPECT_EQ(WaitFor(pid, 30s), 0);
}

TEST_F(LauncherProcessTest, TheWindowShowsTheBackgroundRightOfTheForm)
{
	PrivateXServer x;
	ASSERT_TRUE(x.Start(1280, 800));
	CopyData();
	const pid_t pid = StartLauncher(x);
	const std::string id = x.WaitForWindow();
	ASSERT_FALSE(id.empty());
	// The left of the window is the sign-in form's panel once the first paint reached the server.
	PaintingTest::Image shot = WaitForShot(x, id, FormShown);
	ASSERT_EQ(shot.width, 960);
	ASSERT_EQ(shot.height, 600);
	EXPECT_EQ(shot.At(150, 500) & 0xffffff, FormGrey);
	EXPECT_EQ(shot.At(299, 590) & 0xffffff, FormGrey);
	// Right of x 300 the background panel: another colour from its first column on.
	EXPECT_NE(shot.At(300, 590) & 0xffffff, FormGrey);
	EXPECT_NE(shot.At(600, 300) & 0xffffff, FormGrey);

	const std::string actual = OrvexTest::BinaryDir() + "/launcher-start.png";
	const std::string golden = OrvexTest::SourceDir() + "/Tests/Data/Launcher/launcher-start.png";
	SavePng(shot, actual);
	if (const char* update = std::getenv("ORVEX_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1")
		SavePng(shot, golden);
	PaintingTest::Image expected;
	ASSERT_TRUE(PaintingTest::LoadPng(golden, expected)) << golden;
	// The user name field has the focus: its caret blinks, so its place is left out.
	for (int py = 121; py < 146; ++py)
		for (int px = 21; px < 30; ++px) shot.pixels[std::size_t(py) * shot.width + px] = expected.pixels[std::size_t(py) * expected.width + px];
	const PaintingTest::Difference difference = PaintingTest::Compare(shot, expected, 8);
	EXPECT_EQ(difference.over, 0u) << "largest difference " << difference.largest << ", see " << actual;
	x.Close(id);
	EXPECT_EQ(WaitFor(pid, 30s), 0);
}

TEST_F(LauncherProcessTest, WithoutADisplayNothingIsShownAndTheExitIsMinusOne)
{
	const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
	const pid_t pid = Spawn({(app / "OrvexLauncher").string()}, {"HOME=" + home.string(), "PATH=" + bin.string() + ":" + path}, app, home / "stdout.txt");
	ASSERT_GT(pid, 0);
	started.push_back(pid);
	EXPECT_EQ(WaitFor(pid, 30s), 255);
	// It got as far as the files, not to the window or the zenity box.
	EXPECT_EQ(Log(), std::vector<std::string>{"GET /appdata/orvex/appinfo.json"});
	EXPECT_FALSE(fs::exists(home / "zenity.log"));
	EXPECT_FALSE(fs::exists(DataFile("clientsettings.json")));
}

TEST_F(LauncherProcessTest, SignInThroughTheFormShowsTheAccountAndTheProjectsPage)
{
	PrivateXServer x;
	ASSERT_TRUE(x.Start(1280, 800));
	CopyData();
	WriteText(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/xdg-open.log\"\nexit 0\n");
	fs::permissions(bin / "xdg-open", fs::perms::owner_all);
	std::atomic<bool> profilesent{false};
	// The profile is held until the busy overlay has been seen (bounded only against a test that
	// ends without releasing it).
	std::promise<void> release;
	const std::shared_future<void> released = release.get_future().share();
	server.handler = [this, &profilesent, released](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
		if (request.target == "/appdata/orvex/appinfo.json") return {200, appinfo};
		if (request.method == "POST" && request.target == "/community/oauth/token/") return {200, R"({"access_token": "tok-77"})"};
		if (request.target == "/community/api/core/me")
		{
			released.wait_for(60s);
			profilesent = true;
			return {200, R"({"id": 12, "name": "Tester", "primaryGroup": {"id": 4}, "photoUrl": "https://elsewhere/p.jpg", "profileUrl": "https://site/u/12"})"};
		}
		return {404, "{}"};
	};
	const pid_t pid = StartLauncher(x);
	const std::string id = x.WaitForWindow();
	ASSERT_FALSE(id.empty());
	ASSERT_TRUE(WaitForForm(x, id));
	const auto click = [&](int px, int py) { Click(x, id, px, py); };
	const auto posts = [&] {
		int n = 0;
		for (const auto& line : Log()) n += line.rfind("POST", 0) == 0;
		return n;
	};

	// The user name field has the focus at start; with the password empty Log in sends nothing
	// (the count below would hold that request too).
	x.Run("xdotool type --delay 20 '  tester '");
	click(150, 316);
	EXPECT_EQ(posts(), 0);
	click(150, 197);
	x.Run("xdotool type --delay 20 pw");
	click(150, 316);
	// The overlay in the root's colour covers the form; the spinner shows light bars.
	const auto lightbars = [](const PaintingTest::Image& shot) {
		int light = 0;
		for (int py = 418; py < 482; ++py)
			for (int px = 448; px < 512; ++px) light += (shot.At(px, py) & 0xff) > 0x80;
		return light;
	};
	const PaintingTest::Image busy = WaitForShot(x, id, [&](const PaintingTest::Image& shot) { return shot.width == 960 && (shot.At(150, 500) & 0xffffff) == 0x1f1f1f && lightbars(shot) > 20; });
	release.set_value();
	ASSERT_EQ(busy.width, 960);
	SavePng(busy, OrvexTest::BinaryDir() + "/launcher-busy.png");
	EXPECT_EQ(busy.At(150, 500) & 0xffffff, 0x1f1f1fu);
	EXPECT_GT(lightbars(busy), 20);

	// Signed in: the page in the root's colour where the background picture was.
	WaitForShot(x, id, [&](const PaintingTest::Image& shot) { return profilesent && (shot.At(150, 500) & 0xffffff) == 0x1f1f1f && (shot.At(600, 300) & 0xffffff) == 0x1f1f1f; });
	ASSERT_EQ(posts(), 1);
	const HttpTestServer::Request token = server.Requests()[1];
	EXPECT_EQ(token.body.rfind("username=tester&password=pw&", 0), 0u) << "trimmed texts";
	// The projects page settles (the photo that cannot be fetched, the lists) into the picture.
	const std::string actual = OrvexTest::BinaryDir() + "/launcher-signed-in.png";
	const std::string golden = OrvexTest::SourceDir() + "/Tests/Data/Launcher/launcher-signed-in.png";
	if (const char* update = std::getenv("ORVEX_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1")
	{
		std::this_thread::sleep_for(1s);
		SavePng(x.Screenshot(id), golden);
	}
	PaintingTest::Image expected;
	ASSERT_TRUE(PaintingTest::LoadPng(golden, expected)) << golden;
	const PaintingTest::Image shot = WaitForShot(x, id, [&](const PaintingTest::Image& shot) { return PaintingTest::Compare(shot, expected, 8).over == 0; });
	SavePng(shot, actual);
	const PaintingTest::Difference difference = PaintingTest::Compare(shot, expected, 8);
	EXPECT_EQ(difference.over, 0u) << "largest difference " << difference.largest << ", see " << actual;

	// The photo opens the profile in the browser.
	click(45, 45);
	EXPECT_EQ(LauncherTest::WaitForLines(home / "xdg-open.log", 1), std::vector<std::string>{"https://site/u/12"});

	x.Close(id);
	EXPECT_EQ(WaitFor(pid, 30s), 0);
	Orvex::Hub::UserData stored(Orvex::Hub::LauncherSettings().userdatakey);
	ASSERT_TRUE(stored.Load());
	EXPECT_EQ(stored.Get()["authenticationToken"], "tok-77");
	EXPECT_EQ(stored.Get()["id"], 12);
	EXPECT_EQ(stored.Get()["group"], 4);

	// The next start signs in with the stored token alone.
	const std::size_t before = server.Requests().size();
	const pid_t again = StartLauncher(x);
	const std::string second = x.WaitForWindow();
	ASSERT_FALSE(second.empty());
	const auto asked = [&] {
		std::vector<std::string> log = Log();
		log.erase(log.begin(), log.begin() + std::ptrdiff_t(before));
		return log;
	};
	const auto profiled = [&] {
		const std::vector<std::string> log = asked();
		return std::count(log.begin(), log.end(), "GET /community/api/core/me") > 0;
	};
	LauncherTest::WaitUntil(profiled);
	// The profile and the updates page's version list; no token request.
	const std::vector<std::string> log = asked();
	EXPECT_EQ(std::count(log.begin(), log.end(), "GET /community/api/core/me"), 1) << log.size();
	EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("POST", 0) == 0; }), 0);
	x.Close(second);
	EXPECT_EQ(WaitFor(again, 30s), 0);
}

TEST_F(LauncherProcessTest, ARefusedStoredTokenShowsTheBoxAndTheForm)
{
	PrivateXServer x;
	ASSERT_TRUE(x.Start(1280, 800));
	CopyData();
	{
		Orvex::Hub::UserData stored(Orvex::Hub::LauncherSettings().userdatakey);
		stored.Get() = {{"authenticationToken", "old"}, {"id", 3}, {"group", 4}};
		ASSERT_TRUE(stored.Save());
	}
	server.handler = [this](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
		if (request.target == "/appdata/orvex/appinfo.json") return {200, appinfo};
		if (request.target == "/community/api/core/me") return {401, R"({"errorMessage": "Token expired."})"};
		return {404, "{}"};
	};
	const pid_t pid = StartLauncher(x);
	const std::string id = x.WaitForWindow();
	ASSERT_FALSE(id.empty());
	LauncherTest::WaitUntil([&] { return ReadText(home / "zenity.log").find("Failed to retrieve user info.") != std::string::npos; });
	const std::string box = ReadText(home / "zenity.log");
	EXPECT_NE(box.find("--warning\n"), std::string::npos) << box;
	EXPECT_NE(box.find("Connection Error\n"), std::string::npos) << box;
	EXPECT_NE(box.find("--text=Failed to retrieve user info.\n"), std::string::npos) << box;
	// The form is back.
	const PaintingTest::Image shot = WaitForShot(x, id, FormShown);
	EXPECT_EQ(shot.At(150, 500) & 0xffffff, FormGrey);
	x.Close(id);
	EXPECT_EQ(WaitFor(pid, 30s), 0);
	EXPECT_NE(ReadText(home / "stdout.txt").find("Error: Token expired.\n"), std::string::npos);
	for (const auto& line : Log()) EXPECT_NE(line.rfind("POST", 0), 0u) << line;
	Orvex::Hub::UserData stored(Orvex::Hub::LauncherSettings().userdatakey);
	ASSERT_TRUE(stored.Load());
	EXPECT_FALSE(stored.Get().contains("authenticationToken"));
	EXPECT_FALSE(stored.Get().contains("id"));
}

TEST_F(LauncherProcessTest, OverHttpsARefusedPasswordShowsTheBoxAndTheNextSignInShowsThePhoto)
{
	LauncherTest::TestCertificates site;
	if (!site.Make(home / "certs", "site")) GTEST_SKIP() << "openssl cannot make certificates here";
	ASSERT_TRUE(server.UseTls(site.certificate.string(), site.key.string()));
	WriteText(app / "Orvex.json", nlohmann::json({{"launcher", {{"webSite", server.Base()}, {"caBundle", site.authority.string()}, {"stallTimeout", 2}}}}).dump());
	ASSERT_EQ(LauncherTest::RunIn(home, {"convert", "-size", "300x200", "xc:black", "-fill", "white", "-draw", "rectangle 50,0 249,199", "-quality", "95", "p.jpg"}), 0);
	const std::string photo = ReadText(home / "p.jpg");
	const std::string me = R"({"id": 12, "name": "Tester", "primaryGroup": {"id": 7}, "photoUrl": "//127.0.0.1:)" + std::to_string(server.Port()) + R"(/p.jpg"})";
	PrivateXServer x;
	ASSERT_TRUE(x.Start(1280, 800));
	CopyData();
	std::atomic<int> attempts{0};
	server.handler = [&](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
		if (request.target == "/appdata/orvex/appinfo.json") return {200, appinfo};
		// The first password is refused, the second taken.
		if (request.method == "POST" && request.target == "/community/oauth/token/") return ++attempts == 1 ? HttpTestServer::Reply{400, R"({"error": "invalid_grant"})"} : HttpTestServer::Reply{200, R"({"access_token": "tok-9"})"};
		if (request.target == "/community/api/core/me") return {200, me};
		if (request.target == "/p.jpg") return {200, photo};
		return {404, "{}"};
	};
	const pid_t pid = StartLauncher(x);
	const std::string id = x.WaitForWindow();
	ASSERT_FALSE(id.empty());
	ASSERT_TRUE(WaitForForm(x, id));
	const auto click = [&](int px, int py) { Click(x, id, px, py); };
	x.Run("xdotool type --delay 20 tester");
	click(150, 197);
	x.Run("xdotool type --delay 20 pw");
	click(150, 316);
	LauncherTest::WaitUntil([&] { return ReadText(home / "zenity.log").find("Authentication failed.") != std::string::npos; });
	const std::string box = ReadText(home / "zenity.log");
	EXPECT_NE(box.find("--warning\n"), std::string::npos) << box;
	EXPECT_NE(box.find("Connection Error\n"), std::string::npos) << box;
	EXPECT_NE(box.find("--text=Authentication failed.\n"), std::string::npos) << box;

	// The form is back with the typed texts: Log in again.
	ASSERT_TRUE(FormShown(WaitForShot(x, id, FormShown)));
	click(150, 316);
	// Signed in: the photo, cut to its white middle square and drawn in the 50 by 50 circle at 20, 20.
	const PaintingTest::Image shot = WaitForShot(x, id, [](const PaintingTest::Image& shot) { return shot.width == 960 && (shot.At(45, 45) & 0xffffff) == 0xffffff; });
	ASSERT_EQ(shot.width, 960);
	SavePng(shot, OrvexTest::BinaryDir() + "/launcher-https-photo.png");
	for (const auto& at : {std::pair(45, 45), std::pair(26, 45), std::pair(64, 45), std::pair(45, 26), std::pair(45, 64)})
	{
		EXPECT_EQ(shot.At(at.first, at.second) & 0xffffff, 0xffffffu) << at.first << "," << at.second;
	}
	std::vector<std::string> log = Log();
	EXPECT_EQ(std::count(log.begin(), log.end(), "POST /community/oauth/token/"), 2);
	EXPECT_EQ(std::count(log.begin(), log.end(), "GET /p.jpg"), 1);
	x.Close(id);
	EXPECT_EQ(WaitFor(pid, 30s), 0);
	Orvex::Hub::UserData stored(Orvex::Hub::LauncherSettings().userdatakey);
	ASSERT_TRUE(stored.Load());
	EXPECT_EQ(stored.Get()["authenticationToken"], "tok-9");
}

TEST_F(LauncherProcessTest, StartedElsewhereItInstallsIntoItsOwnFolderAndRemovesOnlyWhatItEmptied)
{
	PrivateXServer x;
	ASSERT_TRUE(x.Start(1280, 800));
	CopyData();
	// Where a desktop entry or a terminal starts it, with the user's own empty folders.
	const fs::path elsewhere = home / "elsewhere";
	fs::create_directories(elsewhere / "Music");
	fs::create_directories(elsewhere / "work/keep-me-empty");
	fs::create_directories(app / "keep-me-empty");
	{
		Orvex::Hub::UserData stored(Orvex::Hub::LauncherSettings().userdatakey);
		stored.Get() = {{"authenticationToken", "tok"}};
		ASSERT_TRUE(stored.Save());
	}
	HttpTestServer::FileService appdata;
	appdata.versions = nlohmann::json::parse(R"([{"name": "stable", "time": 1700000000}])");
	appdata.files["stable"] = {{"common/Bin/a.txt", 1600000001, "alpha"}};
	server.handler = [this, &appdata](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
		if (request.target == "/appdata/orvex/appinfo.json") return {200, appinfo};
		if (request.target == "/community/api/core/me") return {200, R"({"id": 12, "name": "Tester", "primaryGroup": {"id": 4}})"};
		return appdata.Answer(request);
	};
	const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
	const pid_t pid = Spawn({(app / "OrvexLauncher").string()}, {"DISPLAY=" + x.name, "HOME=" + home.string(), "PATH=" + bin.string() + ":" + path}, elsewhere, home / "stdout.txt");
	ASSERT_GT(pid, 0);
	started.push_back(pid);
	const std::string id = x.WaitForWindow();
	ASSERT_FALSE(id.empty());
	const auto click = [&](int px, int py) { Click(x, id, px, py); };
	const auto waitfor = [](const std::function<bool()>& done) { return LauncherTest::WaitUntil(done); };
	// How many pixels of a rectangle are light.
	const auto light = [](const PaintingTest::Image& shot, int left, int top, int right, int bottom) {
		int lit = 0;
		for (int py = top; py < bottom; ++py)
			for (int px = left; px < right; ++px) lit += (shot.At(px, py) & 0xff) > 0x80;
		return lit;
	};
	constexpr uint32_t Root = 0x1f1f1f;
	// Signed in with the stored token: the navigation shows, its icons read from the program's folder.
	const PaintingTest::Image shot = WaitForShot(x, id, [&](const PaintingTest::Image& shot) {
		return shot.width == 960 && (shot.At(600, 300) & 0xffffff) != FormGrey && (shot.At(150, 500) & 0xffffff) == Root && light(shot, 30, 136, 66, 172) > 20;
	});
	ASSERT_EQ(shot.width, 960);
	SavePng(shot, OrvexTest::BinaryDir() + "/launcher-elsewhere.png");
	EXPECT_GT(light(shot, 30, 136, 66, 172), 20) << "the Updates icon";

	// The updates page, then Install once the page's check (every 3 s) found nothing installed:
	// the channel box shows the listed channel above the button.
	click(120, 154);
	ASSERT_TRUE(waitfor([&] {
		const PaintingTest::Image page = x.Screenshot(id);
		return page.width == 960 && (page.At(700, 174) & 0xffffff) != Root && light(page, 360, 166, 410, 180) > 20;
	}));
	click(610, 216);
	EXPECT_TRUE(waitfor([&] { return fs::exists(app / "Bin/a.txt"); }));
	EXPECT_EQ(ReadText(app / "Bin/a.txt"), "alpha");
	EXPECT_FALSE(fs::exists(elsewhere / "Bin"));
	// Uninstall, where the row puts it once the engine is up to date: the channel box gone, the
	// installed channel's name above a single centred button.
	ASSERT_TRUE(waitfor([&] {
		const PaintingTest::Image page = x.Screenshot(id);
		return page.width == 960 && (page.At(700, 174) & 0xffffff) == Root && (page.At(520, 216) & 0xffffff) == Root && (page.At(560, 216) & 0xffffff) != Root &&
			   light(page, 590, 160, 630, 176) > 10;
	}));
	click(610, 216);
	EXPECT_TRUE(waitfor([&] { return !fs::exists(app / "Bin"); }));
	EXPECT_TRUE(fs::is_directory(app / "keep-me-empty"));
	EXPECT_TRUE(fs::is_directory(elsewhere / "Music"));
	EXPECT_TRUE(fs::is_directory(elsewhere / "work/keep-me-empty"));
	EXPECT_TRUE(fs::exists(app / "OrvexLauncher"));
	x.Close(id);
	EXPECT_EQ(WaitFor(pid, 30s), 0);
}

TEST_F(LauncherProcessTest, ASiteThatNeverAnswersGivesTheWindowSoonAndTheFormBackWithWhy)
{
	PrivateXServer x;
	ASSERT_TRUE(x.Start(1280, 800));
	CopyData();
	server.silent = true;
	const auto began = std::chrono::steady_clock::now();
	const pid_t pid = StartLauncher(x);
	const std::string id = x.WaitForWindow(30s);
	ASSERT_FALSE(id.empty());
	// The request gives up after 5 s; without its own limit the window waited a minute. The
	// margin is for slow builds (sanitizers) on a busy machine.
	EXPECT_LT(std::chrono::steady_clock::now() - began, 15s);
	ASSERT_TRUE(WaitForForm(x, id));
	// The name has the focus; Return in the password field signs in.
	x.Run("xdotool type --delay 20 tester");
	Click(x, id, 150, 197);
	x.Run("xdotool type --delay 20 pw");
	x.Run("xdotool key Return");
	// The launcher's stall time is 2 s here.
	LauncherTest::WaitUntil([&] { return ReadText(home / "zenity.log").find("could not be reached") != std::string::npos; });
	const std::string box = ReadText(home / "zenity.log");
	EXPECT_NE(box.find("--text=The sign-in site could not be reached. Please check your connection and try again.\n"), std::string::npos) << box;
	EXPECT_EQ(box.find("Authentication failed."), std::string::npos) << box;
	const PaintingTest::Image shot = WaitForShot(x, id, FormShown);
	EXPECT_EQ(shot.At(150, 500) & 0xffffff, FormGrey);
	server.silent = false;
	x.Close(id);
	EXPECT_EQ(WaitFor(pid, 30s), 0);
}
