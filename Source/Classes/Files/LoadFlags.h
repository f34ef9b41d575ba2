#pragma once

#include <cstdint>

namespace Orvex
{
	// The engine's load flags: one bit set shared by file reading and every asset loader. Each
	// subsystem adds the bits it gives meaning to; the values are fixed (scripts and stored
	// settings use the numbers).
	enum LoadFlags : int32_t
	{
		LOAD_DEFAULT = 0,
		// Neither look the asset up in nor enter it into the loaded-asset table: always a fresh object.
		LOAD_UNMANAGED = 1,
		// Nothing is printed while loading.
		LOAD_QUIET = 4,
		// Scenes: entity scripts are neither attached nor read, and no connection is made.
		LOAD_SKIP_SCRIPTS = 32,
		// Scenes: their entities' "Start" functions are not called.
		LOAD_SKIP_START_CALL = 64,
		// A model's level-of-detail files are not looked for (set when one of them is loaded).
		LOAD_NO_LODS = 0x80,
		// Model readers build hierarchy, bones and animation but no meshes.
		LOAD_NO_GEOMETRY = 0x800,
		// Model readers print the hierarchy they build.
		LOAD_DUMP_INFO = 0x2000,
		// Skip cached copies: the web cache in ReadFile, the loaded-asset table in loaders.
		LOAD_NO_CACHE = 0x10000,
		// Keep ReadFile out of loaded packages (built-in files are still searched).
		LOAD_NO_PACKAGES = 0x20000,
		// Set only while a scene applies its saved records to entities that exist already.
		LOAD_RELOAD = 0x40000,
		// A texture keeps the CPU images of its faces and levels as well as handing them on.
		LOAD_KEEP_PIXELS = 0x80000
	};

	constexpr LoadFlags operator|(LoadFlags a, LoadFlags b)
	{
		return static_cast<LoadFlags>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
	}

	constexpr LoadFlags operator&(LoadFlags a, LoadFlags b)
	{
		return static_cast<LoadFlags>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
	}

	constexpr LoadFlags operator~(LoadFlags a)
	{
		return static_cast<LoadFlags>(~static_cast<int32_t>(a));
	}
}
