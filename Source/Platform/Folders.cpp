/*
 * Works out per-user folders from the environment, the password database and the desktop's
 * user-dirs.dirs file. The data-folder path creates what it returns: EngineDataFolder builds on
 * AppDataFolder, and both go through MakeFolders. The desktop and documents lookups only read, and
 * fall back to a folder under the home folder. Failure is reported as an empty string, and nothing
 * is cached, so a changed environment or file shows at the next call.
 */
#include "Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace Orvex::Platform
{
	namespace
	{
		std::string HomeFolder()
		{
			// A relative or empty HOME is passed over in favour of the password database entry for
			// the real user id.
			const char* home = std::getenv("HOME");
			if (home != nullptr && home[0] == '/') return home;
			long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
			// sysconf gives -1 when it has no fixed limit, hence the 16384 fallback. The strings
			// in entry point into this buffer, so pw_dir has to be copied into the returned string
			// before the buffer goes.
			std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
			passwd entry;
			passwd* found = nullptr;
			if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::string();
			if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::string();
			return found->pw_dir;
		}

		// Like mkdir -p, with 0700 for every folder it makes; folders already there keep their mode.
		bool MakeFolders(const std::string& path)
		{
			// Searching from index 1 skips the root slash. "/a/b" gives "/a", then "/a/b" when
			// slash is npos and substr takes the whole path.
			for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
			{
				const std::string part = path.substr(0, slash);
				struct stat st;
				if (::stat(part.c_str(), &st) == 0)
				{
					// stat follows links, so a link to a folder is accepted as a folder.
					if (!S_ISDIR(st.st_mode)) return false;
				}
				else if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
				{
					return false;
				}
				if (slash == std::string::npos) return true;
			}
		}

		// Needs a non-empty home, since it calls back() on it; UserDir checks that first.
		std::string ConfigFolder(const std::string& home)
		{
			const char* config = std::getenv("XDG_CONFIG_HOME");
			if (config != nullptr && config[0] == '/') return config;
			return home + (home.back() == '/' ? "" : "/") + ".config";
		}

		// One entry of user-dirs.dirs: KEY="$HOME/rest" or KEY="/absolute", the quoted text
		// with backslash escapes. Any other form is ignored, as the desktop's own tools do.
		std::string UserDir(const char* key, const char* fallback)
		{
			const std::string home = HomeFolder();
			if (home.empty()) return std::string();
			const std::string base = home.back() == '/' ? home.substr(0, home.size() - 1) : home;
			std::ifstream file(ConfigFolder(home) + "/user-dirs.dirs");
			const std::string prefix = std::string(key) + "=\"";
			std::string line;
			std::string found;
			while (std::getline(file, line))
			{
				std::size_t start = line.find_first_not_of(" \t");
				if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
				std::size_t i = start + prefix.size();
				std::string value;
				if (line.compare(i, 6, "$HOME/") == 0 || line.compare(i, 6, "$HOME\"") == 0)
				{
					// Skipping five characters leaves i on the slash or closing quote after $HOME.
					// With base "/home/u", "$HOME/Desk" becomes "/home/u/Desk".
					value = base;
					i += 5;
				}
				else if (i >= line.size() || line[i] != '/')
				{
					continue;
				}
				bool closed = false;
				for (; i < line.size(); ++i)
				{
					if (line[i] == '"')
					{
						closed = true;
						break;
					}
					if (line[i] == '\\' && i + 1 < line.size()) ++i;
					value += line[i];
				}
				// A later line overrides an earlier one.
				if (closed) found = value;
			}
			if (found.empty()) return base + "/" + fallback;
			while (found.size() > 1 && found.back() == '/') found.pop_back();
			return found;
		}
	}

	std::string AppDataFolder()
	{
		std::string folder;
		// Relative values are invalid by the base-directory rules and are ignored.
		const char* data = std::getenv("XDG_DATA_HOME");
		if (data != nullptr && data[0] == '/')
		{
			folder = data;
		}
		else
		{
			const std::string home = HomeFolder();
			if (home.empty()) return std::string();
			folder = home + (home.back() == '/' ? "" : "/") + ".local/share";
		}
		while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
		return MakeFolders(folder) ? folder : std::string();
	}

	std::string EngineDataFolder()
	{
		const std::string data = AppDataFolder();
		if (data.empty()) return data;
		// Only a data folder of "/" still ends in a slash here, because AppDataFolder strips the
		// others.
		const std::string folder = data + (data.back() == '/' ? "" : "/") + "Orvex";
		return MakeFolders(folder) ? folder : std::string();
	}

	std::string DesktopFolder()
	{
		return UserDir("XDG_DESKTOP_DIR", "Desktop");
	}

	std::string DocumentsFolder()
	{
		return UserDir("XDG_DOCUMENTS_DIR", "Documents");
	}
}
