#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Switches LC_NUMERIC to a locale whose decimal point is a comma, as GUI toolkits do for the user's
// language, for the life of the object. The locale is compiled with localedef into a private folder
// (LOCPATH), so no system locale is needed; ok() is false where that cannot be done.
class CommaLocale
{
public:
	CommaLocale()
	{
		char pattern[] = "/tmp/orvex-locale-XXXXXX";
		if (mkdtemp(pattern) == nullptr) return;
		folder = pattern;
		std::ofstream(folder / "comma.src") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
		const std::string command = "localedef -c -i '" + (folder / "comma.src").string() + "' -f ANSI_X3.4-1968 '" + (folder / "comma").string() + "' >/dev/null 2>&1";
		if (std::system(command.c_str()) > 1 * 256) return;
		setenv("LOCPATH", folder.c_str(), 1);
		active = std::setlocale(LC_NUMERIC, "comma") != nullptr;
		unsetenv("LOCPATH");
	}

	~CommaLocale()
	{
		std::setlocale(LC_NUMERIC, "C");
		std::error_code ignored;
		if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
	}

	bool ok() const
	{
		return active && std::localeconv()->decimal_point[0] == ',';
	}

private:
	std::filesystem::path folder;
	bool active = false;
};
