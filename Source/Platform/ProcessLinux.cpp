#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Orvex::Platform
{
	namespace
	{
		int ProcessExitValue(int status)
		{
			if (WIFEXITED(status)) return WEXITSTATUS(status);
			if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
			return -1;
		}

		// A descriptor at 0-2 (the caller closed its own standard ones) would be overwritten by
		// the child's redirections before being moved there itself.
		bool AboveStandard(int& fd)
		{
			if (fd > STDERR_FILENO) return true;
			const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
			::close(fd);
			fd = moved;
			return moved >= 0;
		}

		// Close-on-exec, so a program another thread starts meanwhile does not keep an end open.
		bool MakePipe(int ends[2])
		{
			ends[0] = ends[1] = -1;
			if (::pipe2(ends, O_CLOEXEC) != 0) return false;
			if (AboveStandard(ends[0]) && AboveStandard(ends[1])) return true;
			if (ends[0] >= 0) ::close(ends[0]);
			if (ends[1] >= 0) ::close(ends[1]);
			ends[0] = ends[1] = -1;
			return false;
		}

		void CloseAll(int (&pipes)[3][2])
		{
			for (auto& ends : pipes)
			{
				for (int& fd : ends)
				{
					if (fd >= 0) ::close(fd);
					fd = -1;
				}
			}
		}
	}

	std::vector<std::string> SplitCommandLine(std::string_view text)
	{
		std::vector<std::string> words;
		std::string word;
		bool inword = false;
		bool quoted = false;
		std::size_t n = 0;
		while (n < text.size())
		{
			const char c = text[n];
			if (c == '\\')
			{
				std::size_t count = 0;
				while (n < text.size() && text[n] == '\\')
				{
					++count;
					++n;
				}
				inword = true;
				if (n < text.size() && text[n] == '"')
				{
					word.append(count / 2, '\\');
					if (count % 2 == 1)
					{
						word += '"';
						++n;
					}
					// An even run leaves the quote to group below.
				}
				else
				{
					word.append(count, '\\');
				}
				continue;
			}
			if (c == '"')
			{
				inword = true;
				if (quoted && n + 1 < text.size() && text[n + 1] == '"')
				{
					word += '"';
					n += 2;
					continue;
				}
				quoted = !quoted;
				++n;
				continue;
			}
			if ((c == ' ' || c == '\t') && !quoted)
			{
				if (inword) words.push_back(std::move(word));
				word.clear();
				inword = false;
				++n;
				continue;
			}
			word += c;
			inword = true;
			++n;
		}
		if (inword) words.push_back(std::move(word));
		return words;
	}

	bool StartChild(const std::vector<std::string>& arguments, ChildProcess& child)
	{
		child = ChildProcess();
		if (arguments.empty()) return false;
		// Output, error, input: [n][0] is the read end, [n][1] the write end.
		int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
		for (auto& ends : pipes)
		{
			if (!MakePipe(ends))
			{
				CloseAll(pipes);
				return false;
			}
		}
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, pipes[2][0], STDIN_FILENO);
		posix_spawn_file_actions_adddup2(&actions, pipes[0][1], STDOUT_FILENO);
		posix_spawn_file_actions_adddup2(&actions, pipes[1][1], STDERR_FILENO);
		// Libraries open descriptors without close-on-exec (curl's sockets, for one).
		posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
		std::vector<char*> argv;
		argv.reserve(arguments.size() + 1);
		for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
		argv.push_back(nullptr);
		pid_t pid = 0;
		const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		if (spawned != 0)
		{
			CloseAll(pipes);
			return false;
		}
		child.pid = pid;
		child.output = pipes[0][0];
		child.error = pipes[1][0];
		child.input = pipes[2][1];
		::close(pipes[0][1]);
		::close(pipes[1][1]);
		::close(pipes[2][0]);
		return true;
	}

	bool ChildEnded(int pid, int& code)
	{
		if (pid <= 0) return true;
		siginfo_t info = {};
		// WNOWAIT leaves the child for ReapChild.
		if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
		if (info.si_pid != pid) return false;
		if (info.si_code == CLD_EXITED)
			code = info.si_status;
		else
			code = 128 + info.si_status;
		return true;
	}

	void WaitForChild(const ChildProcess& child, const std::function<void()>& drain)
	{
		if (child.pid <= 0) return;
		// A pidfd wakes the poll when the child ends; kernels without one are polled every 10 ms.
		// (Through syscall: the wrapper of glibc 2.36 is declared without C linkage.)
		const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));
		pollfd fds[3] = {{pidfd, POLLIN, 0}, {child.output, POLLIN, 0}, {child.error, POLLIN, 0}};
		int code = 0;
		for (;;)
		{
			if (ChildEnded(child.pid, code)) break;
			const int ready = ::poll(fds, 3, pidfd >= 0 ? -1 : 10);
			if (ready < 0 && errno != EINTR) break;
			bool waiting = false;
			for (int n = 1; n < 3; ++n)
			{
				if (fds[n].fd < 0 || fds[n].revents == 0) continue;
				if (PipeBytesWaiting(fds[n].fd) > 0)
					waiting = true;
				else if (fds[n].revents & (POLLHUP | POLLERR))
					fds[n].fd = -1; // the writer is gone: a hung-up pipe would wake every poll
			}
			if (waiting) drain();
		}
		if (pidfd >= 0) ::close(pidfd);
	}

	int ReapChild(int pid, bool kill)
	{
		if (pid <= 0) return -1;
		if (kill) ::kill(pid, SIGKILL);
		int status = 0;
		while (::waitpid(pid, &status, 0) < 0)
		{
			if (errno != EINTR) return -1;
		}
		return ProcessExitValue(status);
	}

	uint64_t PipeBytesWaiting(int fd)
	{
		int waiting = 0;
		if (fd < 0 || ::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
		return static_cast<uint64_t>(waiting);
	}

	int64_t ReadPipe(int fd, void* destination, uint64_t count)
	{
		for (;;)
		{
			const ssize_t n = ::read(fd, destination, count);
			if (n < 0 && errno == EINTR) continue;
			return n;
		}
	}

	uint64_t WritePipe(int fd, const void* source, uint64_t count)
	{
		if (fd < 0) return 0;
		// A pipe whose reader is gone raises SIGPIPE, which would end the whole program: it is
		// held back on this thread and, when the write caused it, taken off again.
		sigset_t pipesignal;
		sigemptyset(&pipesignal);
		sigaddset(&pipesignal, SIGPIPE);
		sigset_t pending;
		sigemptyset(&pending);
		sigpending(&pending);
		const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
		sigset_t old;
		pthread_sigmask(SIG_BLOCK, &pipesignal, &old);
		uint64_t written = 0;
		bool broken = false;
		const auto* bytes = static_cast<const uint8_t*>(source);
		while (written < count)
		{
			const ssize_t n = ::write(fd, bytes + written, std::min<uint64_t>(count - written, 1u << 20));
			if (n < 0)
			{
				if (errno == EINTR) continue;
				broken = errno == EPIPE;
				break;
			}
			written += static_cast<uint64_t>(n);
		}
		if (broken && !wasPending)
		{
			const timespec none = {0, 0};
			while (::sigtimedwait(&pipesignal, nullptr, &none) < 0 && errno == EINTR)
			{
			}
		}
		pthread_sigmask(SIG_SETMASK, &old, nullptr);
		return written;
	}

	void ClosePipe(int fd)
	{
		if (fd >= 0) ::close(fd);
	}
}
