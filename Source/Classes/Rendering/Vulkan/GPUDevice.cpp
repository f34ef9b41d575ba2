/*
 * Starts Vulkan for the renderer and owns what the rest shares: instance, surface, device,
 * allocator, shared buffers, default textures, layouts, descriptor pool and pipeline cache.
 * Initialize runs its steps in a fixed order, since later ones use handles and limits from earlier
 * ones; ApplyFallbackPath, for example, may lower settings that CreateLayouts then reads. Texture
 * data waits in uploadtextures and subregionuploads until QueuePendingUploads stages it, and
 * FlushUploads submits it and waits. Shutdown takes everything down, users before what they use,
 * and nulls the handles so that a second call finds nothing left to destroy.
 */
#include "GPUDevice.h"

#include <algorithm>
#include <cstring>
#include <malloc.h>
#include <vector>
#include <stdexcept>

#include "../../Core/RendererSettings.h"
#include "../../Core/Unicode.h"
#include "../../Pixmap/TextureFormat.h"
#include "../../Files/Print.h"
#include "../../Window/Window.h"
#include "../../../Platform/VulkanSurface.h"
#include "../../../Platform/XConnection.h"
#include "../../Files/Buffer.h"
#include "GPUBuffer.h"
#include "GPUCommandBuffer.h"
#include "GPUCommandPool.h"
#include "GPUDeviceSelection.h"
#include "GPUMemoryAllocator.h"
#include "RenderPipelineBuilder.h"
#include "RenderTexture.h"
#include "RenderTextureCore.h"
#include "RenderTextureSet.h"
#include "RenderThreadResult.h"
#include "RenderingThreadManager.h"
#include "VulkanMessages.h"

namespace Orvex::Render
{
	namespace
	{
		void KeepFreedHeap()
		{
			// A device that rasterises on the CPU bins every frame's triangles into memory of its own,
			// tens of megabytes for ten thousand small objects, and frees it when the frame is drawn.
			// The C library hands the free top of a heap above its trim threshold back to the kernel
			// at once, so the next frame faulted the same pages in again: a third of the driver's
			// time at that size. The process keeps what it freed, up to a bound, and serves blocks
			// below the largest default mapping size from its heaps, as the library's own adaptive
			// thresholds do once they have grown, fixed from the start.
			mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
			// Free memory at the top of the heap goes back to the kernel only beyond 256 MiB.
			// Setting these values also turns off the C library's own adjustment of them.
			mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
		}

		struct BufferSpec
		{
			uint64_t size;
			VkBufferUsageFlags usage;
		};

		// One starting size in bytes and one usage mask per shared buffer, in the index order of
		// the buffers array. An entry left out would be zero, and GPUBuffer::Initialize refuses a
		// size of 0.
		constexpr BufferSpec SharedBuffers[GPUDevice::BUFFERCOUNT] = {
			{131072, 0x22}, {4194304, 0x23}, {139264, 0x23}, {65536, 0x22}, {524288, 0x22}, {139264, 0x23}, {16384, 0x102}, {44000000, 0xA3}, {400000, 0x63}};

		// In order of preference: Initialize takes the first format the device supports as a depth
		// attachment with optimal tiling.
		constexpr VkFormat DepthFormats[] = {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D16_UNORM, VK_FORMAT_D16_UNORM_S8_UINT};

		// Sets allocated from the pool at most, and so the multiplier of its descriptor counts.
		constexpr uint32_t PoolSets = 16384;
		// 147456 is 16384 * 9, so the pool has room for nine storage buffers a set; CreateLayouts
		// declares six.
		constexpr uint32_t PoolStorageBuffers = 147456;

		// Kept at namespace scope because queueinfos, a member that outlives CreateLogicalDevice,
		// stores the addresses of these two.
		const float GraphicsPriority = 1.0f;
		const float ComputePriority = 0.0f;

		// The driver or a layer calls this during other Vulkan calls. The user pointer is the
		// GPUDevice that CreateInstance registered.
		VKAPI_ATTR VkBool32 VKAPI_CALL ValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data, void* user)
		{
			const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "";
			// Messages containing the ignored text are neither counted nor printed.
			if (std::strstr(text, VulkanMessages::IgnoredValidation) != nullptr) return VK_FALSE;
			// Errors raise the counter; warnings are only printed.
			if ((severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0) static_cast<GPUDevice*>(user)->validationerrors++;
			// Printed, never raised: an exception must not unwind through the driver.
			Print(std::string(VulkanMessages::ValidationPrefix) + text, false);
			// VK_FALSE lets the Vulkan call that caused the message carry on.
			return VK_FALSE;
		}

		std::vector<std::string> DeviceExtensions(VkPhysicalDevice physicaldevice)
		{
			uint32_t count = 0;
			// The first call only asks for the number of entries; the second fills the array made
			// to that size.
			vkEnumerateDeviceExtensionProperties(physicaldevice, nullptr, &count, nullptr);
			std::vector<VkExtensionProperties> properties(count);
			vkEnumerateDeviceExtensionProperties(physicaldevice, nullptr, &count, properties.data());
			std::vector<std::string> names;
			for (uint32_t index = 0; index < count; ++index) names.emplace_back(properties[index].extensionName);
			return names;
		}

		// Gathers the data by which CreateLogicalDevice chooses. A failed surface query leaves its
		// list empty or the family marked as unable to present, so it rules the device out later
		// instead of raising here.
		DeviceCandidate ReadCandidate(VkPhysicalDevice physicaldevice, VkSurfaceKHR surface)
		{
			DeviceCandidate candidate;
			candidate.physicaldevice = physicaldevice;
			vkGetPhysicalDeviceProperties(physicaldevice, &candidate.properties);
			vkGetPhysicalDeviceFeatures(physicaldevice, &candidate.features);
			uint32_t count = 0;
			vkGetPhysicalDeviceQueueFamilyProperties(physicaldevice, &count, nullptr);
			candidate.queuefamilies.resize(count);
			vkGetPhysicalDeviceQueueFamilyProperties(physicaldevice, &count, candidate.queuefamilies.data());
			candidate.presentsupport.assign(count, false);
			candidate.extensions = DeviceExtensions(physicaldevice);
			// Without a surface there is nothing to present to: no formats, no modes, no support.
			if (surface == VK_NULL_HANDLE) return candidate;
			count = 0;
			if (vkGetPhysicalDeviceSurfaceFormatsKHR(physicaldevice, surface, &count, nullptr) == VK_SUCCESS)
			{
				candidate.surfaceformats.resize(count);
				vkGetPhysicalDeviceSurfaceFormatsKHR(physicaldevice, surface, &count, candidate.surfaceformats.data());
				// The second call may write fewer entries than the first announced, so the list is
				// cut to the count it returned.
				candidate.surfaceformats.resize(count);
			}
			count = 0;
			if (vkGetPhysicalDeviceSurfacePresentModesKHR(physicaldevice, surface, &count, nullptr) == VK_SUCCESS)
			{
				candidate.presentmodes.resize(count);
				vkGetPhysicalDeviceSurfacePresentModesKHR(physicaldevice, surface, &count, candidate.presentmodes.data());
				candidate.presentmodes.resize(count);
			}
			for (uint32_t family = 0; family < candidate.queuefamilies.size(); ++family)
			{
				VkBool32 supported = VK_FALSE;
				if (vkGetPhysicalDeviceSurfaceSupportKHR(physicaldevice, family, surface, &supported) == VK_SUCCESS) candidate.presentsupport[family] = supported == VK_TRUE;
			}
			return candidate;
		}

		VkDescriptorSetLayoutBinding Binding(uint32_t binding, VkDescriptorType type, int32_t count)
		{
			VkDescriptorSetLayoutBinding entry{};
			entry.binding = binding;
			entry.descriptorType = type;
			// A negative setting becomes 0. Vulkan accepts such a binding as reserved, but no
			// shader may use it.
			entry.descriptorCount = uint32_t(std::max(count, 0));
			// Visible to every stage, so that graphics and compute can share one description of
			// the bindings.
			entry.stageFlags = VK_SHADER_STAGE_ALL;
			return entry;
		}
	}

