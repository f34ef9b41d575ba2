/*
 * Checks the choices made while a device is started: the order of candidates, queue families,
 * extensions, surface format and features. The functions take plain data and return their choice,
 * so the tests feed them hand-made candidates and need no Vulkan device. Choices of devices and
 * queue families come back as indexes into the input lists, so the order of the input is part of
 * what is tested.
 */
#include <gtest/gtest.h>

#include <Classes/Rendering/Vulkan/GPUDeviceSelection.h>

using namespace Orvex::Render;

namespace
{
	// Sets the device type alone, which is what the ordering test varies.
	DeviceCandidate Candidate(VkPhysicalDeviceType type)
	{
		DeviceCandidate candidate;
		candidate.properties.deviceType = type;
		return candidate;
	}

	// The braces zero the remaining members, so a family differs from another by its flags alone.
	VkQueueFamilyProperties Family(VkQueueFlags flags)
	{
		VkQueueFamilyProperties family{};
		family.queueFlags = flags;
		family.queueCount = 1;
		return family;
	}
}

TEST(GPUDeviceSelectionTest, CandidateOrder)
{
	const VkPhysicalDeviceType integrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
	const VkPhysicalDeviceType discrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
	const struct
	{
		std::vector<VkPhysicalDeviceType> types;
		bool preferdiscrete;
		// Indexes into types, the candidate to try first at the front.
		std::vector<std::size_t> order;
	} cases[] = {
		{{integrated, discrete}, true, {1, 0}},
		{{integrated, discrete}, false, {0, 1}},
		// Each match goes to the front: the last enumerated one is tried first.
		{{discrete, integrated, discrete}, true, {2, 0, 1}},
		{{integrated, VK_PHYSICAL_DEVICE_TYPE_CPU, discrete}, false, {1, 0, 2}},
		{{}, true, {}},
	};
	for (const auto& entry : cases)
	{
		std::vector<DeviceCandidate> candidates;
		for (VkPhysicalDeviceType type : entry.types) candidates.push_back(Candidate(type));
		// In the fourth case the CPU device ends up ahead of the integrated one, so without the
		// preference for discrete a CPU type counts as a match too. No candidates give an empty
		// order.
		EXPECT_EQ(OrderCandidates(candidates, entry.preferdiscrete), entry.order) << entry.types.size() << " " << entry.preferdiscrete;
	}
}

TEST(GPUDeviceSelectionTest, QueueFamilies)
{
	const VkQueueFlags graphics = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
	const VkQueueFlags compute = VK_QUEUE_COMPUTE_BIT;

	// A compute-only family beats an earlier one with both.
	DeviceCandidate candidate;
	candidate.queuefamilies = {Family(graphics), Family(graphics), Family(compute), Family(VK_QUEUE_TRANSFER_BIT)};
	// Runs parallel to queuefamilies: entry n says whether family n can present. Here family 0
	// alone can, so it is the graphics choice.
	candidate.presentsupport = {true, false, false, false};
	QueueChoice choice = ChooseQueueFamilies(candidate);
	EXPECT_TRUE(choice.found);
	EXPECT_EQ(choice.graphicsfamily, 0u);
	EXPECT_TRUE(choice.hascompute);
	EXPECT_EQ(choice.computefamily, 2u);

	// Without one, the first family with compute that is not the presenting graphics family.
	candidate.queuefamilies = {Family(graphics), Family(graphics), Family(graphics)};
	// Only family 2 presents and becomes the graphics family; family 0 is then the first other one
	// with compute.
	candidate.presentsupport = {false, false, true};
	choice = ChooseQueueFamilies(candidate);
	EXPECT_EQ(choice.graphicsfamily, 2u);
	EXPECT_EQ(choice.computefamily, 0u);

	// A later presenting graphics family replaces an earlier one; a lone family has no compute partner.
	candidate.queuefamilies = {Family(graphics), Family(graphics)};
	// Family 0 has compute as well, but it also presents graphics, so it does not become the
	// partner even though family 1 takes its place.
	candidate.presentsupport = {true, true};
	choice = ChooseQueueFamilies(candidate);
	EXPECT_EQ(choice.graphicsfamily, 1u);
	EXPECT_FALSE(choice.hascompute);

	// Graphics that cannot present is no choice.
	candidate.presentsupport = {false, false};
	EXPECT_FALSE(ChooseQueueFamilies(candidate).found);
	// An empty list beside two families counts as no support for either.
	candidate.presentsupport.clear();
	EXPECT_FALSE(ChooseQueueFamilies(candidate).found);
}

