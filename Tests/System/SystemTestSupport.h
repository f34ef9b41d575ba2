/*
 * Shared helpers that give a test its own surroundings and undo them at scope exit: environment
 * variables, a temporary folder, and stub programs placed first on PATH. StubPrograms builds on
 * the other two and talks to its scripts only through files in its folder. The free functions move
 * whole files or buffers to and from strings.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"

namespace SystemTest
{
	// Sets (or removes) an environment variable for one scope.
	class ScopedEnv
	{
		std::string name;
		std::optional<std::string> old;

	public:
		ScopedEnv(const std::string& name, const std::optional<std::string>& value) : name(name)
		{
			// The old value is copied before setenv can invalidate the pointer. An empty optional
			// means the variable was unset, which differs from set to an empty text; the
			// destructor relies on that.
			if (const char* current = std::getenv(name.c_str())) old = current;
			if (value) setenv(name.c_str(), value->c_str(), 1);
			else unsetenv(name.c_str());
		}
		~ScopedEnv()
		{
			if (old) setenv(name.c_str(), old->c_str(), 1);
			else unsetenv(name.c_str());
		}
		// A copy would restore the variable a second time, possibly over a newer value.
		ScopedEnv(const ScopedEnv&) = delete;
		ScopedEnv& operator=(const ScopedEnv&) = delete;
	};

	class TempDir
	{
	public:
		std::filesystem::path path;
		TempDir()
		{
			// mkdtemp replaces the X characters in place, so it needs a writable string.
			std::string pattern = (std::filesystem::temp_directory_path() / "orvex-system-XXXXXX").string();
			path = mkdtemp(pattern.data());
		}
		~TempDir()
		{
			// The error_code overload reports failures without throwing, which a destructor must
			// not do.
			std::error_code ignored;
			std::filesystem::remove_all(path, ignored);
		}
		std::string operator/(const std::string& name) const { return (path / name).string(); }
	};

	// Reads to the end instead of asking for a size, so it also works on /proc files, which report
	// size 0. A missing file gives an empty string.
	inline std::string FileBytes(const std::filesystem::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	inline void WriteFile(const std::filesystem::path& path, const std::string& bytes, std::filesystem::perms perms = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
	{
		{
			// The inner scope closes the stream first, so the bytes are flushed and a script is no
			// longer open for writing when a test runs it.
			std::ofstream out(path, std::ios::binary | std::ios::trunc);
			out << bytes;
		}
		std::filesystem::permissions(path, perms);
	}

	inline std::string StreamBytes(const std::shared_ptr<Orvex::BufferStream>& stream)
	{
		auto buffer = stream->GetBuffer();
		return std::string(static_cast<const char*>(buffer->GetData()), buffer->GetSize());
	}

	// Stand-ins for zenity and xdg-open: each call appends its arguments (each ended by a zero
	// byte, the call by a line feed) to calls.log, prints reply.txt and exits with the number in
	// status.txt (0 when missing).
	class StubPrograms
	{
	public:
		// Declared before path, so PATH is restored before the folder is removed.
		TempDir dir;
		std::unique_ptr<ScopedEnv> path;

		explicit StubPrograms(const std::vector<std::string>& names)
		{
			const std::string script =
				"#!/bin/sh\n"
				"dir=$(dirname \"$0\")\n"
				"printf '%s\\0' \"$(basename \"$0\")\" \"$@\" >> \"$dir/calls.log\"\n"
				"printf '\\n' >> \"$dir/calls.log\"\n"
				"[ -f \"$dir/reply.txt\" ] && cat \"$dir/reply.txt\"\n"
				"status=0\n"
				"[ -f \"$dir/status.txt\" ] && status=$(cat \"$dir/status.txt\")\n"
				"exit \"$status\"\n";
			for (const auto& name : names) WriteFile(dir.path / name, script, std::filesystem::perms::owner_all);
			// The stubs come first and win, while the old PATH still supplies dirname, basename
			// and cat to the script.
			path = std::make_unique<ScopedEnv>("PATH", dir.path.string() + ":" + std::getenv("PATH"));
		}

		// The reply and status stay in force for later calls until the next Answer.
		void Answer(const std::string& reply, int status = 0)
		{
			WriteFile(dir.path / "reply.txt", reply);
			WriteFile(dir.path / "status.txt", std::to_string(status));
		}

		// Every call so far, each as its argument vector (program name first); clears the log.
		std::vector<std::vector<std::string>> Calls()
		{
			std::vector<std::vector<std::string>> calls;
			const std::string log = FileBytes(dir.path / "calls.log");
			std::vector<std::string> current;
			std::string argument;
			// A line feed ends a call only when no argument is pending. The log "xdg-open", zero,
			// "a b", zero, line feed gives {"xdg-open", "a b"}, and a line feed in the middle of
			// an argument stays part of it.
			for (const char c : log)
			{
				if (c == '\0')
				{
					current.push_back(argument);
					argument.clear();
				}
				else if (c == '\n' && argument.empty())
				{
					calls.push_back(current);
					current.clear();
				}
				else
				{
					argument += c;
				}
			}
			std::filesystem::remove(dir.path / "calls.log");
			return calls;
		}
	};
}
