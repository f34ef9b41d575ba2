/*
 * Turns what each physical device reports into the choices needed to create a logical device and a
 * swap chain: the order of candidates, queue families, extensions, surface format and core
 * features. The functions call no Vulkan entry point and keep no state between calls, so the same
 * input gives the same answer. Failure comes back in the result, as an unset found, a filled
 * missing or an undefined format, and the caller has to check it.
 */
#include "GPUDeviceSelection.h"

#include <algorithm>
#include <deque>
#include <iterator>

namespace Orvex::Render
{
	namespace
	{
		constexpr const char* RequiredDeviceExtensions[] = {"VK_KHR_synchronization2", "VK_KHR_multiview", "VK_KHR_shader_draw_parameters", "VK_KHR_swapchain", "VK_KHR_dynamic_rendering"};
		constexpr const char* OptionalDeviceExtensions[] = {"VK_AMD_shader_image_load_store_lod", "VK_EXT_conservative_rasterization", "VK_EXT_non_seamless_cube_map"};
	}

	// Pushing to the front reverses the preferred devices, so the last one enumerated is tried
	// first, while the others keep their order. With an integrated 0 and discrete 1 and 2,
	// preferdiscrete gives 2, 1, 0.
	std::vector<std::size_t> OrderCandidates(const std::vector<DeviceCandidate>& candidates, bool preferdiscrete)
	{
		std::deque<std::size_t> order;
		for (std::size_t index = 0; index < candidates.size(); ++index)
		{
			const bool discrete = candidates[index].properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
			if (discrete == preferdiscrete)
				order.push_front(index);
			else
				order.push_back(index);
		}
		return std::vector<std::size_t>(order.begin(), order.end());
	}

	QueueChoice ChooseQueueFamilies(const DeviceCandidate& candidate)
	{
		QueueChoice choice;
		for (uint32_t index = 0; index < candidate.queuefamilies.size(); ++index)
		{
			const VkQueueFlags flags = candidate.queuefamilies[index].queueFlags;
			// A family with no presentsupport entry counts as not presenting, which also keeps the
			// lookup in range.
			const bool presents = index < candidate.presentsupport.size() && candidate.presentsupport[index];
			if (presents && (flags & VK_QUEUE_GRAPHICS_BIT) != 0)
			{
				choice.found = true;
				choice.graphicsfamily = index;
				// Skipping the compute test keeps a presenting graphics family from also becoming
				// computefamily, even if a later one replaces it as graphicsfamily.
				continue;
			}
			if ((flags & VK_QUEUE_COMPUTE_BIT) == 0) continue;
			// The first compute family is taken whatever else it does; after that only one without
			// graphics may replace it.
			if (!choice.hascompute || (flags & VK_QUEUE_GRAPHICS_BIT) == 0)
			{
				choice.hascompute = true;
				choice.computefamily = index;
			}
		}
		return choice;
	}

	ExtensionChoice ChooseDeviceExtensions(const std::vector<std::string>& available)
	{
		ExtensionChoice choice;
		std::vector<const char*> required(std::begin(RequiredDeviceExtensions), std::end(RequiredDeviceExtensions));
		std::vector<const char*> optional(std::begin(OptionalDeviceExtensions), std::end(OptionalDeviceExtensions));
		// Removes the entry it finds, so a name reported twice is enabled once and what stays in
		// required is what the device lacks. The returned pointer is to a string literal and
		// outlives both lists.
		auto take = [](std::vector<const char*>& list, const std::string& name) -> const char*
		{
			const auto found = std::find_if(list.begin(), list.end(), [&](const char* entry) { return name == entry; });
			if (found == list.end()) return nullptr;
			const char* entry = *found;
			list.erase(found);
			return entry;
		};
		for (const std::string& name : available)
		{
			const char* entry = take(required, name);
			if (entry == nullptr) entry = take(optional, name);
			if (entry == nullptr) continue;
			choice.enabled.push_back(entry);
			if (name == "VK_EXT_conservative_rasterization") choice.conservativeraster = true;
			if (name == "VK_EXT_non_seamless_cube_map") choice.nonseamlesscubemap = true;
		}
		if (!required.empty()) choice.missing = required.front();
		return choice;
	}

	VkSurfaceFormatKHR ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats, VkFormat& floatformat)
	{
		if (formats.empty()) return VkSurfaceFormatKHR{VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
		// A lone undefined format is how a surface says that it has no preference, so the pair is
		// free to choose.
		if (formats.size() == 1 && formats[0].format == VK_FORMAT_UNDEFINED) return VkSurfaceFormatKHR{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
		VkSurfaceFormatKHR choice = formats[0];
		// There is no early exit, so the last match wins. With floatformat undefined, B8G8R8A8
		// then the float format gives float; the reverse order gives B8G8R8A8, yet floatformat
		// stays set.
		for (const VkSurfaceFormatKHR& format : formats)
		{
			if (format.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) continue;
			if (format.format == VK_FORMAT_B8G8R8A8_UNORM)
			{
				choice = format;
			}
			else if (format.format == VK_FORMAT_R32G32B32A32_SFLOAT && floatformat == VK_FORMAT_UNDEFINED)
			{
				choice = format;
				floatformat = VK_FORMAT_R32G32B32A32_SFLOAT;
			}
		}
		return choice;
	}

	VkPhysicalDeviceFeatures RequestedFeatures(const VkPhysicalDeviceFeatures& available)
	{
		// Features not copied below stay off, so a shader or pipeline that needs another one
		// requires a line here.
		VkPhysicalDeviceFeatures features{};
		features.independentBlend = available.independentBlend;
		features.geometryShader = available.geometryShader;
		features.tessellationShader = available.tessellationShader;
		features.multiDrawIndirect = available.multiDrawIndirect;
		features.drawIndirectFirstInstance = available.drawIndirectFirstInstance;
		features.fillModeNonSolid = available.fillModeNonSolid;
		features.multiViewport = available.multiViewport;
		features.samplerAnisotropy = available.samplerAnisotropy;
		features.vertexPipelineStoresAndAtomics = available.vertexPipelineStoresAndAtomics;
		features.fragmentStoresAndAtomics = available.fragmentStoresAndAtomics;
		features.shaderSampledImageArrayDynamicIndexing = available.shaderSampledImageArrayDynamicIndexing;
		// Cube textures are also viewed as cube arrays (shadow cube maps only so).
		features.imageCubeArray = available.imageCubeArray;
		// Occlusion queries count exact samples where the device can.
		features.occlusionQueryPrecise = available.occlusionQueryPrecise;
		return features;
	}
}