	GPUDevice::GPUDevice(std::shared_ptr<RenderingThreadManager> manager) : manager(manager)
	{
		classname = "GPUDevice";
	}

	GPUDevice::~GPUDevice()
	{
		Shutdown();
	}

	// Turns a failed start into a notice for the program: stops the manager and hands it a result
	// carrying one EVENT_RENDERNOTICE with the text. It always returns false, so callers can write
	// "return ReportError(...)". When the manager is already gone, nothing is reported.
	bool GPUDevice::ReportError(const WString& message)
	{
		auto owner = manager.lock();
		if (!owner) return false;
		owner->Stop();
		auto result = std::make_shared<RenderThreadResult>();
		result->events.emplace_back(EVENT_RENDERNOTICE, nullptr, 0, iVec2(), iVec2(), nullptr, message);
		owner->AddResult(result);
		return false;
	}

	void GPUDevice::UploadBuffer()
	{
		Assert(false);
	}

	VkResult GPUDevice::WaitIdle()
	{
		return vkDeviceWaitIdle(device);
	}

	void GPUDevice::CheckVkResult(VkResult result)
	{
		// Everything but VK_SUCCESS raises, including positive codes such as VK_SUBOPTIMAL_KHR.
		// Calls where those are normal need a check of their own.
		if (result == VK_SUCCESS) return;
		RuntimeError(WString(VulkanMessages::VulkanError) + WString(int32_t(result)));
	}

	// Bit n of typebits allows memory type n, as in VkMemoryRequirements. The first allowed type
	// that has at least all the flags wins: with typebits 6 (binary 110), type 0 is passed over
	// and types 1 and 2 are tested in that order. Throws when none fits.
	uint32_t GPUDevice::FindMemoryType(uint32_t typebits, VkMemoryPropertyFlags flags) const
	{
		VkPhysicalDeviceMemoryProperties properties{};
		vkGetPhysicalDeviceMemoryProperties(physicaldevice, &properties);
		for (uint32_t index = 0; index < properties.memoryTypeCount; ++index)
		{
			if ((typebits & (1u << index)) != 0 && (properties.memoryTypes[index].propertyFlags & flags) == flags) return index;
		}
		throw std::runtime_error(VulkanMessages::MemoryTypeNotFound);
	}

