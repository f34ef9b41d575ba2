/*
 * Exercises buffers, descriptor sets and the memory allocator on a started device. The buffer test
 * follows the logical size, the CPU copy and the list of dirty ranges through writes and growth,
 * while the Vulkan allocation keeps its first size. The other two check that failed, unused and
 * freed objects leave nothing behind. They compare the live allocation count with one taken after
 * Initialize, because the device may hold allocations of its own by then.
 */
#include "VulkanFixture.h"

#include <algorithm>
#include <cstring>

#include <Classes/Rendering/Vulkan/DescriptorSet.h>
#include <Classes/Rendering/Vulkan/GPUBuffer.h>
#include <Classes/Rendering/Vulkan/GPUMemoryAllocator.h>

using namespace Orvex;
using namespace Orvex::Render;

TEST_F(VulkanFixture, BufferWritesAndDirtyRanges)
{
	ASSERT_TRUE(Initialize());
	// The second argument asks for a CPU copy, which SetData writes into.
	auto buffer = std::make_shared<GPUBuffer>(device, true);
	ASSERT_TRUE(buffer->Initialize(64, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, GPUMemoryAllocator::GPU_ONLY));
	EXPECT_EQ(buffer->allocatedsize, 64u);

	// Growing to a smaller or equal size changes nothing; a larger one sizes the CPU copy exactly
	// and leaves the Vulkan buffer alone.
	buffer->Grow(10);
	buffer->Grow(64);
	EXPECT_EQ(buffer->GetSize(), 64u);
	EXPECT_EQ(buffer->cpucopy->GetSize(), 64u);

	const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	// 56 + 8 = 64 ends exactly at the buffer's end and is accepted; one byte further, 57 + 8 = 65,
	// raises.
	buffer->SetData(bytes, 56, 8);
	EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(buffer->cpucopy->GetData()) + 56, bytes, 8), 0);
	EXPECT_EQ(Raised([&] { buffer->SetData(bytes, 57, 8); }), "Assert failed.");
	// The offset is 2^64 - 3, so adding 8 wraps round to 5. A bounds check on the plain sum would
	// let this through.
	EXPECT_EQ(Raised([&] { buffer->MarkDirty(~uint64_t(0) - 2, 8); }), "Assert failed.");
	// A write of no bytes records no range, which is why three ranges are expected below and not
	// four.
	buffer->SetData(bytes, 60, 0);
	// Bytes 52 to 59 overlap the earlier write at 56, yet the ranges are neither merged nor
	// sorted: they stay in call order.
	buffer->SetData(bytes, 52, 8);
	buffer->MarkDirty(0, 4);
	ASSERT_EQ(buffer->dirtyranges.size(), 3u);
	const GPUBuffer::DirtyRange expected[3] = {{56, 56, 8}, {52, 52, 8}, {0, 0, 4}};
	for (int index = 0; index < 3; ++index)
	{
		EXPECT_EQ(buffer->dirtyranges[index].destination, expected[index].destination);
		EXPECT_EQ(buffer->dirtyranges[index].source, expected[index].source);
		EXPECT_EQ(buffer->dirtyranges[index].count, expected[index].count);
	}

	buffer->Grow(100);
	EXPECT_EQ(buffer->GetSize(), 100u);
	EXPECT_EQ(buffer->cpucopy->GetSize(), 100u);
	EXPECT_EQ(buffer->allocatedsize, 64u);
	// Writes are checked against the grown size, not the allocated one: 92 + 8 = 100 fits although
	// the Vulkan buffer still has 64 bytes.
	buffer->SetData(bytes, 92, 8);

	// Without a CPU copy there is nothing to write into.
	auto staging = std::make_shared<GPUBuffer>(device, false);
	ASSERT_TRUE(staging->Initialize(16, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, GPUMemoryAllocator::CPU_ONLY));
	EXPECT_EQ(Raised([&] { staging->SetData(bytes, 0, 8); }), "Assert failed.");
	void* mapped = nullptr;
	ASSERT_EQ(device->allocator->Map(staging->allocation, &mapped), VK_SUCCESS);
	std::memcpy(mapped, bytes, 8);
	// Memory that is not host coherent needs a flush before the device can see what was written
	// through the mapping.
	EXPECT_EQ(device->allocator->Flush(staging->allocation, 0, VK_WHOLE_SIZE), VK_SUCCESS);
	device->allocator->Unmap(staging->allocation);
}

