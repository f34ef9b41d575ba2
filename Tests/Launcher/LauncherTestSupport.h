#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace LauncherTest
{
	namespace fs = std::filesystem;

	inline void WriteText(const fs::path& path, const std::string& text)
	{
		fs::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << text;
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
