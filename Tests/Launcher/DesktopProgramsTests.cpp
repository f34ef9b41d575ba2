#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The launcher asks its questions through zenity, opens links, folders and files with xdg-open
// and unpacks engine archives with bsdtar. Without them a wrong password only brings the form
// back and sign-out can never be confirmed, so a machine set up by scripts/install-deps.sh
// must have them.
TEST(DesktopProgramsTest, TheProgramsTheLauncherRunsAreInstalled)
{
	for (const char* program : {"zenity", "xdg-open", "bsdtar"})
	{
		const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
		EXPECT_EQ(std::system(command.c_str()), 0) << program << " is missing: run scripts/install-deps.sh";
	}
}
