#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <vulkan/vulkan_core.h>

namespace Orvex::Render
{
	// Device memory for buffers and images, carved out of large blocks so that thousands of small
	// resources do not each cost a vkAllocateMemory (drivers cap their count and each call is slow).
	// Buffers and images come from separate blocks, so linear and optimal resources never share a
	// granularity page. Requests larger than half a block get a block of their own. Host-visible
	// blocks are mapped once for their whole life. Thread-safe.
	class GPUMemoryAllocator
	{
	public:
		// What the memory is for.
		static constexpr int32_t GPU_ONLY = 1;
		static constexpr int32_t CPU_ONLY = 2;

		struct Block;
		// One sub-allocation; the handle that buffers and images keep.
		struct Allocation
		{
			Block* block = nullptr;
			VkDeviceSize offset = 0;
			VkDeviceSize size = 0;
		};

		GPUMemoryAllocator(VkPhysicalDevice physicaldevice, VkDevice device, VkDeviceSize blocksize = 0);
		~GPUMemoryAllocator();
		GPUMemoryAllocator(const GPUMemoryAllocator&) = delete;
		GPUMemoryAllocator& operator=(const GPUMemoryAllocator&) = delete;

		// On failure buffer (or image) and allocation stay null and nothing is kept.
		VkResult CreateBuffer(const VkBufferCreateInfo& info, int32_t memoryusage, VkBuffer& buffer, Allocation*& allocation);
		void DestroyBuffer(VkBuffer buffer, Allocation* allocation);
		VkResult CreateImage(const VkImageCreateInfo& info, int32_t memoryusage, VkImage& image, Allocation*& allocation);
		void DestroyImage(VkImage image, Allocation* allocation);

		// Host-visible allocations only; the pointer stays valid until the allocation is freed.
		VkResult Map(Allocation* allocation, void** data);
		void Unmap(Allocation* allocation);
		// Makes host writes visible to the device (nothing to do for coherent memory).
		VkResult Flush(Allocation* allocation, VkDeviceSize offset, VkDeviceSize size);

		// Allocations made and not yet freed.
		std::size_t GetLiveAllocations() const;
		// vkAllocateMemory blocks held now.
		std::size_t GetBlockCount() const;

	private:
		struct Pool;

		VkPhysicalDevice physicaldevice;
		VkDevice device;
		VkDeviceSize blocksize;
		VkDeviceSize noncoherentatom = 1;
		VkPhysicalDeviceMemoryProperties memoryproperties{};
		mutable std::mutex lock;
		// Keyed by memory type index times two, plus one for images.
		std::map<uint32_t, std::unique_ptr<Pool>> pools;
		std::size_t live = 0;

		VkResult Allocate(const VkMemoryRequirements& requirements, int32_t memoryusage, bool image, Allocation*& allocation);
		void Free(Allocation* allocation);
		// Buffers and images are made the same way: the handle, then its memory, then the binding; any
		// failure undoes what was done so far and leaves both outputs empty.
		template <typename Handle, typename Create, typename Requirements, typename Bind, typename Destroy>
		VkResult CreateBound(Handle& handle, Allocation*& allocation, int32_t memoryusage, bool image, Create create, Requirements requirements, Bind bind, Destroy destroy)
		{
			handle = VK_NULL_HANDLE;
			allocation = nullptr;
			VkResult result = create(handle);
			if (result != VK_SUCCESS)
			{
				handle = VK_NULL_HANDLE;
				return result;
			}
			VkMemoryRequirements needed{};
			requirements(handle, needed);
			result = Allocate(needed, memoryusage, image, allocation);
			if (result == VK_SUCCESS) result = bind(handle, allocation);
			if (result != VK_SUCCESS)
			{
				Free(allocation);
				allocation = nullptr;
				destroy(handle);
				handle = VK_NULL_HANDLE;
			}
			return result;
		}
		// The memory type for a usage among the allowed bits; false when there is none.
		bool ChooseMemoryType(uint32_t typebits, int32_t memoryusage, uint32_t& type) const;
	};
}
