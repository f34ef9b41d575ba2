/*
 * Keeps a JSON record of the signed-in account on disk, scrambled with a key and tied to one
 * machine. Load undoes the scrambling, compares the stored "guid" with this machine's id, strips
 * the padding and then calls Save, so a successful load also rewrites the file. Save pads and
 * stamps a copy, which keeps the padding out of the object that Get hands out. Callers change that
 * object in place and must call Save themselves to keep the change.
 */
#include "UserData.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/Registry.h"
#include "Classes/Files/System.h"
#include "Classes/Math/MathFunctions.h"
#include "LauncherMessages.h"
#include "Platform/FileSystem.h"
#include "Platform/Folders.h"
#include "Platform/Registry.h"

namespace Orvex::Hub
{
	namespace
	{
		constexpr char MachineIdPath[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\MachineGuid";
		constexpr char Characters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

		int32_t PaddingLength()
		{
			// A draw of 75.0 gives 37500 characters; the cast drops any fraction.
			return static_cast<int32_t>(Random(50.0f, 100.0f) * 500.0f);
		}
	}

	UserData::UserData(const String& key) : key(key), data(std::make_unique<nlohmann::json>()) {}

	UserData::~UserData() = default;

	nlohmann::json& UserData::Get()
	{
		return *data;
	}

	WString UserData::GetFilePath()
	{
		return GetPath(PATH_APPDATA) + WString(u"/Orvex/user.dat");
	}

	bool UserData::Load()
	{
		const WString path = GetFilePath();
		if (FileType(path) != FILETYPE_FILE) return false;
		std::shared_ptr<Buffer> bytes = LoadBuffer(path);
		if (!bytes) return false;
		const WString machine = GetMachineId();
		const String scrambled(static_cast<const char*>(bytes->GetData()), static_cast<std::size_t>(bytes->GetSize()));
		// Save scrambled the text with the same call and key, so applying it again restores it.
		nlohmann::json record = ParseJson(scrambled.Xor(key));
		// Damaged, scrambled with another key, or from another machine: of no use anywhere.
		if (!record.is_object() || !record.contains("guid") || JsonToWString(record["guid"]) != machine)
		{
			DeleteFile(path);
			return false;
		}
		record.erase("extra");
		record.erase("A_extra");
		record.erase("Z_extra");
		// Save writes whatever data holds, so the loaded record has to be in place first; the old
		// object is set aside to go back if that save fails.
		nlohmann::json kept = std::move(*data);
		*data = std::move(record);
		if (Save()) return true;
		*data = std::move(kept);
		return false;
	}

	bool UserData::Save()
	{
		// Made 0700 when missing.
		const std::string folder = Platform::EngineDataFolder();
		nlohmann::json copy = *data;
		// Null, or a value of another type, becomes an empty object, because setting a named field
		// on a number, text or array throws.
		if (!copy.is_object()) copy = nlohmann::json::object();
		Seed(static_cast<int32_t>(Millisecs()));
		copy["A_extra"] = std::string(RandomString(PaddingLength()));
		copy["Z_extra"] = std::string(RandomString(PaddingLength()));
		WStringToJson(copy["guid"], GetMachineId());
		// With the default handler a single invalid UTF-8 byte would make dump throw; here it is
		// replaced and the save goes on.
		const std::string text = copy.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
		const String bytes = String(text).Xor(key);
		if (folder.empty() || !Platform::WriteWholeFile(Core::ResolvePath(GetFilePath()), bytes, 0600))
		{
			Notify(WString(LauncherMessages::SaveUserDataFailed), WString(LauncherMessages::ErrorCaption), true);
			return false;
		}
		return true;
	}

	bool UserData::ForgetSignIn()
	{
		ClearSignIn(*data);
		return Save();
	}

	void ClearSignIn(nlohmann::json& record)
	{
		// Erasing by name throws on anything but an object, and the record is null until something
		// is stored.
		if (!record.is_object()) return;
		record.erase("authenticationToken");
		record.erase("group");
		record.erase("id");
	}

	WString GetMachineId()
	{
		WString id;
		// The path is plain ASCII, so each char widens to one UTF-16 unit; the minus 1 leaves out
		// the terminating null. An empty registry value counts as none.
		if (ReadRegistryString(WString(std::u16string(MachineIdPath, MachineIdPath + sizeof(MachineIdPath) - 1)), id) && !id.empty()) return id;
		std::string name;
		if (Platform::ComputerName(name)) return Utf8ToUtf16(name);
		return WString();
	}

	String RandomString(int32_t count)
	{
		std::string text;
		if (count <= 0) return String();
		text.reserve(static_cast<std::size_t>(count));
		// 10 digits and twice 26 letters make 62, so the index runs from 0 to 61 and never reaches
		// the terminating null.
		for (int32_t n = 0; n < count; ++n) text += Characters[std::rand() % 62];
		return String(std::move(text));
	}
}
