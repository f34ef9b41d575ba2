// A model plug-in for the loader tests. Its answers depend on the first four bytes of the data:
//   "WRAP..." -> "GOOD", the plug-in's tag byte, then the rest of the data (a block in the context)
//   "ECHO..." -> the data itself, unchanged
//   anything else -> null
// The tests read its counters and set its information text through the Test* functions.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PluginSDK/PluginInterface.h"

#ifndef PLUGIN_TAG
#define PLUGIN_TAG 'A'
#endif

namespace
{
	struct Context
	{
		char* block = nullptr;
	};

	char information[8192] = R"({"plugin": {"title": "Model plug-in", "loadModelExtensions": [{"extension": "abc,def"}]}})";
	int infocapacities[4] = {};
	int infocalls = 0;
	int contextsopen = 0;
	int loadcalls = 0;
	char16_t lastpath[260] = {};
}

extern "C"
{
	int GetPluginInfo(char* buffer, int capacity)
	{
		if (infocalls < 4) infocapacities[infocalls] = capacity;
		++infocalls;
		const int length = int(std::strlen(information));
		std::memcpy(buffer, information, std::size_t(length < capacity ? length : capacity));
		return length;
	}

	void* CreateContext()
	{
		++contextsopen;
		return new Context;
	}

	void FreeContext(void* context)
	{
		--contextsopen;
		auto* held = static_cast<Context*>(context);
		std::free(held->block);
		delete held;
	}

	void* LoadModel(void* context, const void* data, uint64_t size, const char16_t* path, uint64_t* outsize)
	{
		++loadcalls;
		std::size_t length = 0;
		while (path != nullptr && path[length] != 0 && length + 1 < sizeof(lastpath) / sizeof(lastpath[0]))
		{
			lastpath[length] = path[length];
			++length;
		}
		lastpath[length] = 0;
		if (size < 4) return nullptr;
		const char* bytes = static_cast<const char*>(data);
		if (std::memcmp(bytes, "ECHO", 4) == 0)
		{
			*outsize = size;
			return const_cast<void*>(data);
		}
		if (std::memcmp(bytes, "WRAP", 4) != 0) return nullptr;
		auto* held = static_cast<Context*>(context);
		held->block = static_cast<char*>(std::malloc(size + 1));
		std::memcpy(held->block, "GOOD", 4);
		held->block[4] = PLUGIN_TAG;
		std::memcpy(held->block + 5, bytes + 4, size - 4);
		*outsize = size + 1;
		return held->block;
	}

	void TestSetInfo(const char* text)
	{
		std::strncpy(information, text, sizeof(information) - 1);
		infocalls = 0;
	}

	int TestInfoCapacity(int call)
	{
		return call >= 0 && call < 4 ? infocapacities[call] : -1;
	}

	int TestInfoCalls()
	{
		return infocalls;
	}

	int TestContextsOpen()
	{
		return contextsopen;
	}

	int TestLoadCalls()
	{
		return loadcalls;
	}

	const char16_t* TestLastPath()
	{
		return lastpath;
	}
}
