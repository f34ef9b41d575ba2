#pragma once

#include <cstdint>

#include "../Core/WString.h"

namespace Orvex
{
	// One registry value, named by a path of the root key's name, the sub-key's parts and the
	// value name, separated by "\" ("HKEY_CURRENT_USER\Software\Maker\Value"). Root names are
	// matched exactly. On Linux the values come from the stand-in described in
	// Platform/Registry.h. False, with the output unchanged, when the path names no value, or the
	// value is of another kind or does not fit.

	// An integer from -2^31 to 2^32 - 1 (a 32-bit value read as signed).
	bool ReadRegistryInt(const WString& path, int32_t& value);
	// Any 64-bit integer, signed or not.
	bool ReadRegistryInt64(const WString& path, int64_t& value);
	// A text of at most 2047 16-bit units (4096 bytes with its terminator), up to its first zero.
	bool ReadRegistryString(const WString& path, WString& value);
}
