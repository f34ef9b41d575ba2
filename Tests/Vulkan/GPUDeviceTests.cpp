/*
 * Starts the device on a headless window and checks what it sets up, how it falls back and how it
 * fails. Most tests bend the outcome through candidatefilter, which edits what a physical device
 * reports before the choice is made, so it has to be set before Initialize. Failures are followed
 * along their whole way, from the command on the render thread through the manager's results to
 * the event the application reads. The remaining tests cover raised errors and the counting of
 * validation messages.
 */
#include "VulkanFixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <Classes/Rendering/Vulkan/GPUBuffer.h>
#include <Classes/Rendering/Vulkan/GPUDeviceSelection.h>
#include <Classes/Rendering/Vulkan/RenderThreadResult.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// What one binding of the global set layout should look like.
	struct BindingCount
	{
		uint32_t binding;
		VkDescriptorType type;
		uint32_t count;
	};

	// Looks entries up by binding number, since their position in the layout differs from it. The
	// list may leave bindings out, but the layout must have 20 in all.
	void ExpectBindings(const GPUDevice& device, const std::vector<BindingCount>& expected)
	{
		ASSERT_EQ(device.setlayoutbindings.size(), 20u);
		for (const BindingCount& entry : expected)
		{
			const auto found = std::find_if(device.setlayoutbindings.begin(), device.setlayoutbindings.end(), [&](const VkDescriptorSetLayoutBinding& binding) { return binding.binding == entry.binding; });
			// Stops this helper before a missing entry is dereferenced. The calling test itself
			// goes on.
			ASSERT_NE(found, device.setlayoutbindings.end()) << entry.binding;
			EXPECT_EQ(found->descriptorType, entry.type) << "binding " << entry.binding;
			EXPECT_EQ(found->descriptorCount, entry.count) << "binding " << entry.binding;
			EXPECT_EQ(found->stageFlags, VkShaderStageFlags(0x7FFFFFFF)) << "binding " << entry.binding;
		}
	}

	constexpr VkDescriptorType SB = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
	constexpr VkDescriptorType CIS = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
	constexpr VkDescriptorType SI = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
}

TEST_F(VulkanFixture, DeviceOnHeadlessWindow)
{
	ASSERT_TRUE(Initialize());
	// llvmpipe is Mesa's software rasterizer; on any other driver this expectation fails.
	EXPECT_NE(device->devicename.ToString().find("llvmpipe"), std::string::npos) << device->devicename.ToString();
	EXPECT_TRUE(device->fullpath);
	EXPECT_EQ(manager->device, device);
	EXPECT_EQ(device->depthformat, VK_FORMAT_D32_SFLOAT);
	EXPECT_NE(device->graphicsqueue, VK_NULL_HANDLE);
	// Graphics and presentation share one queue, in line with a graphics family being accepted
	// only if it can present.
	EXPECT_EQ(device->presentqueue, device->graphicsqueue);
	EXPECT_GT(device->devicelocalmemory, 0u);
	EXPECT_FALSE(device->presentmodes.empty());
	EXPECT_NE(device->swapchaintemplate.imageFormat, VK_FORMAT_UNDEFINED);
	EXPECT_NE(device->vkCmdPipelineBarrier2KHR, nullptr);
	// 128 bytes is the least that Vulkan lets a device offer.
	EXPECT_GE(device->limits.maxPushConstantsSize, 128u);
	EXPECT_GE(device->multiviewproperties.maxMultiviewViewCount, 6u);

	const struct
	{
		uint64_t size;
		VkBufferUsageFlags usage;
	} table[GPUDevice::BUFFERCOUNT] = {{131072, 0x22}, {4194304, 0x23}, {139264, 0x23}, {65536, 0x22}, {524288, 0x22}, {139264, 0x23}, {16384, 0x102}, {44000000, 0xA3}, {400000, 0x63}};
	// Right after the start the Vulkan allocation, the logical size and the CPU copy agree. Later
	// growth may part them, as the buffer tests show.
	for (int index = 0; index < GPUDevice::BUFFERCOUNT; ++index)
	{
		const auto& buffer = device->buffers[index];
		ASSERT_NE(buffer, nullptr);
		EXPECT_EQ(buffer->allocatedsize, table[index].size) << index;
		EXPECT_EQ(buffer->GetSize(), table[index].size) << index;
		EXPECT_EQ(buffer->usage, table[index].usage) << index;
		EXPECT_EQ(buffer->memoryusage, 1) << index;
		ASSERT_NE(buffer->cpucopy, nullptr);
		EXPECT_EQ(buffer->cpucopy->GetSize(), table[index].size) << index;
		EXPECT_NE(buffer->buffer, VK_NULL_HANDLE) << index;
	}

	ExpectBindings(*device, {{0, SB, 1}, {5, SB, 1}, {6, CIS, 512}, {7, CIS, 128}, {8, CIS, 64}, {9, CIS, 32}, {10, CIS, 32}, {11, CIS, 256}, {12, CIS, 128},
		{13, CIS, 512}, {14, CIS, 256}, {15, CIS, 128}, {16, SI, 512}, {17, SI, 256}, {18, SI, 128}, {19, CIS, 32}});
	// Given to Vulkan in the order 0 to 10, 12, 11, 13 to 19.
	EXPECT_EQ(device->setlayoutbindings[11].binding, 12u);
	EXPECT_EQ(device->setlayoutbindings[12].binding, 11u);

	ASSERT_EQ(device->vertexinputstate.vertexAttributeDescriptionCount, 6u);
	EXPECT_EQ(device->vertexbinding.stride, 44u);
	// The colour shares the position's 16 bytes: its four bytes follow the three floats.
	const VkFormat formats[6] = {VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R8G8B8A8_SNORM, VK_FORMAT_R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};
	// Together the attributes fill the 44-byte stride without a gap. In order of offset they take
	// 12, 4, 16, 4, 4 and 4 bytes.
	const uint32_t offsets[6] = {0, 16, 32, 36, 40, 12};
	for (uint32_t location = 0; location < 6; ++location)
	{
		EXPECT_EQ(device->vertexinputstate.pVertexAttributeDescriptions[location].location, location);
		EXPECT_EQ(device->vertexinputstate.pVertexAttributeDescriptions[location].format, formats[location]);
		EXPECT_EQ(device->vertexinputstate.pVertexAttributeDescriptions[location].offset, offsets[location]);
	}

	// The pool holds a whole global set (every descriptor type of the layout).
	VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
	info.descriptorPool = device->descriptorpool;
	info.descriptorSetCount = 1;
	info.pSetLayouts = &device->globalsetlayout;
	VkDescriptorSet set = VK_NULL_HANDLE;
	ASSERT_EQ(vkAllocateDescriptorSets(device->device, &info, &set), VK_SUCCESS);
	// Giving back a single set is allowed only if the pool was created with
	// VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT.
	EXPECT_EQ(vkFreeDescriptorSets(device->device, device->descriptorpool, 1, &set), VK_SUCCESS);

	// Later calls change nothing.
	const VkDevice made = device->device;
	EXPECT_TRUE(Initialize());
	EXPECT_EQ(device->device, made);
	EXPECT_EQ(device->WaitIdle(), VK_SUCCESS);
}

