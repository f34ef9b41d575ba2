/*
 * Gives the file tests their common tools: catching an error's message, running outside programs,
 * reading and writing whole files, and a fixture with a folder of its own. TempDirTest makes the
 * folder in SetUp, tests build paths from dir or WidePath, and TearDown deletes it. A fixture that
 * derives from it and overrides either step has to call the base one itself.
 */
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace FilesTest
{
	// The message of the runtime error the call raises, or "" when it returns.
	inline std::string ErrorOf(const std::function<void()>& call)
	{
		try
		{
			call();
		}
		catch (const std::runtime_error& error)
		{
			return error.what();
		}
		return "";
	}

	// Runs a program with an argument vector, its standard output going to outputpath when given.
	inline int RunProgram(const std::vector<std::string>& arguments, const std::string& outputpath = "")
	{
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		if (!outputpath.empty()) posix_spawn_file_actions_addopen(&actions, 1, outputpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		std::vector<char*> argv;
		// The pointers borrow from arguments, which outlives the call; the list must end in a
		// null.
		for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		pid_t pid = 0;
		// posix_spawn does not search PATH, so the first argument has to be a path such as
		// /bin/sh.
		const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		if (started != 0) return -1;
		int status = 0;
		waitpid(pid, &status, 0);
		// A program ended by a signal gives -1, the same as one that could not start.
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	inline std::string FileBytes(const std::filesystem::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
	{
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	}

	// A fresh folder per test, removed afterwards.
	class TempDirTest : public ::testing::Test
	{
	protected:
		std::filesystem::path dir;

		void SetUp() override
		{
			std::string pattern = (std::filesystem::temp_directory_path() / "orvex-files-XXXXXX").string();
			// mkdtemp writes the chosen name over the six X in place, so pattern is the real
			// folder afterwards.
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			dir = pattern;
		}

		void TearDown() override
		{
			// With an error code a failed removal cannot throw out of TearDown.
			std::error_code ignored;
			std::filesystem::remove_all(dir, ignored);
		}

		std::u16string WidePath(const std::string& name) const
		{
			// One byte becomes one UTF-16 unit, which is right for ASCII paths.
			const std::string narrow = (dir / name).string();
			return std::u16string(narrow.begin(), narrow.end());
		}
	};
}
