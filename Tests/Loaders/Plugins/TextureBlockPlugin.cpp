// A texture plug-in for the bridge tests. LoadTexture reads a request from the data:
//   "TBLK", then int32 version, level count, face count, and the index of an entry whose size
//   field is written one short (-1: none) -> a block of a 64 x 32 RGBA8 texture whose images are
//   filled with level * 16 + face
//   anything else -> null
// ConvertPixmap converts RGBA8 (37) to BGRA8 (44) and nothing else. LoadMaterial echoes "MATR" data and answers what follows "MATJ". SaveTexture writes a text
// naming what it was given. The tests read the counters through the Test* functions.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PluginSDK/PluginInterface.h"
#include "PluginSDK/TextureBlock.h"

namespace
{
	struct Context
	{
		std::vector<uint8_t> block;
		std::vector<std::vector<uint8_t>> images;
		std::string file;
	};

	int contextsopen = 0;
	int convertcalls = 0;
	int materialcalls = 0;
}

extern "C"
{
	int GetPluginInfo(char* buffer, int capacity)
	{
		const char* text = R"({"plugin": {"title": "Texture block plug-in"}})";
		const int length = int(std::strlen(text));
		std::memcpy(buffer, text, std::size_t(length < capacity ? length : capacity));
		return length;
	}

	void* CreateContext()
	{
		++contextsopen;
		return new Context();
	}

	void FreeContext(void* context)
	{
		--contextsopen;
		delete static_cast<Context*>(context);
	}

	void* LoadTexture(void* context, const void* data, uint64_t size, const char16_t* path, uint64_t* outsize)
	{
		auto* call = static_cast<Context*>(context);
		int32_t request[5] = {};
		if (size < sizeof(request)) return nullptr;
		std::memcpy(request, data, sizeof(request));
		if (std::memcmp(request, "TBLK", 4) != 0) return nullptr;
		Orvex::PluginSDK::TextureBlockHeader header;
		header.version = request[1];
		header.width = 64;
		header.height = 32;
		header.format = 37;
		header.levels = request[2];
		header.faces = request[3];
		const int32_t shortentry = request[4];
		call->block.assign(reinterpret_cast<uint8_t*>(&header), reinterpret_cast<uint8_t*>(&header) + sizeof(header));
		for (int32_t level = 0; level < header.levels; ++level)
			for (int32_t face = 0; face < header.faces; ++face)
			{
				const int32_t w = header.width >> level > 0 ? header.width >> level : 1;
				const int32_t h = header.height >> level > 0 ? header.height >> level : 1;
				call->images.emplace_back(std::size_t(w) * std::size_t(h) * 4, uint8_t(level * 16 + face));
				if (header.version != 200)
				{
					int32_t bytes = int32_t(call->images.back().size());
					if (int32_t(call->images.size()) - 1 == shortentry) --bytes;
					call->block.insert(call->block.end(), reinterpret_cast<uint8_t*>(&bytes), reinterpret_cast<uint8_t*>(&bytes) + 4);
				}
				const uint64_t pointer = uint64_t(uintptr_t(call->images.back().data()));
				call->block.insert(call->block.end(), reinterpret_cast<const uint8_t*>(&pointer), reinterpret_cast<const uint8_t*>(&pointer) + 8);
			}
		*outsize = call->block.size();
		return call->block.data();
	}

	void* SaveTexture(void* context, const char16_t* extension, int type, int width, int height, int format, const void* const* images, const int* sizes, int count, int layers, uint64_t* outsize, int flags)
	{
		auto* call = static_cast<Context*>(context);
		std::string ext;
		for (const char16_t* c = extension; *c != 0; ++c) ext.push_back(char(*c));
		if (ext != "blk") return nullptr;
		char text[256];
		std::snprintf(text, sizeof(text), "%s %d %dx%d %d count %d layers %d flags %d", ext.c_str(), type, width, height, format, count, layers, flags);
		call->file = text;
		for (int i = 0; i < count; ++i)
		{
			call->file += " " + std::to_string(sizes[2 * i]) + "x" + std::to_string(sizes[2 * i + 1]) + ":" + std::to_string(int(static_cast<const uint8_t*>(images[i])[0]));
		}
		*outsize = call->file.size();
		return call->file.data();
	}

	int ConvertPixmap(int width, int height, int sourceformat, const void* source, uint64_t sourcesize, int targetformat, void* target, uint64_t targetsize)
	{
		++convertcalls;
		if (sourceformat != 37 || targetformat != 44) return 0;
		if (target == nullptr) return 1;
		if (targetsize != sourcesize) return 0;
		const auto* in = static_cast<const uint8_t*>(source);
		auto* out = static_cast<uint8_t*>(target);
		for (uint64_t i = 0; i + 3 < sourcesize; i += 4)
		{
			out[i] = in[i + 2];
			out[i + 1] = in[i + 1];
			out[i + 2] = in[i];
			out[i + 3] = in[i + 3];
		}
		return 1;
	}

	// Hands back data that begins with "MATR" unchanged: an answer no material reader takes; of
	// data that begins with "MATJ", the rest.
	void* LoadMaterial(void* context, const void* data, uint64_t size, const char16_t* path, uint64_t* outsize)
	{
		++materialcalls;
		if (size < 4) return nullptr;
		auto* call = static_cast<Context*>(context);
		const auto* bytes = static_cast<const uint8_t*>(data);
		// "MATJ" followed by material JSON: answers the JSON.
		if (std::memcmp(data, "MATJ", 4) == 0)
		{
			call->block.assign(bytes + 4, bytes + size);
			*outsize = size - 4;
			return call->block.data();
		}
		if (std::memcmp(data, "MATR", 4) != 0) return nullptr;
		call->block.assign(bytes, bytes + size);
		*outsize = size;
		return call->block.data();
	}

	int TestMaterialCalls()
	{
		return materialcalls;
	}

	int TestContextsOpen()
	{
		return contextsopen;
	}

	int TestConvertCalls()
	{
		return convertcalls;
	}
}
