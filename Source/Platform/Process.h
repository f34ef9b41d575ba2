#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Child processes whose standard input, output and error are pipes to the engine. The
// descriptors here are the parent's ends; the child's ends are closed in the parent as soon as
// the child runs, so a reader sees the end of a pipe whose child is gone and a writer is refused
// instead of filling a pipe nobody reads.
namespace Orvex::Platform
{
	// The words of a command line, split as programs built with the Windows C run time split
	// theirs: blanks and tabs separate, double quotes group (an empty pair is an empty word),
	// 2n backslashes before a quote give n and the quote groups, 2n + 1 give n and a literal
	// quote, other backslashes are kept, and "" inside quotes is a literal quote.
	std::vector<std::string> SplitCommandLine(std::string_view text);

	struct ChildProcess
	{
		int pid = 0; // 0: none
		int input = -1; // written by the parent, read by the child as its standard input
		int output = -1; // the child's standard output
		int error = -1; // the child's standard error
	};

	// Starts the program at exactly arguments[0] (no search on PATH) with the caller's
	// environment and working folder, and only the three pipes as open descriptors. False, with
	// nothing left open, when the pipes or the program cannot be made.
	bool StartChild(const std::vector<std::string>& arguments, ChildProcess& child);

	// Without waiting: true when the child has ended, with its exit code (128 + the signal number
	// when a signal ended it). The child stays to be reaped by ReapChild.
	bool ChildEnded(int pid, int& code);

	// Blocks until the child ends, calling drain whenever its output or error pipe has bytes
	// waiting, so a child that writes more than a pipe holds is never stuck on a full pipe.
	void WaitForChild(const ChildProcess& child, const std::function<void()>& drain);

	// Collects the child's exit code; kill first ends it at once. Answers the exit code, or -1
	// when it could not be collected.
	int ReapChild(int pid, bool kill);

	// Bytes waiting in a pipe, without blocking.
	uint64_t PipeBytesWaiting(int fd);
	// Up to count bytes; 0 at the end of the pipe, -1 on failure.
	int64_t ReadPipe(int fd, void* destination, uint64_t count);
	// Blocks until every byte is taken or the pipe refuses (its reader is gone); answers the
	// bytes taken. Never raises SIGPIPE.
	uint64_t WritePipe(int fd, const void* source, uint64_t count);
	void ClosePipe(int fd);
}
