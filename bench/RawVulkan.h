#pragma once

// What the benches' plain Vulkan programs share: the device they race the engine on and the
// memory type they take. Nothing of the engine is used, so the raw side stays a fair floor.

#include <cstdint>
#include <vector>

#include <vulkan/vulkan_core.h>

namespace OrvexBench
{
	// An instance, the first device, and a logical device with dynamic rendering on its first
	// graphics queue. False when any of them is missing; what was made is left for the caller to
	// destroy.
	inline bool CreateRawDevice(VkInstance& instance, VkPhysicalDevice& gpu, VkDevice& device, VkQueue& queue, uint32_t& family)
	{
		VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
		application.apiVersion = VK_API_VERSION_1_3;
		VkInstanceCreateInfo instanceinfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
		instanceinfo.pApplicationInfo = &application;
		if (vkCreateInstance(&instanceinfo, nullptr, &instance) != VK_SUCCESS) return false;
		uint32_t count = 1;
		if (vkEnumeratePhysicalDevices(instance, &count, &gpu) < 0 || count == 0) return false;
		uint32_t families = 0;
		vkGetPhysicalDeviceQueueFamilyProperties(gpu, &families, nullptr);
		std::vector<VkQueueFamilyProperties> properties(families);
		vkGetPhysicalDeviceQueueFamilyProperties(gpu, &families, properties.data());
		family = 0;
		while (family < families && (properties[family].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0) ++family;
		if (family == families) return false;
		const float priority = 1.0f;
		VkDeviceQueueCreateInfo queueinfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
		queueinfo.queueFamilyIndex = family;
		queueinfo.queueCount = 1;
		queueinfo.pQueuePriorities = &priority;
		VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
		features13.dynamicRendering = VK_TRUE;
		// Anisotropic filtering where the device has it, as the engine's textures sample.
		VkPhysicalDeviceFeatures available{};
		vkGetPhysicalDeviceFeatures(gpu, &available);
		VkPhysicalDeviceFeatures enabled{};
		enabled.samplerAnisotropy = available.samplerAnisotropy;
		VkDeviceCreateInfo deviceinfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
		deviceinfo.pNext = &features13;
		deviceinfo.pEnabledFeatures = &enabled;
		deviceinfo.queueCreateInfoCount = 1;
		deviceinfo.pQueueCreateInfos = &queueinfo;
		if (vkCreateDevice(gpu, &deviceinfo, nullptr, &device) != VK_SUCCESS) return false;
		vkGetDeviceQueue(device, family, 0, &queue);
		return true;
	}

	// Memory of the first type that suits the requirements and has the wanted properties; null
	// when none does or the allocation fails.
	inline VkDeviceMemory AllocateRawMemory(VkPhysicalDevice gpu, VkDevice device, const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted)
	{
		VkPhysicalDeviceMemoryProperties properties{};
		vkGetPhysicalDeviceMemoryProperties(gpu, &properties);
		for (uint32_t type = 0; type < properties.memoryTypeCount; ++type)
		{
			if ((requirements.memoryTypeBits & (1u << type)) == 0 || (properties.memoryTypes[type].propertyFlags & wanted) != wanted) continue;
			VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
			allocation.allocationSize = requirements.size;
			allocation.memoryTypeIndex = type;
			VkDeviceMemory memory = VK_NULL_HANDLE;
			return vkAllocateMemory(device, &allocation, nullptr, &memory) == VK_SUCCESS ? memory : VK_NULL_HANDLE;
		}
		return VK_NULL_HANDLE;
	}
}
