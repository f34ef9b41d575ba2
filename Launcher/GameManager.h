#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Core/Object.h"
#include "Classes/Core/WString.h"

namespace Orvex
{
	class Plugin;
}

namespace Orvex::Hub
{
	// One game sold through Steam: where Steam and the game live on this machine, and the mods
	// installed into the game folder, each with a record of what it added so it can be removed.
	// Nothing is cached; every call looks again. Main thread only.
	class GameManager : public Object
	{
	public:
		// The game's folder below a fallback root.
		WString gameFolderName;
		// Steam's application id; 0 leaves Steam out of the search.
		uint64_t appId = 0;
		// Folder names tried below each fallback root.
		std::vector<WString> searchFolders;
		// Files whose presence proves a fallback candidate is the game folder.
		std::vector<WString> markerFiles;
		// Below the installation: the game folder proper.
		WString gameSubFolder;
		// Where a mod goes when it names no folder of its own.
		WString defaultModFolder;
		// After a refused Install: the game files the mod would have replaced.
		std::vector<WString> conflicts;

		GameManager();
		~GameManager() override;

		// Copies the files and folders below source into target (relative to the working directory,
		// or absolute), appending each created folder and copied file to the record's "files".
		virtual bool CopyModFolder(const WString& source, const WString& target, nlohmann::json& record);
		// Steam's install folder; empty when Steam is not installed.
		virtual WString GetSteamPath();
		// The game folder, or empty when it cannot be found.
		virtual WString GetGameFolder();
		virtual bool IsInstalled(int32_t id);
		// Unpacks the downloaded archive of the mod and copies it into the game folder; true once
		// the install record is written. Refuses (false, nothing copied) an archive with an entry
		// that would land outside its folder, a mod folder outside the game folder, and a mod
		// that would replace a game file; a copy that fails takes back what was copied.
		virtual bool Install(int32_t id);
		// Deletes what the record lists and marks it not installed; true once the record is written.
		virtual bool Uninstall(int32_t id);

		// The folder of the mod installer's downloads ("Downloads/<id>.zip"), extraction folders
		// and records ("Mods/<id>" and "Mods/<id>.json"); empty when there is no data folder.
		static WString DataFolder();

	private:
		// The package plug-in that lists maps inside the game's own package files; once loaded
		// it stays for the manager's life.
		std::shared_ptr<Plugin> packageplugin;
	};

	// Appends every file below source whose counterpart below target already exists.
	void FindConflicts(const WString& source, const WString& target, std::vector<WString>& list);
	// True when no file lies anywhere below folder (a missing folder holds none). Links count as
	// files and are never followed.
	bool HasNoFiles(const WString& folder);
}
