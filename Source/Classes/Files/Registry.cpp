/*
 * Reads single registry values by path and converts them to the caller's type. Lookup splits the
 * path and asks the platform layer; each reader then checks the kind and range, and writes its
 * output only once everything has passed.
 */
#include "Registry.h"

#include <string>
#include <vector>

#include "../../Platform/Registry.h"
#include "../Core/Unicode.h"

namespace Orvex
{
	namespace
	{
		// 4096 bytes of 16-bit units, the terminator included.
		constexpr std::size_t MaxTextUnits = 2047;

		bool Lookup(const WString& path, Platform::RegistryValue& value)
		{
			std::vector<std::string> parts;
			std::string text = Utf16ToUtf8(path);
			std::size_t start = 0;
			for (;;)
			{
				const std::size_t slash = text.find('\\', start);
				parts.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
				if (slash == std::string::npos) break;
				start = slash + 1;
			}
			// A root and a value name are the minimum. "HKEY_CURRENT_USER\Software\Maker\Value"
			// gives four parts: the root, the sub-key {Software, Maker} and the name Value. With
			// just two parts the sub-key list is empty.
			if (parts.size() < 2) return false;
			const std::vector<std::string> subkey(parts.begin() + 1, parts.end() - 1);
			return Platform::ReadRegistryValue(parts.front(), subkey, parts.back(), value);
		}
	}

	bool ReadRegistryInt(const WString& path, int32_t& value)
	{
		Platform::RegistryValue found;
		if (!Lookup(path, found) || found.kind != Platform::RegistryValue::Kind::Integer) return false;
		const auto integer = static_cast<int64_t>(found.integer);
		// Values from 2^31 to 2^32 - 1 pass and wrap: 4294967295 is read as -1, while 4294967296
		// and -2147483649 are refused.
		if (found.negative ? integer < INT32_MIN : found.integer > UINT32_MAX) return false;
		value = static_cast<int32_t>(static_cast<uint32_t>(found.integer));
		return true;
	}

	bool ReadRegistryInt64(const WString& path, int64_t& value)
	{
		Platform::RegistryValue found;
		if (!Lookup(path, found) || found.kind != Platform::RegistryValue::Kind::Integer) return false;
		// Unsigned values above the signed range wrap too, so 2^64 - 1 is read as -1.
		value = static_cast<int64_t>(found.integer);
		return true;
	}

	bool ReadRegistryString(const WString& path, WString& value)
	{
		Platform::RegistryValue found;
		if (!Lookup(path, found) || found.kind != Platform::RegistryValue::Kind::Text) return false;
		WString text = Utf8ToUtf16(found.text);
		const std::size_t zero = text.find(u'\0');
		if (zero != std::u16string::npos) text = WString(std::u16string(text.substr(0, zero)));
		// The stored text with its terminator must fit the reader's buffer.
		if (Utf8ToUtf16(found.text).size() > MaxTextUnits) return false;
		// The limit was tested on the whole stored text, not the part before the zero: 10 units, a
		// zero and 2100 more units are refused.
		value = text;
		return true;
	}
}
