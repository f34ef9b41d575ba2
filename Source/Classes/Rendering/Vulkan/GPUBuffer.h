#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "../../Core/Object.h"
#include "GPUMemoryAllocator.h"

namespace Orvex
{
	class Buffer;
}

namespace Orvex::Render
{
	class GPUDevice;

	// A Vulkan buffer with memory from the device's allocator and, optionally, a CPU copy of its
	// contents. Writes go to the CPU copy and record the changed range; the render context copies
	// those ranges to the GPU later. Without a CPU copy it serves as a host-visible staging buffer.
	// Render thread only.
	class GPUBuffer : public Object
	{
	public:
		struct DirtyRange
		{
			uint64_t destination = 0;
			uint64_t source = 0;
			uint64_t count = 0;
		};

		// Bytes of the Vulkan buffer that exists now; 0 until Initialize succeeds.
		uint64_t allocatedsize = 0;
		// The requested size: the CPU copy's size. The render context makes a new Vulkan buffer
		// when it differs from allocatedsize.
		uint64_t size = 0;
		std::shared_ptr<GPUDevice> device;
		GPUMemoryAllocator::Allocation* allocation = nullptr;
		VkBuffer buffer = VK_NULL_HANDLE;
		std::shared_ptr<Buffer> cpucopy;
		// Ranges written since the last upload, neither merged nor sorted; each lies within size
		// and within the CPU copy.
		std::vector<DirtyRange> dirtyranges;
		// SetData and MarkDirty calls so far, carried over to a grown replacement: a reader of the
		// CPU copy compares it with the count it last read at.
		uint64_t writes = 0;
		// Kept so that a grown replacement is made alike.
		VkBufferUsageFlags usage = 0;
		int32_t memoryusage = 0;

		GPUBuffer(std::shared_ptr<GPUDevice> device, bool cpucopy);
		~GPUBuffer() override;

		// Raises size (and the CPU copy, exactly) to newsize; never shrinks; the Vulkan buffer is
		// not touched.
		virtual void Grow(uint64_t newsize);
		virtual uint64_t GetSize();
		// Makes the Vulkan buffer (memory usage GPUMemoryAllocator::GPU_ONLY or CPU_ONLY). False
		// when the allocation fails; the CPU copy is sized either way.
		virtual bool Initialize(uint64_t bytes, VkBufferUsageFlags usage, int32_t memoryusage);
		// Copies into the CPU copy at offset and records the range. Raises "Assert failed." without
		// a CPU copy or past its end or past size; a count of 0 does nothing.
		virtual void SetData(const void* source, uint64_t offset, uint64_t count);
		// Records a range the caller wrote into the CPU copy directly; checked as SetData.
		virtual void MarkDirty(uint64_t offset, uint64_t count);

	private:
		void CheckRange(uint64_t offset, uint64_t count);
		void Release();
	};
}
