#pragma once

#include <string>
#include <vector>

// Starting other programs. Every program gets an argument vector and is found on PATH when its
// name holds no "/"; nothing here passes text through a shell unless the caller names one.
namespace Orvex::Platform
{
	struct SpawnOptions
	{
		// Empty keeps the caller's working folder.
		std::string workingdir;
		// True: standard output is read through a pipe into the output text. False: the program
		// shares the caller's standard output, unless quiet.
		bool captureoutput = false;
		// Standard output (when not captured) and standard error go to /dev/null.
		bool quiet = false;
	};

	// Runs a program to its end. Standard input is /dev/null. The result is the exit status,
	// 128 + the signal number when a signal ended it, or -1 when it could not be started.
	int RunProgram(const std::vector<std::string>& arguments, const SpawnOptions& options, std::string* output = nullptr);

	// Starts a program quietly and waits at most gracemilliseconds for it (negative: without
	// limit). True when it exited with 0, or is still running when the grace ends (it is then
	// reaped in the background). Openers such as xdg-open may stay until the program they
	// started closes; the grace keeps the caller from waiting on that.
	bool LaunchProgram(const std::vector<std::string>& arguments, int gracemilliseconds);

	// Starts a program in its own session without waiting for it; true when it was started.
	// pathsearch false takes the first argument as the exact file to execute. A working folder
	// that is not empty is the program's own, so the caller's never changes (other threads use it).
	bool StartProgram(const std::vector<std::string>& arguments, bool pathsearch, const std::string& workingdir = std::string());
}