	uint64_t GPUDevice::GetDeviceLocalMemory(VkPhysicalDevice physicaldevice)
	{
		VkPhysicalDeviceMemoryProperties properties{};
		vkGetPhysicalDeviceMemoryProperties(physicaldevice, &properties);
		uint64_t total = 0;
		for (uint32_t index = 0; index < properties.memoryTypeCount; ++index)
		{
			if ((properties.memoryTypes[index].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0) total += properties.memoryHeaps[properties.memoryTypes[index].heapIndex].size;
		}
		return total;
	}

	uint32_t GPUDevice::GetBindingCount(uint32_t binding) const
	{
		for (const VkDescriptorSetLayoutBinding& entry : setlayoutbindings)
		{
			if (entry.binding == binding) return entry.descriptorCount;
		}
		// A binding outside the layout, or a call before CreateLayouts has filled the list, counts
		// as no descriptors.
		return 0;
	}

	VkSurfaceKHR GPUDevice::CreateSurface(Platform::WindowHandle window)
	{
		return reinterpret_cast<VkSurfaceKHR>(Platform::CreateVulkanSurface(GetDisplayBackend(), instance, window));
	}

	// Enables every instance extension reported, which brings in the surface extensions of the
	// window system in use. Layers are enabled only when the renderer settings name them.
	VkResult GPUDevice::CreateInstance()
	{
		VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
		application.applicationVersion = VK_API_VERSION_1_3;
		application.pEngineName = "Orvex";
		application.engineVersion = VK_API_VERSION_1_3;
		application.apiVersion = VK_API_VERSION_1_3;

		uint32_t count = 0;
		vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
		std::vector<VkExtensionProperties> extensions(count);
		vkEnumerateInstanceExtensionProperties(nullptr, &count, extensions.data());
		extensions.resize(count);
		std::vector<const char*> extensionnames;
		bool debugutils = false;
		for (const VkExtensionProperties& extension : extensions)
		{
			// The names point into the extensions vector, as the layer names point into layers, so
			// neither may change before vkCreateInstance has returned.
			extensionnames.push_back(extension.extensionName);
			if (std::strcmp(extension.extensionName, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) == 0) debugutils = true;
		}

		count = 0;
		vkEnumerateInstanceLayerProperties(&count, nullptr);
		std::vector<VkLayerProperties> layers(count);
		vkEnumerateInstanceLayerProperties(&count, layers.data());
		layers.resize(count);
		std::vector<const char*> layernames;
		for (const VkLayerProperties& layer : layers)
		{
			// A wanted layer that is not installed is left out here; passing its name on would
			// make vkCreateInstance fail.
			for (const std::string& wanted : Core::GetRendererSettings().validationlayers)
			{
				if (wanted == layer.layerName) layernames.push_back(layer.layerName);
			}
		}

		VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
		info.pApplicationInfo = &application;
		info.enabledExtensionCount = uint32_t(extensionnames.size());
		info.ppEnabledExtensionNames = extensionnames.data();
		info.enabledLayerCount = uint32_t(layernames.size());
		info.ppEnabledLayerNames = layernames.data();
		const VkResult result = vkCreateInstance(&info, nullptr, &instance);
		if (result != VK_SUCCESS)
		{
			instance = VK_NULL_HANDLE;
			return result;
		}

		// Validation messages reach us only when a layer is on; they are printed and counted.
		if (debugutils && !layernames.empty())
		{
			// Extension functions are not exported by the loader, so they are looked up through
			// the instance, here and in Shutdown.
			const auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
			if (create != nullptr)
			{
				VkDebugUtilsMessengerCreateInfoEXT messengerinfo{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
				messengerinfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
				messengerinfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
				messengerinfo.pfnUserCallback = ValidationMessage;
				// The callback writes to this object, so the messenger must not outlive it;
				// Shutdown destroys the messenger.
				messengerinfo.pUserData = this;
				// Without a messenger only the messages are lost, so a failure here does not stop
				// the start.
				if (create(instance, &messengerinfo, nullptr, &messenger) != VK_SUCCESS) messenger = VK_NULL_HANDLE;
			}
		}
		return VK_SUCCESS;
	}

	// Failure comes in two forms: false after ReportError has sent a notice, or a raised error, as
	// for a missing depth format or a failed CheckVkResult. Either can leave part of the objects
	// made; Shutdown tests each handle and cleans up what exists.
	bool GPUDevice::Initialize(Platform::WindowHandle window, bool preferdiscrete)
	{
		if (initialized) return true;
		// Set before anything is made, because CreateDefaultTextures gives its textures the
		// manager and not this device.
		if (auto owner = manager.lock()) owner->device = std::static_pointer_cast<GPUDevice>(SharedFromThis());
		if (device != VK_NULL_HANDLE) return true;

		{
			// The system's Vulkan layers may open an X connection of their own while the instance
			// and the device are made, on this thread.
			Platform::XConnectionGuard guard;
			const VkResult result = CreateInstance();
			if (result == VK_ERROR_INCOMPATIBLE_DRIVER) return ReportError(VulkanMessages::IncompatibleDriver);
			if (result != VK_SUCCESS) return ReportError(WString(VulkanMessages::CreateInstanceFailed) + WString(int32_t(result)) + VulkanMessages::CreateInstanceFailedEnd);

			// Pointers obtained through the instance dispatch to whichever device the command
			// buffer belongs to, so they can be fetched before the device exists.
			vkCmdBeginRenderingKHR = reinterpret_cast<PFN_vkCmdBeginRenderingKHR>(vkGetInstanceProcAddr(instance, "vkCmdBeginRenderingKHR"));
			vkCmdEndRenderingKHR = reinterpret_cast<PFN_vkCmdEndRenderingKHR>(vkGetInstanceProcAddr(instance, "vkCmdEndRenderingKHR"));
			vkCmdPipelineBarrier2KHR = reinterpret_cast<PFN_vkCmdPipelineBarrier2KHR>(vkGetInstanceProcAddr(instance, "vkCmdPipelineBarrier2KHR"));
			// The surface comes before the device, because the choice of a device depends on the
			// formats, present modes and queue support it has for this surface.
			surface = CreateSurface(window);

			if (!CreateLogicalDevice(preferdiscrete)) return false;
		}

		// Made first, since the shared buffers take their memory from it; GPUBuffer::Initialize
		// fails without an allocator.
		allocator = std::make_unique<GPUMemoryAllocator>(physicaldevice, device);
		CreateBuffers();

		for (VkFormat format : DepthFormats)
		{
			VkFormatProperties properties{};
			vkGetPhysicalDeviceFormatProperties(physicaldevice, format, &properties);
			if ((properties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0)
			{
				depthformat = format;
				break;
			}
		}
		if (depthformat == VK_FORMAT_UNDEFINED) RuntimeError(VulkanMessages::NoDepthFormat);

		VkFormatProperties halffloat{};
		vkGetPhysicalDeviceFormatProperties(physicaldevice, VK_FORMAT_R16G16B16A16_SFLOAT, &halffloat);
		halffloatvertices = (halffloat.bufferFeatures & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT) != 0;

		for (int32_t value = 1; value <= 179; ++value)
		{
			VkFormatProperties properties{};
			vkGetPhysicalDeviceFormatProperties(physicaldevice, VkFormat(value), &properties);
			// Only supported formats get an entry, so a key that is absent means no cubic
			// filtering.
			if ((properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_CUBIC_BIT_EXT) != 0) cubicformats[VkFormat(value)] = true;
		}

		// The command pool and the queue must be ready before CreateDefaultTextures, whose
		// FlushUploads records and submits at once.
		commandpool = std::make_shared<GPUCommandPool>(std::static_pointer_cast<GPUDevice>(SharedFromThis()), graphicsfamily);

		// Entry 0 of queueinfos is the graphics queue, because CreateLogicalDevice pushes it
		// first. Presenting uses the same queue.
		vkGetDeviceQueue(device, queueinfos[0].queueFamilyIndex, 0, &graphicsqueue);
		presentqueue = graphicsqueue;

		vertexbinding = VkVertexInputBindingDescription{0, 44, VK_VERTEX_INPUT_RATE_VERTEX};
		// The attributes fill the 44 bytes of a vertex without a gap: location 0 takes bytes 0 to
		// 11, location 5 takes 12 to 15, location 1 takes 16 to 31, and locations 2, 3 and 4 take
		// four bytes each from 32, 36 and 40. A change of one offset or format has to keep the
		// stride in step.
		vertexattributes = {{{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16}, {2, 0, VK_FORMAT_R8G8B8A8_SNORM, 32}, {3, 0, VK_FORMAT_R8G8B8A8_UINT, 36}, {4, 0, VK_FORMAT_R8G8B8A8_UNORM, 40},
			{5, 0, VK_FORMAT_R8G8B8A8_UNORM, 12}}};
		// Binding 0 is the plain vertex stream; binding 1 advances once per instance instead of
		// once per vertex.
		instancedbindings = {{vertexbinding, {1, INSTANCESTREAMSTRIDE, VK_VERTEX_INPUT_RATE_INSTANCE}}};
		// The plain attributes come first, unchanged. The four added after them read 16 bytes each
		// at offsets 0, 16, 32 and 48, which makes 64 bytes of the instance record.
		std::copy(vertexattributes.begin(), vertexattributes.end(), instancedattributes.begin());
		// The record's words go through as integers: packed colours and flags keep their bits.
		for (uint32_t word = 0; word < 4; ++word) instancedattributes[vertexattributes.size() + word] = {INSTANCESTREAMLOCATION + word, 1, VK_FORMAT_R32G32B32A32_UINT, word * 16};

		CreateDefaultTextures();
		CreateLayouts();
		// Has to follow CreateLayouts, because the pool's sizes are summed from setlayoutbindings.
		CreateDescriptorPool();
		VkPipelineCacheCreateInfo cacheinfo{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
		// The cache starts empty; no initial data is passed in.
		CheckVkResult(vkCreatePipelineCache(device, &cacheinfo, nullptr, &pipelinecache));
		// Two threads: the first frame's pre-pass and colour pipelines of a family side by side,
		// without taking every core of the machine from the game's own threads.
		pipelinebuilder = std::make_shared<RenderPipelineBuilder>(2);
		devicelocalmemory = GetDeviceLocalMemory(physicaldevice);
		initialized = true;
		return true;
	}

	// Tries the candidates in the order OrderCandidates gives until vkCreateDevice succeeds.
	// Devices that cannot present or lack a fitting queue are passed over, but a missing required
	// extension ends the search with a notice. The device's values are then stored, checked
	// against the renderer's minimum and used to pick the path and the surface format.
	bool GPUDevice::CreateLogicalDevice(bool preferdiscrete)
	{
		uint32_t count = 0;
		vkEnumeratePhysicalDevices(instance, &count, nullptr);
		std::vector<VkPhysicalDevice> physicaldevices(count);
		vkEnumeratePhysicalDevices(instance, &count, physicaldevices.data());
		physicaldevices.resize(count);
		std::vector<DeviceCandidate> candidates;
		for (VkPhysicalDevice physical : physicaldevices)
		{
			candidates.push_back(ReadCandidate(physical, surface));
			// An optional hook that sees each candidate before the ordering and the choice.
			if (candidatefilter) candidatefilter(candidates.back());
		}

		const DeviceCandidate* chosen = nullptr;
		for (std::size_t index : OrderCandidates(candidates, preferdiscrete))
		{
			const DeviceCandidate& candidate = candidates[index];
			// Without a surface ReadCandidate finds no formats or modes, so such a candidate drops
			// out here.
			if (candidate.surfaceformats.empty() || candidate.presentmodes.empty() || candidate.queuefamilies.empty()) continue;
			const QueueChoice queues = ChooseQueueFamilies(candidate);
			if (!queues.found) continue;
			const ExtensionChoice extensions = ChooseDeviceExtensions(candidate.extensions);
			if (!extensions.missing.empty()) return ReportError(WString(VulkanMessages::RequiredExtension) + u"\"" + WString(extensions.missing) + u"\"" + VulkanMessages::RequiredExtensionEnd);

			// A candidate that failed at vkCreateDevice has left its entries behind.
			queueinfos.clear();
			VkDeviceQueueCreateInfo graphics{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
			graphics.queueFamilyIndex = queues.graphicsfamily;
			graphics.queueCount = 1;
			graphics.pQueuePriorities = &GraphicsPriority;
			queueinfos.push_back(graphics);
			// Compute goes in second, so that entry 0 stays the graphics queue that Initialize
			// reads.
			if (queues.hascompute)
			{
				VkDeviceQueueCreateInfo compute = graphics;
				compute.queueFamilyIndex = queues.computefamily;
				compute.pQueuePriorities = &ComputePriority;
				queueinfos.push_back(compute);
			}

			// The candidate's own values of the extension features; the non-seamless cube-map
			// structure only when its extension is enabled.
			VkPhysicalDeviceDynamicRenderingFeatures dynamicrendering{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES};
			// Draw parameters: the engine's shaders find a draw's record from its base instance.
			VkPhysicalDeviceShaderDrawParametersFeatures drawparameters{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_DRAW_PARAMETERS_FEATURES};
			drawparameters.pNext = &dynamicrendering;
			VkPhysicalDeviceMultiviewFeatures multiview{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MULTIVIEW_FEATURES};
			multiview.pNext = &drawparameters;
			VkPhysicalDeviceSynchronization2Features synchronization2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES};
			synchronization2.pNext = &multiview;
			VkPhysicalDeviceNonSeamlessCubeMapFeaturesEXT nonseamless{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_NON_SEAMLESS_CUBE_MAP_FEATURES_EXT};
			nonseamless.pNext = &synchronization2;
			VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
			// Each structure points to the one declared before it, so the chain runs from features
			// to nonseamless (if enabled), synchronization2, multiview, drawparameters and
			// dynamicrendering. Naming a structure whose extension is not enabled would make the
			// chain invalid, which is why nonseamless can be bypassed.
			features.pNext = extensions.nonseamlesscubemap ? static_cast<void*>(&nonseamless) : static_cast<void*>(&synchronization2);
			// Fills the whole chain with what the device supports, and the same chain then goes to
			// vkCreateDevice. The extension features are thus requested just as reported, while
			// the core ones are replaced by the result of RequestedFeatures.
			vkGetPhysicalDeviceFeatures2(candidate.physicaldevice, &features);
			features.features = RequestedFeatures(candidate.features);

			VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
			// With a VkPhysicalDeviceFeatures2 in the chain, pEnabledFeatures has to stay null.
			info.pNext = &features;
			info.queueCreateInfoCount = uint32_t(queueinfos.size());
			info.pQueueCreateInfos = queueinfos.data();
			info.enabledExtensionCount = uint32_t(extensions.enabled.size());
			info.ppEnabledExtensionNames = extensions.enabled.data();
			if (vkCreateDevice(candidate.physicaldevice, &info, nullptr, &device) != VK_SUCCESS)
			{
				// Cleared so that the handle is null if no later candidate works, because
				// Initialize and Shutdown take a non-null handle for a live device.
				device = VK_NULL_HANDLE;
				continue;
			}
			// The members below are written only once creation has succeeded, so a rejected
			// candidate leaves none of its values in them.
			devicename = Utf8ToUtf16(candidate.properties.deviceName);
			graphicsfamily = queues.graphicsfamily;
			enabledfeatures = features.features;
			physicaldevice = candidate.physicaldevice;
			presentmodes = candidate.presentmodes;
			conservativeraster = extensions.conservativeraster;
			nonseamlesscubemap = extensions.nonseamlesscubemap;
			// Points into candidates, which is not changed any more after the loop above it.
			chosen = &candidate;
			break;
		}
		if (chosen == nullptr) return ReportError(VulkanMessages::DeviceNotFound);

		limits = chosen->properties.limits;
		if (chosen->properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) KeepFreedHeap();
		if (chosen->properties.apiVersion < VK_API_VERSION_1_3) RuntimeError(VulkanMessages::VulkanRequired);
		if (limits.maxTessellationPatchSize < 4) RuntimeError(VulkanMessages::TessellationPatch);
		VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
		// The query writes into this member; its own link is nulled so that the chain ends there.
		multiviewproperties.pNext = nullptr;
		properties.pNext = &multiviewproperties;
		vkGetPhysicalDeviceProperties2(physicaldevice, &properties);
		if (multiviewproperties.maxMultiviewViewCount < 6) return ReportError(VulkanMessages::MultiviewViewCount);
		if (limits.maxPushConstantsSize < PUSHCONSTANTSIZE) RuntimeError(WString(VulkanMessages::PushConstantsTooSmall) + WString(limits.maxPushConstantsSize) + VulkanMessages::PushConstantsTooSmallEnd);

		// Has to run after limits is filled, since it reads and may lower them, and before
		// CreateLayouts takes its counts from the settings.
		ApplyFallbackPath(chosen->features);
		ChooseFormats(chosen->surfaceformats);
		return true;
	}

	void GPUDevice::ApplyFallbackPath(const VkPhysicalDeviceFeatures& features)
	{
		Core::RendererSettings& settings = Core::GetRendererSettings();
		// The smaller of the two limits decides. With maxtextures 4096 and maxcubemaps 512, for
		// instance, a device must offer at least 4608 of both to stay on the full path.
		const int64_t samplers = std::min(limits.maxPerStageDescriptorSamplers, limits.maxDescriptorSetSampledImages);
		// Bindless arrays need dynamic indexing of sampled-image arrays as well as the room.
		if (samplers >= int64_t(settings.maxtextures) + settings.maxcubemaps && features.shaderSampledImageArrayDynamicIndexing) return;
		fullpath = false;
		Print(WString(VulkanMessages::FallbackPath), false);
		// Lowers the stored copy of the limit, not the device's own; readers of limits then see
		// one draw per indirect call.
		limits.maxDrawIndirectCount = 1;
		// This changes the shared renderer settings themselves, so everything that reads them
		// afterwards gets the small counts.
		settings.maxtextures = 8;
		settings.maxcubemaps = 1;
		settings.maxshadowmaps = 1;
		settings.maxintegertextures = 1;
		settings.maxuintegertextures = 1;
		settings.maxcubeshadowmaps = 1;
		settings.maxvolumetextures = 1;
	}

	void GPUDevice::ChooseFormats(const std::vector<VkSurfaceFormatKHR>& surfaceformats)
	{
		const VkSurfaceFormatKHR format = ChooseSurfaceFormat(surfaceformats, floatsurfaceformat);
		swapchaintemplate.imageFormat = format.format;
		swapchaintemplate.imageColorSpace = format.colorSpace;
	}

	void GPUDevice::CreateBuffers()
	{
		auto self = std::static_pointer_cast<GPUDevice>(SharedFromThis());
		for (int32_t index = 0; index < BUFFERCOUNT; ++index)
		{
			// Each buffer holds a shared pointer to this device. Shutdown breaks the cycle by
			// resetting the array.
			buffers[index] = std::make_shared<GPUBuffer>(self, true);
			buffers[index]->Initialize(SharedBuffers[index].size, SharedBuffers[index].usage, GPUMemoryAllocator::GPU_ONLY);
		}
	}

	// Describes one descriptor set for all shaders: bindings 0 to 5 are storage buffers, 6 to 15
	// and 19 sampled textures, and 16 to 18 storage images. The numbers and types must match the
	// shaders' declarations. The list stays in a member because GetBindingCount and
	// CreateDescriptorPool read the counts from it.
	void GPUDevice::CreateLayouts()
	{
		const Core::RendererSettings& settings = Core::GetRendererSettings();
		// The entries belong to bindings 13, 14 and 19 here, and to 16, 17 and 18 in fixedstorage.
		int32_t fixedsamplers[3] = {Core::FixedTextureLimit, Core::FixedLimit256, Core::FixedLimit32};
		int32_t fixedstorage[3] = {Core::FixedTextureLimit, Core::FixedLimit256, Core::FixedLimit128};
		if (!fullpath)
		{
			// The fixed counts would exceed what the device allows in a layout: lower them to it.
			const int64_t samplers = std::min({limits.maxPerStageDescriptorSamplers, limits.maxPerStageDescriptorSampledImages, limits.maxDescriptorSetSamplers, limits.maxDescriptorSetSampledImages});
			const int64_t storage = std::min(limits.maxPerStageDescriptorStorageImages, limits.maxDescriptorSetStorageImages);
			for (int32_t& count : fixedsamplers) count = int32_t(std::min<int64_t>(count, samplers));
			for (int32_t& count : fixedstorage) count = int32_t(std::min<int64_t>(count, storage));
		}

		const VkDescriptorType sampler = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
		const VkDescriptorType storage = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
		setlayoutbindings.clear();
		for (uint32_t binding = 0; binding < 6; ++binding) setlayoutbindings.push_back(Binding(binding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1));
		setlayoutbindings.push_back(Binding(6, sampler, settings.maxtextures));
		setlayoutbindings.push_back(Binding(7, sampler, settings.maxcubemaps));
		setlayoutbindings.push_back(Binding(8, sampler, settings.maxshadowmaps));
		setlayoutbindings.push_back(Binding(9, sampler, settings.maxintegertextures));
		setlayoutbindings.push_back(Binding(10, sampler, settings.maxuintegertextures));
		// Binding 12 comes before 11 without effect: Vulkan goes by the binding number, not by the
		// place in the list.
		setlayoutbindings.push_back(Binding(12, sampler, settings.maxcubeshadowmaps));
		setlayoutbindings.push_back(Binding(11, sampler, settings.maxvolumetextures));
		setlayoutbindings.push_back(Binding(13, sampler, fixedsamplers[0]));
		setlayoutbindings.push_back(Binding(14, sampler, fixedsamplers[1]));
		setlayoutbindings.push_back(Binding(15, sampler, settings.maxcubemaps));
		setlayoutbindings.push_back(Binding(16, storage, fixedstorage[0]));
		setlayoutbindings.push_back(Binding(17, storage, fixedstorage[1]));
		setlayoutbindings.push_back(Binding(18, storage, fixedstorage[2]));
		setlayoutbindings.push_back(Binding(19, sampler, fixedsamplers[2]));

		VkDescriptorSetLayoutCreateInfo layoutinfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
		layoutinfo.bindingCount = uint32_t(setlayoutbindings.size());
		layoutinfo.pBindings = setlayoutbindings.data();
		CheckVkResult(vkCreateDescriptorSetLayout(device, &layoutinfo, nullptr, &globalsetlayout));
		// Built from the same description as globalsetlayout. Vulkan treats identically defined
		// layouts as compatible.
		CheckVkResult(vkCreateDescriptorSetLayout(device, &layoutinfo, nullptr, &computesetlayout));

		// These states point at members of this object, so pipelines can be made from them for as
		// long as the device object lives.
		vertexinputstate.vertexBindingDescriptionCount = 1;
		vertexinputstate.pVertexBindingDescriptions = &vertexbinding;
		vertexinputstate.vertexAttributeDescriptionCount = uint32_t(vertexattributes.size());
		vertexinputstate.pVertexAttributeDescriptions = vertexattributes.data();
		instancedinputstate.vertexBindingDescriptionCount = uint32_t(instancedbindings.size());
		instancedinputstate.pVertexBindingDescriptions = instancedbindings.data();
		instancedinputstate.vertexAttributeDescriptionCount = uint32_t(instancedattributes.size());
		instancedinputstate.pVertexAttributeDescriptions = instancedattributes.data();

		// One range for all stages, so each push of constants has to name VK_SHADER_STAGE_ALL as
		// well.
		VkPushConstantRange range{VK_SHADER_STAGE_ALL, 0, PUSHCONSTANTSIZE};
		VkPipelineLayoutCreateInfo pipelineinfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
		pipelineinfo.setLayoutCount = 1;
		pipelineinfo.pSetLayouts = &globalsetlayout;
		pipelineinfo.pushConstantRangeCount = 1;
		pipelineinfo.pPushConstantRanges = &range;
		CheckVkResult(vkCreatePipelineLayout(device, &pipelineinfo, nullptr, &pipelinelayout));
		pipelineinfo.pSetLayouts = &computesetlayout;
		CheckVkResult(vkCreatePipelineLayout(device, &pipelineinfo, nullptr, &computepipelinelayout));
	}

	void GPUDevice::CreateDescriptorPool()
	{
		// Every descriptor type of the layout is reserved, for as many sets as the pool holds.
		uint64_t samplers = 0;
		uint64_t storage = 0;
		for (const VkDescriptorSetLayoutBinding& binding : setlayoutbindings)
		{
			if (binding.descriptorType == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER) samplers += binding.descriptorCount;
			if (binding.descriptorType == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE) storage += binding.descriptorCount;
		}
		std::vector<VkDescriptorPoolSize> sizes;
		sizes.push_back({VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, PoolStorageBuffers});
		// Multiplied in 64 bits and then capped, since Vulkan takes 32-bit counts: 300000 samplers
		// a set times 16384 is 4915200000, above the maximum of 4294967295. A type without
		// descriptors is left out because Vulkan does not accept a pool size of 0.
		if (samplers > 0) sizes.push_back({VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, uint32_t(std::min<uint64_t>(samplers * PoolSets, UINT32_MAX))});
		if (storage > 0) sizes.push_back({VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, uint32_t(std::min<uint64_t>(storage * PoolSets, UINT32_MAX))});
		VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
		// Allows single sets to be freed, which the destructor of DescriptorSet does.
		info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
		info.maxSets = PoolSets;
		info.poolSizeCount = uint32_t(sizes.size());
		info.pPoolSizes = sizes.data();
		CheckVkResult(vkCreateDescriptorPool(device, &info, nullptr, &descriptorpool));
	}

	// Makes one texture for each DefaultTexture kind listed below and fills it. The textures are
	// built from the manager, so it must still exist, and its device pointer has been set by
	// Initialize before this runs.
	void GPUDevice::CreateDefaultTextures()
	{
		auto owner = manager.lock();
		Assert(owner != nullptr);
		// Opaque magenta, opaque orange (volumes) and depth 1.0: a missing texture shows loudly, a
		// missing shadow map leaves everything unshadowed.
		auto words = [](std::size_t bytes, uint32_t word)
		{
			auto buffer = CreateBuffer(bytes);
			uint8_t* data = static_cast<uint8_t*>(buffer->GetData());
			for (std::size_t offset = 0; offset + 4 <= bytes; offset += 4)
			{
				// The lowest byte goes first whatever the host's byte order: 0xFFFF00FF is written
				// as FF 00 FF FF, which is opaque magenta in RGBA order.
				const uint8_t value[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
				std::memcpy(data + offset, value, 4);
			}
			return buffer;
		};
		// Sized for 16 x 16 texels: 256 * 4 bytes make 1024 here, and 256 * 2 bytes of 16-bit
		// depth make 512 below, where FFFF reads as 1.0.
		const auto magenta = words(1024, 0xFFFF00FFu);
		const auto depth = words(512, 0xFFFFFFFFu);

		struct Default
		{
			DefaultTexture kind;
			int32_t type;
			int32_t format;
			int32_t width;
			int32_t samples;
			int32_t faces;
			int32_t flags;
			int32_t filter;
		};
		const Default defaults[] = {
			{DEFAULT_2D, TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, 16, 0, 1, 0, VK_FILTER_LINEAR},
			{DEFAULT_2DSTORAGE, TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, 16, 0, 1, 0x40, VK_FILTER_LINEAR},
			{DEFAULT_2DMS, TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, 16, 2, 1, 0, VK_FILTER_LINEAR},
			{DEFAULT_CUBE, TEXTURE_CUBE, VK_FORMAT_R8G8B8A8_UNORM, 16, 0, 6, 0, VK_FILTER_LINEAR},
			{DEFAULT_SHADOW, TEXTURE_2D, VK_FORMAT_D16_UNORM, 16, 0, 1, 0x3D, VK_FILTER_NEAREST},
			{DEFAULT_INTEGER, TEXTURE_2D, VK_FORMAT_R32_SINT, 16, 0, 1, 0, VK_FILTER_NEAREST},
			{DEFAULT_UINTEGER, TEXTURE_2D, VK_FORMAT_R32_UINT, 16, 0, 1, 0, VK_FILTER_NEAREST},
			{DEFAULT_CUBESHADOW, TEXTURE_CUBE, VK_FORMAT_D16_UNORM, 16, 0, 6, 0x3D, VK_FILTER_NEAREST},
			{DEFAULT_STORAGECUBE, TEXTURE_CUBE, VK_FORMAT_R8G8B8A8_UNORM, 16, 0, 6, 0x40, VK_FILTER_NEAREST},
			{DEFAULT_VOLUME, TEXTURE_3D, VK_FORMAT_R8G8B8A8_UNORM, 4, 0, 1, 0, VK_FILTER_NEAREST},
			{DEFAULT_STORAGEVOLUME, TEXTURE_3D, VK_FORMAT_R8G8B8A8_UNORM, 4, 0, 1, 0x40, VK_FILTER_NEAREST},
		};
		for (const Default& entry : defaults)
		{
			auto texture = std::make_shared<RenderTexture>(owner);
			texture->Initialize(entry.type, entry.format, entry.width, entry.width, 1, entry.samples, false, entry.faces, entry.flags, entry.filter, 0);
			defaulttextures[entry.kind] = texture;
		}
		// Volumes are 4x4x1: V is made zeroed, then filled.
		auto volume = CreateBuffer(64);
		std::memset(volume->GetData(), 0, 64);
		std::memcpy(volume->GetData(), words(64, 0xFF8000FFu)->GetData(), 64);
		for (const Default& entry : defaults)
		{
			const auto& texture = defaulttextures[entry.kind];
			const bool isdepth = entry.format == VK_FORMAT_D16_UNORM;
			// Cube maps get the same data for each of their six faces. For a multisampled image
			// RecordTextureUploads skips the copy and only moves it to GENERAL.
			for (int32_t face = 0; face < entry.faces; ++face) texture->SetPixels(entry.type == TEXTURE_3D ? volume : isdepth ? depth : magenta, 0, face);
		}
		// Submits and waits, so what is pending has reached the GPU before Initialize goes on.
		FlushUploads();
	}

	// The blocking way to upload: records what is pending into a command buffer of its own,
	// submits it and waits. True when a texture became ready for the first time; false also when
	// nothing was pending.
	bool GPUDevice::FlushUploads()
	{
		if (uploadtextures.empty() && subregionuploads.empty()) return false;
		// The render kind avoids the standing staging buffers of the transfer kind, which this
		// short-lived command buffer would not use.
		auto commands = std::make_shared<GPUCommandBuffer>(commandpool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, GPUCommandBuffer::KIND_RENDER);
		// May run before Begin, since queueing only fills staging buffers and records nothing.
		QueuePendingUploads(*commands);
		commands->Begin();
		const bool becameready = commands->RecordTextureUploads();
		commands->End();
		VkCommandBuffer handle = commands->GetHandle();
		VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
		submit.commandBufferCount = 1;
		submit.pCommandBuffers = &handle;
		CheckVkResult(vkQueueSubmit(graphicsqueue, 1, &submit, VK_NULL_HANDLE));
		// The wait replaces a fence. Reset drops the textures and hands the staging buffers back,
		// and the command buffer is freed on return, so the GPU has to be finished first.
		CheckVkResult(vkQueueWaitIdle(graphicsqueue));
		commands->Reset();
		return becameready;
	}

	// Empties both pending lists into the queue of the given command buffer; its
	// RecordTextureUploads must follow for anything to reach the GPU.
	void GPUDevice::QueuePendingUploads(GPUCommandBuffer& commands)
	{
		for (const auto& texture : uploadtextures)
		{
			for (const auto& [level, entries] : texture->pendingdata)
			{
				// The zero offset and extent select the whole level. The byte count comes from the
				// texture, so the pending data must hold at least that much.
				for (const auto& [layer, data] : entries) commands.QueueTextureUpload(texture, data->GetData(), texture->GetMipDataSize(level), level, layer, iVec3(), iVec3());
			}
			// A texture listed twice finds nothing here the second time, so its data is not staged
			// again.
			texture->pendingdata.clear();
		}
		uploadtextures.clear();
		// A region's rows, taken from the pixmap at its source offset and packed one after another.
		for (const SubRegionUpload& region : subregionuploads)
		{
			const RenderTexture& texture = *region.texture;
			const TextureFormatLayout layout = GetTextureFormatLayout(texture.format);
			// Compressed formats are handled in blocks of 4 x 4 texels, and layout.bytes then
			// counts per block instead of per texel.
			const int32_t block = layout.compressed ? 4 : 1;
			// Rounds up to whole blocks: a width of 10 texels takes (10 + 3) / 4 = 3 compressed
			// columns.
			const int32_t columns = (region.extent.x + block - 1) / block;
			const int32_t rows = (region.extent.y + block - 1) / block;
			const uint64_t rowbytes = uint64_t(columns) * layout.bytes;
			std::vector<uint8_t> packed(rowbytes * rows);
			const uint8_t* source = static_cast<const uint8_t*>(region.pixels->GetData());
			for (int32_t row = 0; row < rows; ++row)
			{
				// The row length counts blocks, or texels when uncompressed. With 4 bytes a texel,
				// a row length of 256 and a source offset of 10, 2, row 1 starts at (3 * 256 + 10)
				// * 4 = 3112.
				const uint64_t from = (uint64_t(region.sourcey / block + row) * region.rowlength + region.sourcex / block) * layout.bytes;
				// Checked for each row before it is copied, so a region that reaches past the end
				// of the pixmap raises.
				Assert(from + rowbytes <= region.pixels->GetSize());
				std::memcpy(packed.data() + row * rowbytes, source + from, rowbytes);
			}
			commands.KeepAlive(region.pixels);
			// The packed rows die with this iteration, which works because QueueTextureUpload
			// copies them before it returns.
			commands.QueueTextureUpload(region.texture, packed.data(), packed.size(), region.level, region.layer, region.offset, region.extent);
		}
		subregionuploads.clear();
	}

	// May run after a start that stopped half way, and again from the destructor. The order is the
	// point: worker threads and the GPU come to rest first, then go textures, command pool and
	// buffers, then the layouts and pools, the allocator, the device, and last the instance with
	// its surface and messenger.
	void GPUDevice::Shutdown()
	{
		// Its threads make pipelines with the device and its cache.
		if (pipelinebuilder) pipelinebuilder->Stop();
		// No Vulkan object may be destroyed while submitted work still uses it.
		if (device != VK_NULL_HANDLE) vkDeviceWaitIdle(device);
		// What the manager made for its passes with this device goes while the device exists.
		if (auto owner = manager.lock(); owner && (!owner->device || owner->device.get() == this)) owner->ReleasePassSources();
		// Textures and the pool hold the device too; their Vulkan objects go while it exists.
		uploadtextures.clear();
		mipmaptextures.clear();
		subregionuploads.clear();
		voxelvolumes.clear();
		resolutiontextures.clear();
		shadowfilltextures.clear();
		for (auto& texture : defaulttextures) texture.reset();
		textureset.reset();
		// Command buffers may still hold the pool object, so the Vulkan pool is destroyed
		// explicitly. Release nulls the handle, and GPUCommandBuffer::Free then skips its own
		// call.
		if (commandpool) commandpool->Release();
		commandpool.reset();
		// Buffers hold the device; release them while the allocator they came from exists.
		for (auto& buffer : buffers) buffer.reset();
		stagingpool.clear();
		if (device != VK_NULL_HANDLE)
		{
			if (descriptorpool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, descriptorpool, nullptr);
			if (pipelinecache != VK_NULL_HANDLE) vkDestroyPipelineCache(device, pipelinecache, nullptr);
			if (pipelinelayout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, pipelinelayout, nullptr);
			if (computepipelinelayout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, computepipelinelayout, nullptr);
			if (globalsetlayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device, globalsetlayout, nullptr);
			if (computesetlayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device, computesetlayout, nullptr);
		}
		// Destroying the pool has freed its sets. The null handle tells a DescriptorSet destroyed
		// later not to free its set again, and globalset needs no call of its own.
		descriptorpool = VK_NULL_HANDLE;
		pipelinecache = VK_NULL_HANDLE;
		globalset = VK_NULL_HANDLE;
		pipelinelayout = computepipelinelayout = VK_NULL_HANDLE;
		globalsetlayout = computesetlayout = VK_NULL_HANDLE;
		// Has to go before the device that its memory came from. A GPUBuffer still held elsewhere
		// finds the pointer null in Release and destroys nothing.
		allocator.reset();
		if (device != VK_NULL_HANDLE) vkDestroyDevice(device, nullptr);
		// Objects that outlive this call test the handle in their own cleanup, so it must not keep
		// its old value.
		device = VK_NULL_HANDLE;
		graphicsqueue = presentqueue = VK_NULL_HANDLE;
		if (instance != VK_NULL_HANDLE)
		{
			// Surface and messenger belong to the instance and have to be destroyed before it.
			if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance, surface, nullptr);
			if (messenger != VK_NULL_HANDLE)
			{
				const auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
				if (destroy != nullptr) destroy(instance, messenger, nullptr);
			}
			vkDestroyInstance(instance, nullptr);
		}
		surface = VK_NULL_HANDLE;
		messenger = VK_NULL_HANDLE;
		instance = VK_NULL_HANDLE;
		physicaldevice = VK_NULL_HANDLE;
		initialized = false;
	}
}
