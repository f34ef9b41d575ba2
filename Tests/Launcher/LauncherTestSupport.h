#pragma once

#include <gtest/gtest.h>

#include <Platform/Display.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace LauncherTest
{
	namespace fs = std::filesystem;

	inline void WriteText(const fs::path& path, const std::string& text)
	{
		fs::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << text;
	}

	inline std::string ReadText(const fs::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// An executable script standing in for a desktop tool the launcher calls.
	inline void WriteFakeProgram(const fs::path& folder, const std::string& name, const std::string& body)
	{
		WriteText(folder / name, body);
		fs::permissions(folder / name, fs::perms::owner_all);
	}

	// A desktop opener that only notes what it was asked to open, one argument a line, in
	// $HOME/xdg-open.log.
	inline void WriteLoggingOpener(const fs::path& folder)
	{
		WriteFakeProgram(folder, "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/xdg-open.log\"\n");
	}

	// Asks done every few milliseconds until it holds; false when the guard runs out first. The
	// guard only ends a hung test: a loaded machine may take long, a sound one never comes near it.
	// done may pump events itself.
	template <class Done>
	bool WaitUntil(Done done, std::chrono::milliseconds guard = std::chrono::seconds(30))
	{
		const auto end = std::chrono::steady_clock::now() + guard;
		while (!done())
		{
			if (std::chrono::steady_clock::now() >= end) return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return true;
	}

	// A launcher started with a stored token checks it on a worker and takes the result on a timer
	// tick, which any call that pumps the window's messages may deliver (hiding a widget resets the
	// cursor, and the window then takes its pending messages): on a busy machine that lands in the
	// middle of a test. Waiting for it after the start makes what a test sees the same everywhere.
	// pump delivers pending messages.
	template <class Launcher, class Pump>
	bool SettleSignIn(Launcher& launcher, Pump pump)
	{
		const auto& page = launcher.loginpanel;
		if (!page) return true;
		return WaitUntil([&] {
			pump();
			return page->loginThread == nullptr;
		});
	}

	// The lines of a log that other processes append to, once it holds at least count whole
	// lines (a line still being written is not counted); fewer when the guard runs out.
	inline std::vector<std::string> WaitForLines(const fs::path& log, std::size_t count)
	{
		std::vector<std::string> lines;
		WaitUntil([&] {
			const std::string text = ReadText(log);
			lines.clear();
			for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
			return lines.size() >= count;
		});
		return lines;
	}

	// Puts a folder first on PATH, so its fake programs shadow the real ones, until destroyed.
	class PathPrefix
	{
	public:
		explicit PathPrefix(const fs::path& folder)
		{
			const char* path = std::getenv("PATH");
			oldpath = path != nullptr ? path : "/usr/bin:/bin";
			setenv("PATH", (folder.string() + ":" + oldpath).c_str(), 1);
		}
		~PathPrefix() { setenv("PATH", oldpath.c_str(), 1); }
		PathPrefix(const PathPrefix&) = delete;
		PathPrefix& operator=(const PathPrefix&) = delete;

	private:
		std::string oldpath;
	};

	// One primary monitor with nothing reserving space, as the simulated desktops use.
	inline Orvex::Platform::Monitor MakeMonitor(const Orvex::Platform::Rect& rect = {0, 0, 1920, 1080}, uint32_t dpi = 96)
	{
		Orvex::Platform::Monitor monitor;
		monitor.handle = 1;
		monitor.name = "ONE";
		monitor.rect = rect;
		monitor.workarea = rect;
		monitor.primary = true;
		monitor.dpi = dpi;
		return monitor;
	}

	// Runs a program with an argument vector in the given folder; its exit code, or -1.
	inline int RunIn(const fs::path& folder, const std::vector<std::string>& arguments)
	{
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		std::vector<char*> argv;
		for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		pid_t pid = 0;
		const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		if (started != 0) return -1;
		int status = 0;
		waitpid(pid, &status, 0);
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	// A fresh folder, made HOME (and XDG_DATA_HOME left unset) for the test's length.
	class TempHomeTest : public ::testing::Test
	{
	protected:
		fs::path home;
		std::string oldhome;
		std::string olddata;
		bool haddata = false;

		void SetUp() override
		{
			char pattern[] = "/tmp/orvex-launcher-XXXXXX";
			ASSERT_NE(mkdtemp(pattern), nullptr);
			home = fs::canonical(pattern);
			if (const char* h = std::getenv("HOME")) oldhome = h;
			if (const char* d = std::getenv("XDG_DATA_HOME"))
			{
				olddata = d;
				haddata = true;
			}
			setenv("HOME", home.c_str(), 1);
			unsetenv("XDG_DATA_HOME");
		}

		void TearDown() override
		{
			setenv("HOME", oldhome.c_str(), 1);
			if (haddata) setenv("XDG_DATA_HOME", olddata.c_str(), 1);
			std::error_code ignored;
			fs::permissions(home, fs::perms::owner_all, fs::perm_options::add, ignored);
			fs::remove_all(home, ignored);
		}
	};
}
