#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

namespace Orvex::Render
{
	// What the device walk needs to know of one physical device, read from Vulkan before the walk
	// so that the choice itself is plain data (and a test can change what a device reports).
	struct DeviceCandidate
	{
		VkPhysicalDevice physicaldevice = VK_NULL_HANDLE;
		VkPhysicalDeviceProperties properties{};
		VkPhysicalDeviceFeatures features{};
		std::vector<VkSurfaceFormatKHR> surfaceformats;
		std::vector<VkPresentModeKHR> presentmodes;
		std::vector<VkQueueFamilyProperties> queuefamilies;
		// Per queue family: whether it presents to the surface.
		std::vector<bool> presentsupport;
		std::vector<std::string> extensions;
	};

	// Indices of the candidates in the order they are tried: each device in enumeration order goes
	// to the front when (it is discrete) equals preferdiscrete, else to the back.
	std::vector<std::size_t> OrderCandidates(const std::vector<DeviceCandidate>& candidates, bool preferdiscrete);

	struct QueueChoice
	{
		// A family with graphics that presents was found; the last such one is graphicsfamily.
		bool found = false;
		uint32_t graphicsfamily = 0;
		// A compute family other than the graphics one: the last compute-only family, else the
		// first family with compute that does not present graphics.
		bool hascompute = false;
		uint32_t computefamily = 0;
	};
	QueueChoice ChooseQueueFamilies(const DeviceCandidate& candidate);

	struct ExtensionChoice
	{
		// Names to enable, in the order the device reports them (pointers into static storage).
		std::vector<const char*> enabled;
		// The first required extension the device lacks; empty when none is missing.
		std::string missing;
		bool conservativeraster = false;
		bool nonseamlesscubemap = false;
	};
	ExtensionChoice ChooseDeviceExtensions(const std::vector<std::string>& available);

	// The swap-chain format of a surface. floatformat is set to VK_FORMAT_R32G32B32A32_SFLOAT when a
	// float pair was met while it was still undefined.
	VkSurfaceFormatKHR ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats, VkFormat& floatformat);

	// The renderer's core features, each only when the device has it: asking for more would make
	// vkCreateDevice fail.
	VkPhysicalDeviceFeatures RequestedFeatures(const VkPhysicalDeviceFeatures& available);
}
