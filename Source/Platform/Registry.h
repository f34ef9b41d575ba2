#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The registry values the engine and the launcher read, which Linux does not have. Two come from
// the system itself: the machine's id ("MachineGuid" of HKEY_LOCAL_MACHINE's
// SOFTWARE/Microsoft/Cryptography, from /etc/machine-id or /var/lib/dbus/machine-id) and Steam's
// install folder ("InstallPath" of HKEY_LOCAL_MACHINE's SOFTWARE/Wow6432Node/Valve/Steam, the
// first of ~/.steam/steam and ~/.local/share/Steam that exists). Everything else is looked up in "registry.json" in the
// engine's data folder: an object per root name, holding an object per sub-key part, holding the
// values (numbers or strings). Root names must match exactly; sub-key parts and value names are
// matched without regard to ASCII letter case, as the registry matches them.
namespace Orvex::Platform
{
	struct RegistryValue
	{
		enum class Kind
		{
			Integer, // integer is set
			Text, // text is set (UTF-8)
			Other // a number with a fraction, or any other JSON value
		};
		Kind kind = Kind::Other;
		// Any integer the store holds, negative ones and ones up to 2^64 - 1 (as their bits).
		uint64_t integer = 0;
		bool negative = false;
		std::string text;
	};

	// False when the root is unknown or no such value exists.
	bool ReadRegistryValue(const std::string& root, const std::vector<std::string>& subkey, const std::string& name, RegistryValue& value);

	// The computer's network name (gethostname); false when there is none.
	bool ComputerName(std::string& name);
}
