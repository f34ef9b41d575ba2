#include "ClientSettings.h"

#include <nlohmann/json.hpp>

#include "Classes/Files/Json.h"
#include "Classes/Files/System.h"
#include "Platform/Folders.h"

namespace Orvex::Hub
{
	ClientSettings::ClientSettings() : data(std::make_unique<nlohmann::json>()) {}

	ClientSettings::~ClientSettings() = default;

	nlohmann::json& ClientSettings::Get()
	{
		return *data;
	}

	WString ClientSettings::GetFilePath()
	{
		return GetPath(PATH_APPDATA) + WString(u"/Orvex/clientsettings.json");
	}

	bool ClientSettings::Load()
	{
		nlohmann::json loaded = LoadJson(GetFilePath());
		// Pages expect an object or nothing: an array or a plain value is no settings.
		if (!loaded.is_object()) loaded = nullptr;
		*data = std::move(loaded);
		return true;
	}

	bool ClientSettings::Save()
	{
		// Made again (0700) when someone deleted it while the launcher ran.
		if (Platform::EngineDataFolder().empty()) return false;
		// A run that never wrote a key still leaves a file the next run reads as settings.
		if (data->is_null()) return SaveJson(nlohmann::json::object(), GetFilePath());
		return SaveJson(*data, GetFilePath());
	}
}
