/*
 * Sub-allocates device memory with a first-fit search over the free ranges of each block. Creating
 * a resource makes the handle, reads its requirements, lets Allocate pick a memory type, pool and
 * range, and binds the two; destroying it runs the other way and ends in Free, which merges the
 * range back and may release the block. One mutex guards the pools, their blocks and the live
 * count. An Allocation points straight at its Block, so a block must stay in place while its used
 * count is above zero.
 */
#include "GPUMemoryAllocator.h"

#include <algorithm>

namespace Orvex::Render
{
	namespace
	{
		constexpr VkDeviceSize DefaultBlockSize = VkDeviceSize(64) << 20;

		// Division rather than a bit mask, so the alignment need not be a power of two: 300
		// aligned to 256 is 555 / 256 * 256 = 512.
		VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment)
		{
			if (alignment <= 1) return value;
			return (value + alignment - 1) / alignment * alignment;
		}
	}

	struct GPUMemoryAllocator::Block
	{
		VkDeviceMemory memory = VK_NULL_HANDLE;
		VkDeviceSize size = 0;
		uint32_t type = 0;
		bool coherent = true;
		// Holds one allocation only and is freed with it.
		bool dedicated = false;
		// Start of the block's mapping, or null when its memory type is not host-visible; Map
		// relies on that to refuse.
		void* mapped = nullptr;
		// Free ranges by offset; neighbours are always merged.
		std::map<VkDeviceSize, VkDeviceSize> free;
		// Live allocations in the block; Free considers releasing it only at zero.
		std::size_t used = 0;
		// Stays valid because pools are not removed from the map before the allocator is
		// destroyed.
		Pool* owner = nullptr;
	};

	struct GPUMemoryAllocator::Pool
	{
		std::vector<std::unique_ptr<Block>> blocks;
	};

	GPUMemoryAllocator::GPUMemoryAllocator(VkPhysicalDevice physicaldevice, VkDevice device, VkDeviceSize blocksize) : physicaldevice(physicaldevice), device(device), blocksize(blocksize == 0 ? DefaultBlockSize : blocksize)
	{
		vkGetPhysicalDeviceMemoryProperties(physicaldevice, &memoryproperties);
		VkPhysicalDeviceProperties properties{};
		vkGetPhysicalDeviceProperties(physicaldevice, &properties);
		// Flush divides by this value, so it must not be zero.
		noncoherentatom = std::max<VkDeviceSize>(1, properties.limits.nonCoherentAtomSize);
	}

	// Releases the blocks whether or not allocations are still live, so resources must be
	// destroyed first, and the VkDevice must outlive the allocator.
	GPUMemoryAllocator::~GPUMemoryAllocator()
	{
		for (auto& [key, pool] : pools)
		{
			for (auto& block : pool->blocks)
			{
				if (block->mapped != nullptr) vkUnmapMemory(device, block->memory);
				vkFreeMemory(device, block->memory, nullptr);
			}
		}
	}

	// The first pass asks for required and preferred flags, the second for the required ones
	// alone. Any usage but CPU_ONLY prefers device-local memory but accepts every allowed type:
	// with types 1 and 2 allowed and only 2 device-local, it gets 2; with neither device-local, it
	// gets 1. On failure type is left untouched.
	bool GPUMemoryAllocator::ChooseMemoryType(uint32_t typebits, int32_t memoryusage, uint32_t& type) const
	{
		VkMemoryPropertyFlags required = 0;
		VkMemoryPropertyFlags preferred = 0;
		if (memoryusage == CPU_ONLY)
			required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
		else
			preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
		for (int pass = 0; pass < 2; ++pass)
		{
			const VkMemoryPropertyFlags wanted = pass == 0 ? (required | preferred) : required;
			for (uint32_t index = 0; index < memoryproperties.memoryTypeCount; ++index)
			{
				if ((typebits & (1u << index)) == 0) continue;
				if ((memoryproperties.memoryTypes[index].propertyFlags & wanted) != wanted) continue;
				type = index;
				return true;
			}
		}
		return false;
	}

	VkResult GPUMemoryAllocator::Allocate(const VkMemoryRequirements& requirements, int32_t memoryusage, bool image, Allocation*& allocation)
	{
		allocation = nullptr;
		uint32_t type = 0;
		if (!ChooseMemoryType(requirements.memoryTypeBits, memoryusage, type)) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
		const VkDeviceSize alignment = std::max<VkDeviceSize>(1, requirements.alignment);

		std::lock_guard<std::mutex> guard(lock);
		// Memory type 3 uses key 6 for buffers and key 7 for images.
		std::unique_ptr<Pool>& pool = pools[type * 2 + (image ? 1 : 0)];
		if (!pool) pool = std::make_unique<Pool>();

		const VkMemoryHeap& heap = memoryproperties.memoryHeaps[memoryproperties.memoryTypes[type].heapIndex];
		// An eighth of the heap caps the block so that small heaps are not used up by a few
		// blocks, with a floor of 1 MiB. A 64 MiB blocksize on a 256 MiB heap gives 32 MiB, so
		// requests above 16 MiB become dedicated.
		const VkDeviceSize poolblock = std::max<VkDeviceSize>(std::min(blocksize, heap.size / 8), VkDeviceSize(1) << 20);
		const bool dedicated = requirements.size > poolblock / 2;

		if (!dedicated)
		{
			for (auto& block : pool->blocks)
			{
				if (block->dedicated) continue;
				for (auto range = block->free.begin(); range != block->free.end(); ++range)
				{
					// For a free range at 100 of size 900, a request of 200 aligned to 256 starts
					// at 256. The range splits into 100 to 256 and 456 to 1000, so the alignment
					// gap stays usable and can merge again later.
					const VkDeviceSize start = AlignUp(range->first, alignment);
					const VkDeviceSize end = range->first + range->second;
					if (start + requirements.size > end) continue;
					// Copied first because the erase invalidates range.
					const VkDeviceSize before = range->first;
					block->free.erase(range);
					if (start > before) block->free.emplace(before, start - before);
					if (end > start + requirements.size) block->free.emplace(start + requirements.size, end - start - requirements.size);
					block->used++;
					live++;
					allocation = new Allocation{block.get(), start, requirements.size};
					return VK_SUCCESS;
				}
			}
		}

		auto block = std::make_unique<Block>();
		block->size = dedicated ? requirements.size : poolblock;
		block->type = type;
		block->dedicated = dedicated;
		block->owner = pool.get();
		const VkMemoryPropertyFlags flags = memoryproperties.memoryTypes[type].propertyFlags;
		block->coherent = (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
		VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
		info.allocationSize = block->size;
		info.memoryTypeIndex = type;
		VkResult result = vkAllocateMemory(device, &info, nullptr, &block->memory);
		if (result != VK_SUCCESS) return result;
		// Vulkan does not allow memory that is already mapped to be mapped again, so the whole
		// block is mapped once and its allocations share the pointer.
		if ((flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0)
		{
			result = vkMapMemory(device, block->memory, 0, VK_WHOLE_SIZE, 0, &block->mapped);
			if (result != VK_SUCCESS)
			{
				vkFreeMemory(device, block->memory, nullptr);
				return result;
			}
		}
		// The first allocation sits at offset 0, which meets any alignment. A dedicated block is
		// exactly as large as its request and gets no free range.
		if (block->size > requirements.size) block->free.emplace(requirements.size, block->size - requirements.size);
		block->used = 1;
		live++;
		allocation = new Allocation{block.get(), 0, requirements.size};
		// The block is owned through a pointer, so growth of the vector does not move it and the
		// address in the Allocation holds.
		pool->blocks.push_back(std::move(block));
		return VK_SUCCESS;
	}

	void GPUMemoryAllocator::Free(Allocation* allocation)
	{
		if (allocation == nullptr) return;
		std::lock_guard<std::mutex> guard(lock);
		Block* block = allocation->block;
		VkDeviceSize offset = allocation->offset;
		VkDeviceSize size = allocation->size;
		delete allocation;
		live--;
		block->used--;

		// Give the range back, merged with the free ranges on either side.
		auto next = block->free.lower_bound(offset);
		// With free ranges 0 to 100 and 300 to 400, freeing 100 to 300 first absorbs the later
		// range, then the earlier one, and leaves a single range 0 to 400.
		if (next != block->free.end() && next->first == offset + size)
		{
			size += next->second;
			next = block->free.erase(next);
		}
		if (next != block->free.begin())
		{
			auto previous = std::prev(next);
			if (previous->first + previous->second == offset)
			{
				offset = previous->first;
				size += previous->second;
				block->free.erase(previous);
			}
		}
		block->free.emplace(offset, size);
		if (block->used > 0) return;

		// An empty block goes back to the driver unless it is its pool's only spare, which is kept
		// so that a steady churn of small resources does not allocate again and again.
		Pool* owner = block->owner;
		bool spare = false;
		if (!block->dedicated)
		{
			spare = true;
			// Looks for another empty shared block; if there is one, this block is released, so a
			// pool keeps at most one.
			for (auto& candidate : owner->blocks)
			{
				if (candidate.get() != block && !candidate->dedicated && candidate->used == 0) spare = false;
			}
		}
		if (spare) return;
		if (block->mapped != nullptr) vkUnmapMemory(device, block->memory);
		vkFreeMemory(device, block->memory, nullptr);
		// Destroys the Block itself, so block must not be used after this.
		owner->blocks.erase(std::find_if(owner->blocks.begin(), owner->blocks.end(), [&](const std::unique_ptr<Block>& candidate) { return candidate.get() == block; }));
	}

	VkResult GPUMemoryAllocator::CreateBuffer(const VkBufferCreateInfo& info, int32_t memoryusage, VkBuffer& buffer, Allocation*& allocation)
	{
		return CreateBound(
			buffer, allocation, memoryusage, false,
			[&](VkBuffer& made) { return vkCreateBuffer(device, &info, nullptr, &made); },
			[&](VkBuffer made, VkMemoryRequirements& requirements) { vkGetBufferMemoryRequirements(device, made, &requirements); },
			[&](VkBuffer made, Allocation* placed) { return vkBindBufferMemory(device, made, placed->block->memory, placed->offset); },
			[&](VkBuffer made) { vkDestroyBuffer(device, made, nullptr); });
	}

	// The handle goes before its range, since Free may release the memory or let another thread
	// reuse it at once. Either argument may be null.
	void GPUMemoryAllocator::DestroyBuffer(VkBuffer buffer, Allocation* allocation)
	{
		if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, buffer, nullptr);
		Free(allocation);
	}

	VkResult GPUMemoryAllocator::CreateImage(const VkImageCreateInfo& info, int32_t memoryusage, VkImage& image, Allocation*& allocation)
	{
		// Linear images share the buffers' pools, because the granularity rule only separates
		// linear from optimal resources.
		return CreateBound(
			image, allocation, memoryusage, info.tiling != VK_IMAGE_TILING_LINEAR,
			[&](VkImage& made) { return vkCreateImage(device, &info, nullptr, &made); },
			[&](VkImage made, VkMemoryRequirements& requirements) { vkGetImageMemoryRequirements(device, made, &requirements); },
			[&](VkImage made, Allocation* placed) { return vkBindImageMemory(device, made, placed->block->memory, placed->offset); },
			[&](VkImage made) { vkDestroyImage(device, made, nullptr); });
	}

	void GPUMemoryAllocator::DestroyImage(VkImage image, Allocation* allocation)
	{
		if (image != VK_NULL_HANDLE) vkDestroyImage(device, image, nullptr);
		Free(allocation);
	}

	VkResult GPUMemoryAllocator::Map(Allocation* allocation, void** data)
	{
		*data = nullptr;
		if (allocation == nullptr || allocation->block->mapped == nullptr) return VK_ERROR_MEMORY_MAP_FAILED;
		*data = static_cast<uint8_t*>(allocation->block->mapped) + allocation->offset;
		return VK_SUCCESS;
	}

	void GPUMemoryAllocator::Unmap(Allocation*)
	{
		// Blocks stay mapped for their whole life.
	}

	// Vulkan wants the flushed range on nonCoherentAtomSize boundaries, or ending with the memory,
	// so it is widened outwards and cut at the block's end. With an atom of 64, an allocation at
	// 100, offset 10 and size 20 cover 110 to 130 and flush 64 to 192. VK_WHOLE_SIZE here means up
	// to the end of the allocation, not of the block.
	VkResult GPUMemoryAllocator::Flush(Allocation* allocation, VkDeviceSize offset, VkDeviceSize size)
	{
		if (allocation == nullptr || allocation->block->coherent) return VK_SUCCESS;
		const Block& block = *allocation->block;
		const VkDeviceSize first = (allocation->offset + offset) / noncoherentatom * noncoherentatom;
		VkDeviceSize end = size == VK_WHOLE_SIZE ? allocation->offset + allocation->size : allocation->offset + offset + size;
		end = std::min(AlignUp(end, noncoherentatom), block.size);
		VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
		range.memory = block.memory;
		range.offset = first;
		range.size = end - first;
		return vkFlushMappedMemoryRanges(device, 1, &range);
	}

	std::size_t GPUMemoryAllocator::GetLiveAllocations() const
	{
		std::lock_guard<std::mutex> guard(lock);
		return live;
	}

	// Counts dedicated and spare blocks too, so it can be above zero when nothing is live.
	std::size_t GPUMemoryAllocator::GetBlockCount() const
	{
		std::lock_guard<std::mutex> guard(lock);
		std::size_t count = 0;
		for (const auto& [key, pool] : pools) count += pool->blocks.size();
		return count;
	}
}
