/*
 * Recycles buffers through a map sorted by size. Release files a buffer under its size at that
 * moment, and Acquire removes the smallest one that is large enough, or creates a new one when
 * there is no good match.
 */
#include "BufferPool.h"

#include "Buffer.h"

namespace Orvex
{
	namespace Core
	{
		BufferPool::BufferPool(uint64_t newminimumsize) : minimumsize(newminimumsize) {}

		BufferPool::~BufferPool() = default;

		std::shared_ptr<Buffer> BufferPool::Acquire(uint64_t size)
		{
			if (size < minimumsize) size = minimumsize;
			const auto found = pooled.lower_bound(size);
			if (found == pooled.end()) return CreateBuffer(size);
			// For a request of 100 bytes a pooled 250 is taken but a 251 is not. The map is
			// sorted, so later entries cannot fit better.
			if (static_cast<double>(found->first) > 2.5 * static_cast<double>(size)) return CreateBuffer(size);
			auto buffer = found->second;
			pooled.erase(found);
			// Shrinking keeps the memory, so reuse never allocates.
			buffer->Resize(size, false);
			return buffer;
		}

		void BufferPool::Release(std::shared_ptr<Buffer> buffer)
		{
			if (!buffer) return;
			const uint64_t size = buffer->GetSize();
			pooled.emplace(size, std::move(buffer));
		}

		uint64_t BufferPool::GetMinimumSize() const
		{
			return minimumsize;
		}

		std::size_t BufferPool::CountPooled() const
		{
			return pooled.size();
		}
	}

	std::shared_ptr<Core::BufferPool> CreateBufferPool(uint64_t minimumsize)
	{
		return std::make_shared<Core::BufferPool>(minimumsize);
	}
}
