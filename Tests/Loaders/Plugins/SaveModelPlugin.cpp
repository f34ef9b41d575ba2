// A model-saving plug-in for the Model::Save tests. SaveModel answers with a block made of the
// plug-in's tag byte, a blank and the JSON text it was given (without its closing zero), unless
// the destination path ends in "none", which gets no block. The tests set its information text
// before the engine loads it and read what the last call received through the Test* functions.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

	char information[4096] = R"({"plugin": {"title": "Saving plug-in", "saveModelExtensions": "xyz"}})";
	int contextsopen = 0;
	int savecalls = 0;
	uint64_t lasttextsize = 0;
	int lastendsinzero = 0;
	uint64_t lastdatasize = 0;
	int lastflags = 0;
}

extern "C"
{
	int GetPluginInfo(char* buffer, int capacity)
	{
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

	void* SaveModel(void* context, const char* json, uint64_t jsonsize, const void*, uint64_t binarysize, const char16_t* path, uint64_t* outsize, int flags)
	{
		++savecalls;
		lasttextsize = jsonsize;
		lastendsinzero = jsonsize > 0 && json[jsonsize - 1] == 0 ? 1 : 0;
		lastdatasize = binarysize;
		lastflags = flags;
		std::u16string target = path;
		if (target.size() >= 4 && target.compare(target.size() - 4, 4, u"none") == 0) return nullptr;
		const uint64_t length = jsonsize > 0 ? jsonsize - 1 : 0;
		auto* held = static_cast<Context*>(context);
		held->block = static_cast<char*>(std::malloc(length + 2));
		held->block[0] = PLUGIN_TAG;
		held->block[1] = ' ';
		std::memcpy(held->block + 2, json, length);
		*outsize = length + 2;
		return held->block;
	}

	void TestSetInfo(const char* text)
	{
		std::strncpy(information, text, sizeof(information) - 1);
	}

	int TestContextsOpen()
	{
		return contextsopen;
	}

	int TestSaveCalls()
	{
		return savecalls;
	}

	uint64_t TestLastTextSize()
	{
		return lasttextsize;
	}

	int TestLastEndsInZero()
	{
		return lastendsinzero;
	}

	uint64_t TestLastDataSize()
	{
		return lastdatasize;
	}

	int TestLastFlags()
	{
		return lastflags;
	}
}
