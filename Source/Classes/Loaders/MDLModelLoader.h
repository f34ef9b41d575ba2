#pragma once

#include <cstdint>
#include <memory>

#include "Loader.h"

namespace Orvex::Core
{
	class Chunk;

	// The engine's legacy chunked model files ("mdl"): the loader reads the tree of chunk headers
	// and hands it to the model asset's chunk reader, which builds the entities. Every header is
	// checked against the bytes the file has before anything is made for it.
	class MDLModelLoader : public Loader
	{
	public:
		// How deep chunks may nest.
		static constexpr int32_t MAXDEPTH = 64;

		MDLModelLoader();
		~MDLModelLoader() override;

		// True when the chunk reader made a root model.
		bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags) override;

		// The chunk at the stream's position and its descendants, each header checked against end
		// (the stream position the tree must stay within); null, after its "Error: " line, for a
		// header that breaks the file's bounds or nests deeper than MAXDEPTH.
		static std::unique_ptr<Chunk> ReadChunk(Stream& stream, int64_t end, int32_t depth);
	};
}