TEST_F(VulkanFixture, FailedBufferAndUnallocatedSetHoldNothing)
{
	ASSERT_TRUE(Initialize());
	const std::size_t before = device->allocator->GetLiveAllocations();
	{
		// More than any memory heap holds: the allocation fails, the CPU copy is sized anyway.
		auto buffer = std::make_shared<GPUBuffer>(device, false);
		// 2^50 bytes is one pebibyte. A failed Initialize must leave a null handle and an
		// allocated size of 0, so that the destructor has nothing to free.
		EXPECT_FALSE(buffer->Initialize(uint64_t(1) << 50, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, GPUMemoryAllocator::GPU_ONLY));
		EXPECT_EQ(buffer->buffer, VK_NULL_HANDLE);
		EXPECT_EQ(buffer->allocatedsize, 0u);
		auto empty = std::make_shared<GPUBuffer>(device, true);
		EXPECT_FALSE(empty->Initialize(0, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, GPUMemoryAllocator::GPU_ONLY));
		EXPECT_EQ(empty->cpucopy->GetSize(), 0u);
	}
	// Counted after the inner scope, once both buffers have been destroyed.
	EXPECT_EQ(device->allocator->GetLiveAllocations(), before);

	// A set never allocated frees nothing; an allocated one goes back to the pool.
	{
		DescriptorSet unallocated(device);
	}
	{
		DescriptorSet set(device);
		VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
		info.descriptorPool = device->descriptorpool;
		info.descriptorSetCount = 1;
		info.pSetLayouts = &device->globalsetlayout;
		// The handle is written straight into the wrapper, whose destructor hands it back at the
		// end of this scope.
		ASSERT_EQ(vkAllocateDescriptorSets(device->device, &info, &set.set), VK_SUCCESS);
	}
}

TEST_F(VulkanFixture, AllocatorChurnLeavesNoLiveAllocation)
{
	ASSERT_TRUE(Initialize());
	GPUMemoryAllocator& allocator = *device->allocator;
	const std::size_t before = allocator.GetLiveAllocations();

	struct Made
	{
		// An entry holds either a buffer or an image. Both handles are null once it has been
		// freed, which the later loops rely on to skip it.
		VkBuffer buffer = VK_NULL_HANDLE;
		VkImage image = VK_NULL_HANDLE;
		GPUMemoryAllocator::Allocation* allocation = nullptr;
	};
	std::vector<Made> made;
	made.reserve(10000);
	for (int index = 0; index < 10000; ++index)
	{
		Made entry;
		// Indexes 3, 7, 11 and so on become images, 4 to 32 texels wide and 4 to 16 high, so both
		// kinds of resource mix in the allocator.
		if (index % 4 == 3)
		{
			VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
			info.imageType = VK_IMAGE_TYPE_2D;
			info.format = VK_FORMAT_R8G8B8A8_UNORM;
			info.extent = {uint32_t(4 + index % 29), uint32_t(4 + index % 13), 1};
			info.mipLevels = 1;
			info.arrayLayers = 1;
			info.samples = VK_SAMPLE_COUNT_1_BIT;
			info.tiling = VK_IMAGE_TILING_OPTIMAL;
			info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
			ASSERT_EQ(allocator.CreateImage(info, GPUMemoryAllocator::GPU_ONLY, entry.image, entry.allocation), VK_SUCCESS) << index;
		}
		else
		{
			VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
			// Spreads the sizes over 256 to 65535 bytes: index 1 gives 256 + 7919 = 8175, index 10
			// gives 256 + 79190 % 65280 = 14166.
			info.size = 256 + uint64_t(index * 7919) % 65280;
			info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
			ASSERT_EQ(allocator.CreateBuffer(info, index % 2 == 0 ? GPUMemoryAllocator::GPU_ONLY : GPUMemoryAllocator::CPU_ONLY, entry.buffer, entry.allocation), VK_SUCCESS) << index;
		}
		made.push_back(entry);
		// Free every third one on the way, so freed ranges are reused between live ones.
		if (index % 3 == 2)
		{
			// Takes the entry made just before this one: index 2 frees 1, index 5 frees 4. No
			// entry is picked twice.
			Made& old = made[made.size() - 2];
			if (old.buffer != VK_NULL_HANDLE) allocator.DestroyBuffer(old.buffer, old.allocation);
			if (old.image != VK_NULL_HANDLE) allocator.DestroyImage(old.image, old.allocation);
			old = Made();
		}
	}

	// No two live allocations of a block overlap.
	std::vector<const GPUMemoryAllocator::Allocation*> live;
	for (const Made& entry : made)
	{
		if (entry.allocation != nullptr) live.push_back(entry.allocation);
	}
	// Sorted by block and then by offset, so comparing direct neighbours is enough to find an
	// overlap. Ranges that touch are allowed.
	std::sort(live.begin(), live.end(), [](auto* a, auto* b) { return a->block != b->block ? a->block < b->block : a->offset < b->offset; });
	for (std::size_t index = 1; index < live.size(); ++index)
	{
		if (live[index]->block == live[index - 1]->block) ASSERT_LE(live[index - 1]->offset + live[index - 1]->size, live[index]->offset);
	}
	// Thousands of live allocations have to share a few blocks; one block per resource would go
	// far past this.
	EXPECT_LT(allocator.GetBlockCount(), 64u);

	for (Made& entry : made)
	{
		if (entry.buffer != VK_NULL_HANDLE) allocator.DestroyBuffer(entry.buffer, entry.allocation);
		if (entry.image != VK_NULL_HANDLE) allocator.DestroyImage(entry.image, entry.allocation);
	}
	EXPECT_EQ(allocator.GetLiveAllocations(), before);
}
