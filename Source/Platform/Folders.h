#pragma once

#include <string>

// Folders the desktop gives every program.
namespace Orvex::Platform
{
	// The common application-data folder: $XDG_DATA_HOME when it holds an absolute path, else
	// ~/.local/share. Missing folders on the way are created 0700. Empty when it cannot be made.
	std::string AppDataFolder();
	// The engine's own folder in it, "Orvex", created 0700 when missing. Empty when it cannot be made.
	std::string EngineDataFolder();

	// The user's desktop and documents folders as ~/.config/user-dirs.dirs names them
	// ($XDG_CONFIG_HOME when absolute), else ~/Desktop and ~/Documents. Nothing is created;
	// empty when the home folder is unknown.
	std::string DesktopFolder();
	std::string DocumentsFolder();
}
