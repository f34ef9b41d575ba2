#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "../Core/Object.h"

namespace Orvex
{
	class Buffer;

	namespace Core
	{
		// Keeps released buffers by size and hands them out again, so per-frame work does not
		// allocate a block every frame. A pooled buffer is reused only when it is at most 2.5
		// times the request, so small requests do not pin large blocks. Not locked: one thread.
		class BufferPool : public Object
		{
		protected:
			uint64_t minimumsize = 0;
			// Equal sizes keep their release order.
			std::multimap<uint64_t, std::shared_ptr<Buffer>> pooled;

		public:
			explicit BufferPool(uint64_t minimumsize = 0);
			~BufferPool() override;

			// A buffer of exactly the size (raised to the minimum size).
			virtual std::shared_ptr<Buffer> Acquire(uint64_t size);
			// Files the buffer under its current size; null is ignored.
			virtual void Release(std::shared_ptr<Buffer> buffer);

			uint64_t GetMinimumSize() const;
			std::size_t CountPooled() const;
		};
	}

	std::shared_ptr<Core::BufferPool> CreateBufferPool(uint64_t minimumsize = 0);
}
