// A mesh filter plug-in for the bridge tests. FilterMesh by filter name:
//   "weld"    -> vertices at the same position made one, in the plug-in's own arrays
//   "flip"    -> corners 0 and 2 of every polygon swapped in the engine's arrays
//   "shrink"  -> the engine's arrays cut to their first polygon
//   "range"   -> its own arrays with an index equal to the vertex count
//   "partial" -> its own arrays with an index count that is no whole number of polygons
//   "negative" -> a negative vertex count
//   anything else -> 0
// The tests read the counters through the Test* functions.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PluginSDK/PluginInterface.h"

namespace
{
	// The engine's 116-byte vertex: only the position (the first 12 bytes) is read here.
	struct FilterVertex
	{
		float position[3];
		uint8_t rest[104];
	};
	static_assert(sizeof(FilterVertex) == 116);

	struct Context
	{
		std::vector<FilterVertex> vertices;
		std::vector<uint32_t> indices;
	};

	int contextsopen = 0;
	int filtercalls = 0;

	int Weld(Context& call, void** vertices, int* vertexcount, uint32_t** indices, int* indexcount)
	{
		const auto* source = static_cast<const FilterVertex*>(*vertices);
		std::vector<uint32_t> remap(static_cast<std::size_t>(*vertexcount));
		for (int n = 0; n < *vertexcount; ++n)
		{
			std::size_t found = 0;
			while (found < call.vertices.size() && std::memcmp(call.vertices[found].position, source[n].position, 12) != 0) ++found;
			if (found == call.vertices.size()) call.vertices.push_back(source[n]);
			remap[std::size_t(n)] = uint32_t(found);
		}
		for (int n = 0; n < *indexcount; ++n) call.indices.push_back(remap[(*indices)[n]]);
		*vertices = call.vertices.data();
		*vertexcount = int(call.vertices.size());
		*indices = call.indices.data();
		*indexcount = int(call.indices.size());
		return 1;
	}
}

extern "C"
{
	int GetPluginInfo(char* buffer, int capacity)
	{
		const char* text = R"({"plugin": {"title": "Mesh filter plug-in"}})";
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

	int FilterMesh(void* context, const char* filter, void*, void** vertices, int* vertexcount, uint32_t** indices, int* indexcount, int polygonsize)
	{
		++filtercalls;
		auto& call = *static_cast<Context*>(context);
		const std::string name(filter);
		if (name == "weld") return Weld(call, vertices, vertexcount, indices, indexcount);
		if (name == "flip")
		{
			for (int first = 0; first + polygonsize <= *indexcount; first += polygonsize)
			{
				const uint32_t corner = (*indices)[first];
				(*indices)[first] = (*indices)[first + 2];
				(*indices)[first + 2] = corner;
			}
			return 1;
		}
		if (name == "shrink")
		{
			*indexcount = polygonsize;
			return 1;
		}
		if (name == "range" || name == "partial")
		{
			call.vertices.assign(static_cast<FilterVertex*>(*vertices), static_cast<FilterVertex*>(*vertices) + *vertexcount);
			call.indices.assign(*indices, *indices + *indexcount);
			if (name == "range") call.indices.back() = uint32_t(*vertexcount);
			else call.indices.pop_back();
			*vertices = call.vertices.data();
			*indices = call.indices.data();
			*indexcount = int(call.indices.size());
			return 1;
		}
		if (name == "negative")
		{
			*vertexcount = -1;
			return 1;
		}
		return 0;
	}

	int TestContextsOpen()
	{
		return contextsopen;
	}

	int TestFilterCalls()
	{
		return filtercalls;
	}
}
