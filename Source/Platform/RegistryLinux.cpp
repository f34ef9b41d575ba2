/*
 * Answers a registry read in two stages. SystemValue comes first and works out two fixed values
 * from the machine itself; whatever it does not claim is looked up in the JSON store, walked one
 * object per key part. A claimed value that cannot be found ends the lookup, so an entry in the
 * store never stands in for it. The store is opened and parsed again on each such call, so an edit
 * shows at the next read.
 */
#include "Registry.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include "Folders.h"

namespace Orvex::Platform
{
	namespace
	{
		// The store is small and written by hand or by installers; anything bigger is no store.
		constexpr std::streamsize MaxStoreSize = 16 << 20;

		// Folds only A-Z, whatever the locale: "Steam" equals "STEAM", while other bytes, UTF-8
		// sequences among them, must match exactly.
		bool SameText(const std::string& a, const std::string& b)
		{
			if (a.size() != b.size()) return false;
			for (std::size_t n = 0; n < a.size(); ++n)
			{
				const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); };
				if (lower(a[n]) != lower(b[n])) return false;
			}
			return true;
		}

		bool SameKey(const std::vector<std::string>& subkey, const std::vector<const char*>& expected)
		{
			if (subkey.size() != expected.size()) return false;
			for (std::size_t n = 0; n < subkey.size(); ++n)
			{
				if (!SameText(subkey[n], expected[n])) return false;
			}
			return true;
		}

		// A file that cannot be opened gives an empty line, just like a blank one, so the caller
		// needs a single test for both.
		std::string FirstLine(const char* path)
		{
			std::ifstream in(path);
			std::string line;
			std::getline(in, line);
			while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
			return line;
		}

		bool IsFolder(const std::string& path)
		{
			struct stat info = {};
			return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
		}

		// Values the system answers itself; false when this is none of them.
		bool SystemValue(const std::string& root, const std::vector<std::string>& subkey, const std::string& name, RegistryValue& value, bool& found)
		{
			// Returning true with found still false means the value was recognised but is absent
			// here, for example when HOME is unset or relative.
			found = false;
			if (root != "HKEY_LOCAL_MACHINE") return false;
			if (SameKey(subkey, {"SOFTWARE", "Microsoft", "Cryptography"}) && SameText(name, "MachineGuid"))
			{
				for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
				{
					const std::string id = FirstLine(path);
					if (id.empty()) continue;
					value.kind = RegistryValue::Kind::Text;
					value.text = id;
					found = true;
					break;
				}
				return true;
			}
			if (SameKey(subkey, {"SOFTWARE", "Wow6432Node", "Valve", "Steam"}) && SameText(name, "InstallPath"))
			{
				const char* home = std::getenv("HOME");
				if (home == nullptr || home[0] != '/') return true;
				for (const char* rest : {"/.steam/steam", "/.local/share/Steam"})
				{
					const std::string path = std::string(home) + rest;
					if (!IsFolder(path)) continue;
					value.kind = RegistryValue::Kind::Text;
					value.text = path;
					found = true;
					break;
				}
				return true;
			}
			return false;
		}

		// The result points into the given object, so it lasts only as long as the parsed store.
		// Without exact the first match in iteration order wins, which is byte order for this JSON
		// type: "Path" comes before "path".
		const nlohmann::json* Member(const nlohmann::json& object, const std::string& name, bool exact)
		{
			if (!object.is_object()) return nullptr;
			if (exact)
			{
				const auto it = object.find(name);
				return it == object.end() ? nullptr : &*it;
			}
			for (const auto& [key, member] : object.items())
			{
				if (SameText(key, name)) return &member;
			}
			return nullptr;
		}
	}

	bool ReadRegistryValue(const std::string& root, const std::vector<std::string>& subkey, const std::string& name, RegistryValue& value)
	{
		static const char* const roots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
		bool known = false;
		for (const char* candidate : roots) known |= root == candidate;
		if (!known) return false;
		bool found = false;
		if (SystemValue(root, subkey, name, value, found)) return found;

		const std::string folder = EngineDataFolder();
		if (folder.empty()) return false;
		std::ifstream in(folder + "/registry.json", std::ios::binary);
		if (!in) return false;
		std::string text;
		// One byte above the limit tells a store of exactly 16777216 bytes, which is accepted,
		// from a longer one, which is refused.
		text.resize(MaxStoreSize + 1);
		in.read(text.data(), MaxStoreSize + 1);
		if (in.gcount() > MaxStoreSize) return false;
		text.resize(static_cast<std::size_t>(in.gcount()));
		// With exceptions off, malformed text gives a discarded value; that is no object, so
		// Member returns null and the read fails.
		const nlohmann::json store = nlohmann::json::parse(text, nullptr, false);
		const nlohmann::json* key = Member(store, root, true);
		for (const std::string& part : subkey)
		{
			if (key == nullptr) return false;
			key = Member(*key, part, false);
		}
		if (key == nullptr) return false;
		const nlohmann::json* stored = Member(*key, name, false);
		// A member holding an object is a sub-key, not a value.
		if (stored == nullptr || stored->is_object()) return false;
		// Reset only once a value is found, so a failed read leaves the caller's value as it was.
		value = RegistryValue();
		// Unsigned is tested first because is_number_integer is true for it too, and 2^64 - 1 read
		// as int64_t would come out as -1.
		if (stored->is_number_unsigned())
		{
			value.kind = RegistryValue::Kind::Integer;
			value.integer = stored->get<uint64_t>();
		}
		else if (stored->is_number_integer())
		{
			value.kind = RegistryValue::Kind::Integer;
			const int64_t signedvalue = stored->get<int64_t>();
			value.integer = static_cast<uint64_t>(signedvalue);
			// The stored numbers -1 and 2^64 - 1 leave the same bits in integer; only this flag
			// tells them apart.
			value.negative = signedvalue < 0;
		}
		else if (stored->is_string())
		{
			value.kind = RegistryValue::Kind::Text;
			value.text = stored->get<std::string>();
		}
		return true;
	}

	bool ComputerName(std::string& name)
	{
		char buffer[HOST_NAME_MAX + 1] = {};
		if (::gethostname(buffer, sizeof(buffer) - 1) != 0 || buffer[0] == '\0') return false;
		name = buffer;
		return true;
	}
}
