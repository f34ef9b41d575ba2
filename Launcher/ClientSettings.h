#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Core/WString.h"

namespace Orvex::Hub
{
	// The user's choices, one JSON object in "clientsettings.json" in the engine's data folder.
	// Pages read and write its keys directly; nothing is written when a key changes, only when
	// the launcher ends and after an update. Keys no page knows are kept and written back.
	// Main thread only.
	class ClientSettings
	{
		std::unique_ptr<nlohmann::json> data;

	public:
		ClientSettings();
		~ClientSettings();
		ClientSettings(const ClientSettings&) = delete;
		ClientSettings& operator=(const ClientSettings&) = delete;

		// Null until a file is loaded; the first key a page writes makes it an object.
		nlohmann::json& Get();

		// Always true: a missing or damaged file, or one whose top level is no object, gives
		// no settings (null).
		bool Load();
		// Writes the object (members in byte order, one tab per level), making the folder again
		// when it is gone. False when the folder or the file cannot be written.
		bool Save();

		static WString GetFilePath();
	};
}
