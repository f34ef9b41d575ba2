#pragma once

#include <cstdint>
#include <vector>

#include "Classes/Core/Object.h"
#include "Classes/Core/WString.h"

namespace Orvex::Hub
{
	// One game sold through Steam: where Steam and the game live on this machine.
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
		// After a refused install: the game files the mod would have replaced.
		std::vector<WString> conflicts;

		GameManager();
		~GameManager() override;

		// Steam's install folder; empty when Steam is not installed.
		virtual WString GetSteamPath();
		// The game folder, or empty when it cannot be found.
		virtual WString GetGameFolder();
	};
}