TEST_F(VulkanFixture, FewSamplersTakeTheFallbackPath)
{
	// Eight is below what the bindless arrays need, so the real device is treated as a weaker one.
	device->candidatefilter = [](DeviceCandidate& candidate) { candidate.properties.limits.maxPerStageDescriptorSamplers = 8; };
	testing::internal::CaptureStdout();
	const bool made = Initialize();
	const std::string output = testing::internal::GetCapturedStdout();
	ASSERT_TRUE(made);
	EXPECT_FALSE(device->fullpath);
	EXPECT_NE(output.find("Warning: Not enough shader samplers. Using fallback render path.\n"), std::string::npos) << output;
	EXPECT_EQ(device->limits.maxDrawIndirectCount, 1u);
	const Core::RendererSettings& settings = Core::GetRendererSettings();
	// The texture limit takes the sampler count itself, while the other kinds of texture drop to a
	// single slot.
	EXPECT_EQ(settings.maxtextures, 8);
	for (int32_t limit : {settings.maxcubemaps, settings.maxshadowmaps, settings.maxintegertextures, settings.maxuintegertextures, settings.maxcubeshadowmaps, settings.maxvolumetextures}) EXPECT_EQ(limit, 1);
	// The fixed sampler counts come down to what the device allows; storage images keep theirs.
	ExpectBindings(*device, {{6, CIS, 8}, {7, CIS, 1}, {8, CIS, 1}, {9, CIS, 1}, {10, CIS, 1}, {11, CIS, 1}, {12, CIS, 1}, {13, CIS, 8}, {14, CIS, 8}, {15, CIS, 1},
		{16, SI, 512}, {17, SI, 256}, {18, SI, 128}, {19, CIS, 8}});
}

TEST_F(VulkanFixture, MissingDynamicIndexingTakesTheFallbackPath)
{
	// This feature alone decides here: the sampler limit is left as the device reports it.
	device->candidatefilter = [](DeviceCandidate& candidate) { candidate.features.shaderSampledImageArrayDynamicIndexing = VK_FALSE; };
	testing::internal::CaptureStdout();
	ASSERT_TRUE(Initialize());
	testing::internal::GetCapturedStdout();
	EXPECT_FALSE(device->fullpath);
}

