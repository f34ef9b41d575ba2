#include "GameManager.h"

#include <cstdlib>

#include "Classes/Core/String.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/Registry.h"
#include "Platform/KeyValues.h"

namespace Orvex::Hub
{
	namespace
	{
		WString HomeFolder()
		{
			const char* home = std::getenv("HOME");
			return home != nullptr && home[0] == '/' ? Utf8ToUtf16(home) : WString();
		}

		// The "path" of every library the list names, in file order. A list that does not parse
		// names none.
		std::vector<WString> SteamLibraries(const WString& steam)
		{
			std::vector<WString> libraries;
			const WString list = (steam + u"/steamapps/libraryfolders.vdf").Replace(u"\\", u"/");
			if (FileType(list) != FILETYPE_FILE) return libraries;
			Platform::KeyValueObject document;
			if (!Platform::LoadKeyValues(Core::ResolvePath(list), document) || document.children.empty()) return libraries;
			for (const auto& library : document.children.front()->children)
			{
				const std::string* path = library->Attribute("path");
				if (path != nullptr) libraries.push_back(Utf8ToUtf16(*path));
			}
			return libraries;
		}

		// The install folder an app manifest names on its "installdir" line; empty when none does.
		String ManifestInstallDir(const WString& manifest)
		{
			const String text = LoadString(manifest);
			size_t start = 0;
			while (start < text.size())
			{
				size_t end = text.find_first_of(std::string_view("\n\0", 2), start);
				if (end == std::string::npos) end = text.size();
				const String line = String(text.substr(start, end - start)).Trim();
				start = end + 1;
				const std::vector<String> pieces = line.Split("");
				if (pieces.size() == 2 && pieces[0] == "\"installdir\"") return pieces[1].Replace("\"", "");
			}
			return String();
		}
	}

	GameManager::GameManager()
	{
		classname = "GameManager";
	}

	GameManager::~GameManager() = default;

	WString GameManager::GetSteamPath()
	{
		WString folder;
		if (!ReadRegistryString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Valve\\Steam\\InstallPath", folder)) return WString();
		return folder;
	}

	WString GameManager::GetGameFolder()
	{
		if (appId != 0)
		{
			const WString steam = GetSteamPath();
			if (!steam.empty())
			{
				for (const WString& library : SteamLibraries(steam))
				{
					const WString manifest = library + u"/steamapps/appmanifest_" + WString(appId) + u".acf";
					if (FileType(manifest) != FILETYPE_FILE) continue;
					const String installdir = ManifestInstallDir(manifest);
					if (installdir.empty()) continue;
					WString folder = library + u"/steamapps/Common/" + Utf8ToUtf16(installdir);
					if (!gameSubFolder.empty()) folder += u"/" + gameSubFolder;
					// Steam spells the folder "common"; the name above is how the game's own
					// tools spell it, so the spelling on disk is reported when there is one.
					const WString ondisk = ResolvePathCase(folder);
					return ondisk.empty() ? folder : ondisk;
				}
			}
		}

		// Where programs and drives would be searched on other systems: the home folder and /opt.
		std::vector<WString> roots;
		const WString home = HomeFolder();
		if (!home.empty()) roots.push_back(home);
		roots.push_back(u"/opt");
		for (const WString& root : roots)
		{
			for (const WString& name : searchFolders)
			{
				const WString candidate = root + u"/" + name;
				if (FileType(candidate) != FILETYPE_DIR) continue;
				for (const WString& marker : markerFiles)
				{
					if (FileType(candidate + u"/" + gameFolderName + u"/" + marker) == FILETYPE_FILE)
					{
						return candidate + u"/" + gameFolderName;
					}
				}
			}
		}
		return WString();
	}
}
