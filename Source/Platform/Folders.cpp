#include "Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace Orvex::Platform
{
	namespace
	{
		std::string HomeFolder()
		{
			const char* home = std::getenv("HOME");
			if (home != nullptr && home[0] == '/') return home;
			long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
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
			for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
			{
				const std::string part = path.substr(0, slash);
				struct stat st;
				if (::stat(part.c_str(), &st) == 0)
				{
					if (!S_ISDIR(st.st_mode)) return false;
				}
				else if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
				{
					return false;
				}
				if (slash == std::string::npos) return true;
			}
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
}
