#include "Spawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Orvex::Platform
{
	namespace
	{
		// Libraries open descriptors without close-on-exec (curl's sockets, for one). A program
		// started meanwhile would keep them, and with them a connection or a pipe's end, for as
		// long as it runs; so every program gets the standard three and nothing more.
		class FileActions
		{
		public:
			posix_spawn_file_actions_t actions;
			FileActions() { posix_spawn_file_actions_init(&actions); }
			~FileActions() { posix_spawn_file_actions_destroy(&actions); }
			// Called last: the actions run in order, so descriptors moved to 0-2 stay.
			void CloseTheRest() { posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1); }
			FileActions(const FileActions&) = delete;
			FileActions& operator=(const FileActions&) = delete;
		};

		std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments)
		{
			std::vector<char*> argv;
			argv.reserve(arguments.size() + 1);
			for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
			argv.push_back(nullptr);
			return argv;
		}

		int SpawnExitValue(int status)
		{
			if (WIFEXITED(status)) return WEXITSTATUS(status);
			if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
			return -1;
		}

		bool Reap(pid_t pid, int& status)
		{
			while (::waitpid(pid, &status, 0) < 0)
			{
				if (errno != EINTR) return false;
			}
			return true;
		}

		bool HasEnded(pid_t pid)
		{
			siginfo_t info = {};
			// WNOWAIT leaves the status for the Reap that follows.
			return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
		}

		// Reads a program's output until the program itself has ended. A job it left in the
		// background may hold the pipe for much longer; the caller waits for the program, as it
		// would without capturing, and gets what was written by then.
		void ReadUntilEnd(int fd, pid_t pid, std::string& output)
		{
			char buffer[1 << 14];
			for (;;)
			{
				pollfd ready = {fd, POLLIN, 0};
				const int count = ::poll(&ready, 1, 50);
				if (count < 0)
				{
					if (errno == EINTR) continue;
					return;
				}
				if (count == 0)
				{
					if (!HasEnded(pid)) continue;
					// Only the bytes there now: a job still writing would keep the reader forever.
					int pending = 0;
					if (::ioctl(fd, FIONREAD, &pending) != 0) return;
					while (pending > 0)
					{
						const ssize_t n = ::read(fd, buffer, std::min(sizeof(buffer), static_cast<std::size_t>(pending)));
						if (n < 0 && errno == EINTR) continue;
						if (n <= 0) return;
						output.append(buffer, static_cast<std::size_t>(n));
						pending -= static_cast<int>(n);
					}
					return;
				}
				const ssize_t n = ::read(fd, buffer, sizeof(buffer));
				if (n < 0)
				{
					if (errno == EINTR) continue;
					return;
				}
				if (n == 0) return;
				output.append(buffer, static_cast<std::size_t>(n));
			}
		}

		void ReapInBackground(pid_t pid)
		{
			std::thread([pid] {
				int status = 0;
				Reap(pid, status);
			}).detach();
		}

		// A program started for the user belongs to no terminal group of ours, so a Ctrl+C meant
		// for the engine does not close it too.
		bool SpawnDetached(pid_t& pid, const std::vector<std::string>& arguments, bool pathsearch, bool quiet, const std::string& workingdir = std::string())
		{
			if (arguments.empty()) return false;
			FileActions files;
			posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
			if (quiet)
			{
				posix_spawn_file_actions_addopen(&files.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
				posix_spawn_file_actions_addopen(&files.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
			}
			if (!workingdir.empty()) posix_spawn_file_actions_addchdir_np(&files.actions, workingdir.c_str());
			files.CloseTheRest();
			posix_spawnattr_t attributes;
			posix_spawnattr_init(&attributes);
			posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
			auto argv = ArgumentVector(arguments);
			const int spawned = pathsearch ? ::posix_spawnp(&pid, argv[0], &files.actions, &attributes, argv.data(), environ)
										   : ::posix_spawn(&pid, argv[0], &files.actions, &attributes, argv.data(), environ);
			posix_spawnattr_destroy(&attributes);
			return spawned == 0;
		}
	}

	int RunProgram(const std::vector<std::string>& arguments, const SpawnOptions& options, std::string* output)
	{
		if (arguments.empty()) return -1;
		const bool capture = options.captureoutput && output != nullptr;
		int pipefds[2] = {-1, -1};
		// Close-on-exec, so a program started meanwhile by another thread does not keep the write
		// end open and hold this reader past the end of its own program.
		if (capture && ::pipe2(pipefds, O_CLOEXEC) != 0) return -1;
		FileActions files;
		posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
		if (capture)
		{
			posix_spawn_file_actions_adddup2(&files.actions, pipefds[1], STDOUT_FILENO);
		}
		else if (options.quiet)
		{
			posix_spawn_file_actions_addopen(&files.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
		}
		if (options.quiet) posix_spawn_file_actions_addopen(&files.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
		if (!options.workingdir.empty()) posix_spawn_file_actions_addchdir_np(&files.actions, options.workingdir.c_str());
		files.CloseTheRest();
		auto argv = ArgumentVector(arguments);
		pid_t pid = 0;
		const int spawned = ::posix_spawnp(&pid, argv[0], &files.actions, nullptr, argv.data(), environ);
		if (capture) ::close(pipefds[1]);
		if (spawned != 0)
		{
			if (capture) ::close(pipefds[0]);
			return -1;
		}
		if (capture)
		{
			output->clear();
			ReadUntilEnd(pipefds[0], pid, *output);
			::close(pipefds[0]);
		}
		int status = 0;
		if (!Reap(pid, status)) return -1;
		return SpawnExitValue(status);
	}

	bool LaunchProgram(const std::vector<std::string>& arguments, int gracemilliseconds)
	{
		pid_t pid = 0;
		if (!SpawnDetached(pid, arguments, true, true)) return false;
		if (gracemilliseconds < 0)
		{
			int status = 0;
			return Reap(pid, status) && SpawnExitValue(status) == 0;
		}
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gracemilliseconds);
		for (;;)
		{
			int status = 0;
			const pid_t done = ::waitpid(pid, &status, WNOHANG);
			if (done == pid) return SpawnExitValue(status) == 0;
			if (done < 0 && errno != EINTR) return false;
			if (std::chrono::steady_clock::now() >= deadline) break;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		ReapInBackground(pid);
		return true;
	}

	bool StartProgram(const std::vector<std::string>& arguments, bool pathsearch, const std::string& workingdir)
	{
		pid_t pid = 0;
		if (!SpawnDetached(pid, arguments, pathsearch, false, workingdir)) return false;
		ReapInBackground(pid);
		return true;
	}
}