TEST(GPUDeviceSelectionTest, DeviceExtensions)
{
	// Holds one name twice and one, maintenance4, that is not wanted, to show that both are
	// dropped from the result.
	const std::vector<std::string> all = {"VK_KHR_swapchain", "VK_EXT_conservative_rasterization", "VK_KHR_multiview", "VK_KHR_maintenance4", "VK_KHR_synchronization2",
		"VK_KHR_shader_draw_parameters", "VK_KHR_dynamic_rendering", "VK_KHR_swapchain"};
	ExtensionChoice choice = ChooseDeviceExtensions(all);
	EXPECT_TRUE(choice.missing.empty());
	EXPECT_TRUE(choice.conservativeraster);
	EXPECT_FALSE(choice.nonseamlesscubemap);
	// In the device's order, each once, unknown ones left out.
	const std::vector<std::string> enabled(choice.enabled.begin(), choice.enabled.end());
	EXPECT_EQ(enabled, (std::vector<std::string>{"VK_KHR_swapchain", "VK_EXT_conservative_rasterization", "VK_KHR_multiview", "VK_KHR_synchronization2", "VK_KHR_shader_draw_parameters", "VK_KHR_dynamic_rendering"}));

	choice = ChooseDeviceExtensions({"VK_KHR_swapchain", "VK_EXT_non_seamless_cube_map"});
	// A single name is reported although others, such as VK_KHR_dynamic_rendering, are absent too.
	// Finding an optional extension sets its flag regardless.
	EXPECT_EQ(choice.missing, "VK_KHR_synchronization2");
	EXPECT_TRUE(choice.nonseamlesscubemap);
}

TEST(GPUDeviceSelectionTest, SurfaceFormat)
{
	const VkColorSpaceKHR srgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
	const VkColorSpaceKHR other = VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;
	const struct
	{
		std::vector<VkSurfaceFormatKHR> formats;
		VkSurfaceFormatKHR chosen;
		// The float format seen in the list. It is reported even when another pair is chosen, as
		// in the fifth case.
		VkFormat floatformat;
	} cases[] = {
		{{{VK_FORMAT_UNDEFINED, other}}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}, VK_FORMAT_UNDEFINED},
		{{{VK_FORMAT_R8G8B8A8_SRGB, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}, VK_FORMAT_UNDEFINED},
		{{{VK_FORMAT_R8G8B8A8_SRGB, srgb}}, {VK_FORMAT_R8G8B8A8_SRGB, srgb}, VK_FORMAT_UNDEFINED},
		// The float pair is taken while none was seen; a later 44 pair takes the choice back.
		{{{VK_FORMAT_R32G32B32A32_SFLOAT, srgb}}, {VK_FORMAT_R32G32B32A32_SFLOAT, srgb}, VK_FORMAT_R32G32B32A32_SFLOAT},
		{{{VK_FORMAT_R32G32B32A32_SFLOAT, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}, VK_FORMAT_R32G32B32A32_SFLOAT},
		// Other colour spaces never match.
		{{{VK_FORMAT_R8G8B8A8_SRGB, srgb}, {VK_FORMAT_B8G8R8A8_UNORM, other}}, {VK_FORMAT_R8G8B8A8_SRGB, srgb}, VK_FORMAT_UNDEFINED},
	};
	for (const auto& entry : cases)
	{
		// Starts undefined for each case, so a value left from the previous one cannot pass for a
		// result.
		VkFormat floatformat = VK_FORMAT_UNDEFINED;
		const VkSurfaceFormatKHR chosen = ChooseSurfaceFormat(entry.formats, floatformat);
		EXPECT_EQ(chosen.format, entry.chosen.format) << entry.formats.size();
		EXPECT_EQ(chosen.colorSpace, entry.chosen.colorSpace) << entry.formats.size();
		EXPECT_EQ(floatformat, entry.floatformat) << entry.formats.size();
	}
}

TEST(GPUDeviceSelectionTest, FeaturesAreTheRenderersAndTheDevices)
{
	VkPhysicalDeviceFeatures available{};
	available.geometryShader = VK_TRUE;
	available.robustBufferAccess = VK_TRUE;
	available.wideLines = VK_TRUE;
	// A feature is switched on only if the renderer wants it and the device has it. Tessellation
	// is off because the device lacks it here; robust access and wide lines are off although the
	// device offers them.
	const VkPhysicalDeviceFeatures requested = RequestedFeatures(available);
	EXPECT_TRUE(requested.geometryShader);
	EXPECT_FALSE(requested.tessellationShader);
	EXPECT_FALSE(requested.robustBufferAccess);
	EXPECT_FALSE(requested.wideLines);
}
