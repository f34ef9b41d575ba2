/*
 * Checks and reads a tree of chunk headers, then lets the model asset build itself from it. A
 * chunk is a 12-byte header (id, child count, data size), then its data, then its children one
 * after another; ReadChunk skips the data and calls itself for the children. One bad header drops
 * the whole tree, so the asset's reader is not called with a partial one.
 */
#include "MDLModelLoader.h"

#include <cstdint>

#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Models/ModelBase.h"
#include "Chunk.h"
#include "LoadersMessages.h"

namespace Orvex::Core
{
	MDLModelLoader::MDLModelLoader()
	{
		classname = "MDLModelLoader";
		extensions = {u"mdl"};
	}

	MDLModelLoader::~MDLModelLoader() = default;

	std::unique_ptr<Chunk> MDLModelLoader::ReadChunk(Stream& stream, int64_t end, int32_t depth)
	{
		if (depth > MAXDEPTH)
		{
			Print(LoadersMessages::MDLTooDeep);
			return nullptr;
		}
		const int64_t start = int64_t(stream.GetPosition());
		if (end - start < 12)
		{
			Print(LoadersMessages::MDLPastEnd);
			return nullptr;
		}
		auto chunk = std::make_unique<Chunk>();
		chunk->id = stream.ReadInt();
		chunk->childcount = stream.ReadInt();
		chunk->datasize = stream.ReadInt();
		chunk->datastart = int32_t(start + 12);
		if (chunk->datasize < 0)
		{
			Print(LoadersMessages::MDLNegativeSize);
			return nullptr;
		}
		// Summed in 64 bits, since a large data size could overflow 32. With the header at 0 and
		// 20 bytes of data, the children start at 32.
		const int64_t childstart = int64_t(chunk->datastart) + chunk->datasize;
		if (childstart > end)
		{
			Print(LoadersMessages::MDLPastEnd);
			return nullptr;
		}
		// Every child needs its header's 12 bytes at least.
		if (chunk->childcount > 0 && int64_t(chunk->childcount) > (end - childstart) / 12)
		{
			Print(LoadersMessages::MDLTooManyChildren);
			return nullptr;
		}
		stream.Seek(uint64_t(childstart));
		for (int32_t n = 0; n < chunk->childcount; ++n)
		{
			// A finished child leaves the stream at the end of its own subtree, where the next
			// sibling's header begins.
			auto child = ReadChunk(stream, end, depth + 1);
			if (!child) return nullptr;
			chunk->children.push_back(std::move(child));
		}
		return chunk;
	}

	bool MDLModelLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags)
	{
		auto* model = dynamic_cast<ModelBase*>(asset.get());
		if (stream == nullptr || model == nullptr) return false;
		const uint64_t start = stream->GetPosition();
		const uint64_t size = stream->GetSize();
		// The first test guards the unsigned subtraction in the second.
		if (size < start || size - start < 6) return false;
		if (stream->ReadInt() != 1) return false;
		// Chunk positions are 32-bit: a file past that cannot be addressed by its own headers.
		if (size > uint64_t(INT32_MAX))
		{
			Print(LoadersMessages::MDLTooLarge);
			return false;
		}
		stream->Seek(start);
		const std::unique_ptr<Chunk> root = ReadChunk(*stream, int64_t(size), 0);
		if (!root || root->id != 1) return false;
		// The result is read from this field, so an earlier model must not stay in it.
		model->model.reset();
		// A chunk the reader cannot take fails the whole model, however far it got.
		if (!model->ReadChunks(*root, stream, nullptr, flags, nullptr)) model->model.reset();
		return model->model != nullptr;
	}
}
