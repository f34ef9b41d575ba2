// Device memory for many small buffers on the first Vulkan device (lavapipe here): the engine's
// sub-allocator against one vkAllocateMemory per buffer. Each iteration makes 10,000 buffers of
// 256 B to 64 KiB (a power of two in turn), binds their memory, then frees them all; the
// sub-allocator is made and destroyed inside the iteration, so its blocks are counted too.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "Classes/Rendering/Vulkan/GPUMemoryAllocator.h"

using namespace Orvex::Render;

namespace
{
	// The per-buffer benchmark holds this many allocations at once, above the 4096 Vulkan
	// guarantees, so it needs a device with a higher limit.
	constexpr int BufferCount = 10000;

	// Owns the instance and the logical device. Each failing step returns early and leaves device
	// null, which is what the benchmarks test before they start.
	struct Device
	{
		VkInstance instance = VK_NULL_HANDLE;
		VkPhysicalDevice physical = VK_NULL_HANDLE;
		VkDevice device = VK_NULL_HANDLE;

		Device()
		{
			VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
			application.apiVersion = VK_API_VERSION_1_3;
			VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
			info.pApplicationInfo = &application;
			if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) return;
			// Asking for one device yields the first. If there are more, the call reports an
			// incomplete list, which is no failure here, so only the count is checked.
			uint32_t count = 1;
			vkEnumeratePhysicalDevices(instance, &count, &physical);
			if (count == 0) return;
			const float priority = 1.0f;
			// The family index stays zero from the initialiser, so the queue comes from family 0.
			// Nothing is ever submitted to it; it is there because device creation asks for a
			// queue.
			VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
			queue.queueCount = 1;
			queue.pQueuePriorities = &priority;
			VkDeviceCreateInfo deviceinfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
			deviceinfo.queueCreateInfoCount = 1;
			deviceinfo.pQueueCreateInfos = &queue;
			// The handle is set back to null on failure, so that neither the benchmarks nor the
			// destructor take it for a device.
			if (vkCreateDevice(physical, &deviceinfo, nullptr, &device) != VK_SUCCESS) device = VK_NULL_HANDLE;
		}

		~Device()
		{
			// The device goes before the instance it was made from, as Vulkan requires.
			if (device != VK_NULL_HANDLE) vkDestroyDevice(device, nullptr);
			if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
		}
	};

	// Made on first use and shared by both benchmarks, so creating the device falls outside their
	// timing loops.
	Device& Shared()
	{
		static Device device;
		return device;
	}

	VkBufferCreateInfo BufferInfo(int index)
	{
		VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
		// The shift runs from 0 to 8: index 0 gives 256 bytes, index 8 gives 65,536 and index 9 is
		// back at 256. All 10,000 buffers together ask for about 139 MiB.
		info.size = VkDeviceSize(256) << (index % 9);
		info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
		return info;
	}

	void SubAllocator(benchmark::State& state)
	{
		Device& device = Shared();
		if (device.device == VK_NULL_HANDLE) return state.SkipWithError("no Vulkan device");
		// Sized before the loop, so growing the arrays is not measured.
		std::vector<VkBuffer> buffers(BufferCount);
		std::vector<GPUMemoryAllocator::Allocation*> allocations(BufferCount);
		for (auto _ : state)
		{
			GPUMemoryAllocator allocator(device.physical, device.device);
			for (int index = 0; index < BufferCount; ++index)
			{
				if (allocator.CreateBuffer(BufferInfo(index), GPUMemoryAllocator::GPU_ONLY, buffers[index], allocations[index]) != VK_SUCCESS) return state.SkipWithError("allocation failed");
			}
			// Every buffer is handed back before the allocator itself is destroyed at the end of
			// the iteration.
			for (int index = 0; index < BufferCount; ++index) allocator.DestroyBuffer(buffers[index], allocations[index]);
		}
		state.SetItemsProcessed(state.iterations() * BufferCount);
	}

	void AllocationPerBuffer(benchmark::State& state)
	{
		Device& device = Shared();
		if (device.device == VK_NULL_HANDLE) return state.SkipWithError("no Vulkan device");
		VkPhysicalDeviceMemoryProperties memory{};
		// The memory types do not change for a device, so they are read once, outside the timing.
		vkGetPhysicalDeviceMemoryProperties(device.physical, &memory);
		std::vector<VkBuffer> buffers(BufferCount);
		std::vector<VkDeviceMemory> memories(BufferCount);
		for (auto _ : state)
		{
			for (int index = 0; index < BufferCount; ++index)
			{
				const VkBufferCreateInfo info = BufferInfo(index);
				vkCreateBuffer(device.device, &info, nullptr, &buffers[index]);
				VkMemoryRequirements requirements{};
				vkGetBufferMemoryRequirements(device.device, buffers[index], &requirements);
				// Takes the first type that the buffer's mask allows and that is device local.
				// With mask binary 110, type 0 is passed over; if type 1 is not device local, type
				// 2 is next to be tried.
				uint32_t type = 0;
				while (type < memory.memoryTypeCount && ((requirements.memoryTypeBits & (1u << type)) == 0 || (memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) == 0)) ++type;
				VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
				// The required size can be larger than the size asked for in the buffer's info, so
				// it is the one to allocate.
				allocate.allocationSize = requirements.size;
				allocate.memoryTypeIndex = type;
				if (vkAllocateMemory(device.device, &allocate, nullptr, &memories[index]) != VK_SUCCESS) return state.SkipWithError("allocation failed");
				// Offset 0 meets any alignment, since each buffer has a memory object to itself.
				vkBindBufferMemory(device.device, buffers[index], memories[index], 0);
			}
			for (int index = 0; index < BufferCount; ++index)
			{
				// The buffer is destroyed before the memory bound to it is freed.
				vkDestroyBuffer(device.device, buffers[index], nullptr);
				vkFreeMemory(device.device, memories[index], nullptr);
			}
		}
		// One item is one buffer made and freed, which makes the rates of the two benchmarks
		// directly comparable.
		state.SetItemsProcessed(state.iterations() * BufferCount);
	}
}

BENCHMARK(SubAllocator)->Unit(benchmark::kMillisecond);
BENCHMARK(AllocationPerBuffer)->Unit(benchmark::kMillisecond);
