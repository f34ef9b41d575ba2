#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex::Core
{
	class Loader;

	// The engine's four loader lists.
	enum class LoaderList : int32_t
	{
		Textures,
		Sounds,
		Models,
		Materials
	};

	struct BuiltInLoader
	{
		LoaderList list;
		// The loader's class, for messages and tests.
		const char* name;
		// Null while the reader is not part of the engine; the engine then skips the entry.
		std::shared_ptr<Loader> (*create)();
	};

	// The loaders every engine makes at start, one of each, in the order the engine makes them;
	// within a list, lookups try them in this order.
	const std::vector<BuiltInLoader>& BuiltInLoaders();
}
