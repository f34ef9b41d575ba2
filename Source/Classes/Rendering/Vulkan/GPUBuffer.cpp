/*
 * Pairs a Vulkan buffer with an optional CPU copy. Initialize sizes both, while SetData and
 * MarkDirty touch only the copy's side and append to dirtyranges; nothing here sends those ranges
 * to the GPU. Grow raises size alone, so size and allocatedsize differ until Initialize makes a
 * new Vulkan buffer.
 */
#include "GPUBuffer.h"

#include <cstring>

#include "../../Files/Buffer.h"
#include "../../Files/Print.h"
#include "GPUDevice.h"

namespace Orvex::Render
{
	GPUBuffer::GPUBuffer(std::shared_ptr<GPUDevice> device, bool cpucopy) : device(std::move(device))
	{
		classname = "GPUBuffer";
		if (cpucopy) this->cpucopy = CreateBuffer(0);
	}

	GPUBuffer::~GPUBuffer()
	{
		Release();
	}

	void GPUBuffer::Release()
	{
		// A device already shut down has freed its memory wholesale.
		if (buffer != VK_NULL_HANDLE && device && device->allocator) device->allocator->DestroyBuffer(buffer, allocation);
		buffer = VK_NULL_HANDLE;
		allocation = nullptr;
	}

	void GPUBuffer::Grow(uint64_t newsize)
	{
		if (size >= newsize) return;
		size = newsize;
		if (cpucopy) cpucopy->Resize(newsize);
	}

	uint64_t GPUBuffer::GetSize()
	{
		return size;
	}

	bool GPUBuffer::Initialize(uint64_t bytes, VkBufferUsageFlags usage, int32_t memoryusage)
	{
		this->usage = usage;
		this->memoryusage = memoryusage;
		size = bytes;
		VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
		info.size = bytes;
		info.usage = usage;
		info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
		VkBuffer created = VK_NULL_HANDLE;
		GPUMemoryAllocator::Allocation* memory = nullptr;
		VkResult result = VK_ERROR_INITIALIZATION_FAILED;
		// A zero-byte Vulkan buffer is not allowed; it counts as a failed allocation.
		if (bytes > 0 && device && device->allocator) result = device->allocator->CreateBuffer(info, memoryusage, created, memory);
		if (cpucopy) cpucopy->Resize(bytes);
		if (result != VK_SUCCESS) return false;
		// The old buffer goes only once the new one exists, so a failed call keeps the previous
		// handle and allocatedsize, although size already holds the request.
		Release();
		buffer = created;
		allocation = memory;
		allocatedsize = bytes;
		return true;
	}

	void GPUBuffer::CheckRange(uint64_t offset, uint64_t count)
	{
		Assert(cpucopy != nullptr);
		// Written so that a huge offset cannot wrap the sum below the limit.
		Assert(offset <= size && count <= size - offset);
		Assert(offset <= cpucopy->GetSize() && count <= cpucopy->GetSize() - offset);
	}

	void GPUBuffer::SetData(const void* source, uint64_t offset, uint64_t count)
	{
		// Returns before the check, so an empty write passes even without a CPU copy.
		if (count == 0) return;
		CheckRange(offset, count);
		std::memcpy(static_cast<uint8_t*>(cpucopy->GetData()) + offset, source, count);
		// Both offsets are equal because the CPU copy mirrors the GPU buffer byte for byte.
		dirtyranges.push_back({offset, offset, count});
		++writes;
	}

	void GPUBuffer::MarkDirty(uint64_t offset, uint64_t count)
	{
		if (count == 0) return;
		CheckRange(offset, count);
		dirtyranges.push_back({offset, offset, count});
		++writes;
	}
}