TEST_F(VulkanFixture, MissingRequiredExtensionStopsTheRenderThread)
{
	device->candidatefilter = [](DeviceCandidate& candidate) { std::erase(candidate.extensions, "VK_KHR_dynamic_rendering"); };
	// Atomic because the commands write it on the render thread. It stays -1 if nothing ran,
	// becomes 0 or 1 from Initialize, and 2 if the second command ran.
	std::atomic<int> outcome{-1};
	const auto handle = window->GetHandle();
	// The command captures its own reference, so the device lives as long as the command does.
	auto made = device;
	manager->AddCommand([made, handle, &outcome] { outcome = made->Initialize(handle, true) ? 1 : 0; });
	manager->AddCommand([&outcome] { outcome = 2; });
	manager->Submit();
	ASSERT_NE(manager->GetThread(), nullptr);
	// The state check below tells a thread that finished from a wait that ran out. The outcome is
	// read after that.
	manager->GetThread()->Wait(20000);
	ASSERT_EQ(manager->GetThread()->GetState(), Thread::FINISHED);
	// The thread stopped after the failing command: the one after it never ran.
	EXPECT_EQ(outcome.load(), 0);
	EXPECT_EQ(device->device, VK_NULL_HANDLE);

	// Empties the queue first, so the notices counted below can come only from this delivery.
	FlushEvents();
	EXPECT_EQ(manager->DeliverResults(), 1);
	std::vector<Event> notices;
	// Peeking first keeps WaitEvent from blocking on an empty queue. Events of other kinds are
	// taken out and dropped.
	while (PeekEvent())
	{
		const Event event = WaitEvent();
		if (event.id == EVENT_RENDERNOTICE) notices.push_back(event);
	}
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_EQ(notices[0].text.ToString(), "Required device extension \"VK_KHR_dynamic_rendering\"not found.");
	EXPECT_EQ(notices[0].source, nullptr);
	EXPECT_EQ(notices[0].data, 0);
}

TEST_F(VulkanFixture, NoPresentingGraphicsFamilyIsNoDevice)
{
	// Keeps one entry per queue family but sets them all to false, so the choice fails for lack of
	// presentation and not because of a short list.
	device->candidatefilter = [](DeviceCandidate& candidate) { candidate.presentsupport.assign(candidate.presentsupport.size(), false); };
	EXPECT_FALSE(Initialize());
	std::vector<std::shared_ptr<Object>> results;
	// Takes the results straight from the manager instead of delivering them, so the event is seen
	// inside its result and not in the event queue.
	manager->GetResults(results);
	ASSERT_EQ(results.size(), 1u);
	const auto result = std::dynamic_pointer_cast<RenderThreadResult>(results[0]);
	ASSERT_NE(result, nullptr);
	ASSERT_EQ(result->events.size(), 1u);
	EXPECT_EQ(result->events[0].id, 39);
	EXPECT_EQ(result->events[0].text.ToString(), "Device not found.");
}

TEST_F(VulkanFixture, LoneUndefinedSurfaceFormat)
{
	device->candidatefilter = [](DeviceCandidate& candidate) { candidate.surfaceformats = {{VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}}; };
	ASSERT_TRUE(Initialize());
	// 44 is VK_FORMAT_B8G8R8A8_UNORM and colour space 0 is the sRGB one, the same default that the
	// surface format test expects for a lone undefined entry.
	EXPECT_EQ(device->swapchaintemplate.imageFormat, 44);
	EXPECT_EQ(device->swapchaintemplate.imageColorSpace, 0);
}

TEST_F(VulkanFixture, RaisedFailures)
{
	// The message carries the numeric result code; VK_ERROR_DEVICE_LOST is -4.
	EXPECT_EQ(Raised([] { GPUDevice::CheckVkResult(VK_ERROR_DEVICE_LOST); }), "Vulkan error :-4");
	EXPECT_EQ(Raised([] { GPUDevice::CheckVkResult(VK_SUCCESS); }), "");
	// Has to run before Initialize: the assertion is expected from a device that has not been
	// started.
	EXPECT_EQ(Raised([this] { device->UploadBuffer(); }), "Assert failed.");
	ASSERT_TRUE(Initialize());
	// A type mask of 0 rules out each memory type, so the search must fail. The second call below
	// is there to read the message.
	EXPECT_THROW(device->FindMemoryType(0, 0), std::runtime_error);
	try
	{
		device->FindMemoryType(0, 0);
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_STREQ(error.what(), "failed to find suitable memory type!");
	}
	VkPhysicalDeviceMemoryProperties memory{};
	vkGetPhysicalDeviceMemoryProperties(device->physicaldevice, &memory);
	// With all mask bits set, the property flags alone decide. Vulkan guarantees at least one
	// host-visible type, so this finds one.
	const uint32_t found = device->FindMemoryType(~0u, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
	EXPECT_NE(memory.memoryTypes[found].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0u);
}

TEST_F(VulkanFixture, ValidationErrorsAreCountedAndPrinted)
{
	ASSERT_TRUE(Initialize());
	VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
	// A size of zero breaks Vulkan's rules for buffers, which makes the validation layer report an
	// error.
	info.size = 0;
	info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
	VkBuffer buffer = VK_NULL_HANDLE;
	testing::internal::CaptureStdout();
	vkCreateBuffer(device->device, &info, nullptr, &buffer);
	const std::string output = testing::internal::GetCapturedStdout();
	// The driver may have made the buffer in spite of the error, and it would then have to be
	// destroyed.
	if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device->device, buffer, nullptr);
	EXPECT_GE(device->validationerrors.load(), 1);
	EXPECT_NE(output.find("Vulkan validation: "), std::string::npos) << output;
	// Clears the error caused on purpose, so a later look at the count does not take it for a real
	// one.
	device->validationerrors = 0;
}
