#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "../../Core/Object.h"
#include "../../Core/WString.h"
#include "../../../Platform/Display.h"

// The Vulkan device layer's own header: only Rendering sources include it, never a header other
// areas include.
namespace Orvex::Render
{
	class GPUBuffer;
	class GPUCommandBuffer;
	class GPUCommandPool;
	class GPUMemoryAllocator;
	class RenderPipelineBuilder;
	class RenderTexture;
	class RenderTextureSet;
	struct SubRegionUpload;
	class RenderingThreadManager;
	struct DeviceCandidate;

	// The single Vulkan device of the process: instance, chosen physical device, logical device and
	// queue, memory, the shared GPU buffers, the global descriptor-set layout, the pipeline layouts,
	// the descriptor pool and the vertex input every graphics pipeline uses. Made and used on the
	// render thread only; the rendering manager holds it.
	class GPUDevice : public Object
	{
	public:
		static constexpr int32_t BUFFERCOUNT = 9;
		static constexpr uint32_t PUSHCONSTANTSIZE = 128;
		// The default textures, one per kind of texture slot, that stand in for missing ones.
		enum DefaultTexture : int32_t
		{
			DEFAULT_2D,
			DEFAULT_2DSTORAGE,
			DEFAULT_2DMS,
			DEFAULT_CUBE,
			DEFAULT_SHADOW,
			DEFAULT_INTEGER,
			DEFAULT_UINTEGER,
			DEFAULT_CUBESHADOW,
			DEFAULT_STORAGECUBE,
			DEFAULT_VOLUME,
			DEFAULT_STORAGEVOLUME,
			DEFAULTTEXTURES
		};

		// State
		bool initialized = false;
		// False on the fallback render path (too few samplers for the texture arrays).
		bool fullpath = true;
		// VK_FORMAT_R16G16B16A16_SFLOAT may be used in vertex buffers.
		bool halffloatvertices = false;
		// Bytes of device-local memory, counted per device-local memory type.
		uint64_t devicelocalmemory = 0;
		WString devicename;
		// Optional device extensions that were enabled.
		bool conservativeraster = false;
		bool nonseamlesscubemap = false;

		// Instance level
		VkInstance instance = VK_NULL_HANDLE;
		VkSurfaceKHR surface = VK_NULL_HANDLE;
		VkPhysicalDevice physicaldevice = VK_NULL_HANDLE;
		PFN_vkCmdBeginRenderingKHR vkCmdBeginRenderingKHR = nullptr;
		PFN_vkCmdEndRenderingKHR vkCmdEndRenderingKHR = nullptr;
		PFN_vkCmdPipelineBarrier2KHR vkCmdPipelineBarrier2KHR = nullptr;

		// Device level
		VkDevice device = VK_NULL_HANDLE;
		uint32_t graphicsfamily = 0;
		// The graphics family's queue; a second entry names the compute family when there is one.
		std::vector<VkDeviceQueueCreateInfo> queueinfos;
		VkQueue graphicsqueue = VK_NULL_HANDLE;
		VkQueue presentqueue = VK_NULL_HANDLE;
		std::unique_ptr<GPUMemoryAllocator> allocator;

		// The core features the device was made with.
		VkPhysicalDeviceFeatures enabledfeatures{};
		// The graphics family's pool; render contexts allocate their command buffers from it.
		std::shared_ptr<GPUCommandPool> commandpool;
		std::array<std::shared_ptr<RenderTexture>, DEFAULTTEXTURES> defaulttextures;
		// Textures whose data waits for upload, textures whose mip chains wait to be built, and
		// pixmap regions waiting to be copied into textures.
		std::set<std::shared_ptr<RenderTexture>> uploadtextures;
		std::set<std::shared_ptr<RenderTexture>> mipmaptextures;
		std::vector<SubRegionUpload> subregionuploads;
		// Textures shared by size, filled by their makers and kept as long as the device: voxel
		// volumes (format 37, r cubed) and format-9 textures by resolution r, zero-filled
		// format-97 textures by shadow-map size.
		std::map<int32_t, std::shared_ptr<RenderTexture>> voxelvolumes;
		std::map<int32_t, std::shared_ptr<RenderTexture>> resolutiontextures;
		std::map<std::pair<int32_t, int32_t>, std::shared_ptr<RenderTexture>> shadowfilltextures;

		// Properties (the fallback path writes 1 into maxDrawIndirectCount).
		VkPhysicalDeviceLimits limits{};
		VkPhysicalDeviceMultiviewProperties multiviewproperties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MULTIVIEW_PROPERTIES};

		// Formats
		VkFormat depthformat = VK_FORMAT_UNDEFINED;
		// Only imageFormat and imageColorSpace are filled; each swap chain completes a copy.
		VkSwapchainCreateInfoKHR swapchaintemplate{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
		VkFormat floatsurfaceformat = VK_FORMAT_UNDEFINED;
		std::vector<VkPresentModeKHR> presentmodes;
		// Formats whose sampled images in optimal tiling may be filtered with VK_FILTER_CUBIC_EXT.
		std::map<VkFormat, bool> cubicformats;

		// The shared GPU buffers, index 0 to 8.
		std::array<std::shared_ptr<GPUBuffer>, BUFFERCOUNT> buffers;
		// Running space requirements (bytes) of the shared vertex, index and primitive data that
		// render meshes raise; the buffers grow to them.
		uint64_t vertexspace = 0;
		uint64_t indexspace = 0;
		uint64_t primitivespace = 0;
		// Host-visible staging buffers handed back by command buffers when they are reset.
		std::vector<std::shared_ptr<GPUBuffer>> stagingpool;

		// Descriptors and pipeline layouts. The global set layout also serves as the layout of
		// material descriptor sets on the fallback path.
		VkDescriptorSetLayout globalsetlayout = VK_NULL_HANDLE;
		VkDescriptorSetLayout computesetlayout = VK_NULL_HANDLE;
		VkPipelineLayout pipelinelayout = VK_NULL_HANDLE;
		VkPipelineLayout computepipelinelayout = VK_NULL_HANDLE;
		VkDescriptorPool descriptorpool = VK_NULL_HANDLE;
		// Every pipeline of the device is made through it, from any thread (Vulkan guards a cache
		// used by several at once); stages shared between pipelines are compiled once.
		VkPipelineCache pipelinecache = VK_NULL_HANDLE;
		// Makes queued pipelines ahead of their first draw; stopped first by Shutdown.
		std::shared_ptr<RenderPipelineBuilder> pipelinebuilder;
		// Null until the render context allocates it on the full path.
		VkDescriptorSet globalset = VK_NULL_HANDLE;
		// What the global set refers to; replaced (after a device wait) each time it is written.
		std::shared_ptr<RenderTextureSet> textureset;
		// Set by whoever recorded a frame's extra command buffer: the next submission carries it.
		bool extrawork = false;
		// The bindings of both set layouts, in the order they were given to Vulkan.
		std::vector<VkDescriptorSetLayoutBinding> setlayoutbindings;

		// Vertex input of every graphics pipeline: one 44-byte vertex, six attributes (the colour in
		// the four bytes after the position).
		VkVertexInputBindingDescription vertexbinding{};
		std::array<VkVertexInputAttributeDescription, 6> vertexattributes{};
		VkPipelineVertexInputStateCreateInfo vertexinputstate{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
		// The same and, on binding 1 per instance, the drawn instance's 64-byte record as four words
		// at locations 6 to 9 (the render context's instance stream): the input of pipelines whose
		// vertex stage reads a location from 6 up, which the scene vertex stages do to fetch their
		// instance's record once per instance.
		static constexpr uint32_t INSTANCESTREAMLOCATION = 6;
		static constexpr uint32_t INSTANCESTREAMSTRIDE = 64;
		std::array<VkVertexInputBindingDescription, 2> instancedbindings{};
		std::array<VkVertexInputAttributeDescription, 10> instancedattributes{};
		VkPipelineVertexInputStateCreateInfo instancedinputstate{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};

		// Validation-layer errors reported on this device's instance. Any is a fault of ours.
		std::atomic<int32_t> validationerrors{0};

		// Called with what each physical device reports, before the walk uses it: tests hide
		// extensions, lower limits or take away presentation here.
		std::function<void(DeviceCandidate&)> candidatefilter;

		explicit GPUDevice(std::shared_ptr<RenderingThreadManager> manager);
		~GPUDevice() override;

		// Reports a device failure to the main thread (event 39 with the message) and stops the
		// render thread. Returns false.
		virtual bool ReportError(const WString& message);
		// Retired: always raises "Assert failed.".
		virtual void UploadBuffer();
		virtual VkResult WaitIdle();

		// Makes everything above, with the first window's surface. False after a failure reported
		// through ReportError; raises on the unmet requirements. Later calls return true.
		bool Initialize(Platform::WindowHandle window, bool preferdiscrete);
		// A surface for a window of the engine's display backend; null when it cannot be made.
		VkSurfaceKHR CreateSurface(Platform::WindowHandle window);
		// Raises "Vulkan error :" and the value for anything but VK_SUCCESS.
		static void CheckVkResult(VkResult result);
		// The first memory type allowed by typebits with all the flags; throws std::runtime_error
		// when there is none.
		uint32_t FindMemoryType(uint32_t typebits, VkMemoryPropertyFlags flags) const;
		// The heap size of every device-local memory type, summed (a heap counted once per type).
		static uint64_t GetDeviceLocalMemory(VkPhysicalDevice physicaldevice);
		// The descriptor count of a binding of the global set layout; 0 when it has none.
		uint32_t GetBindingCount(uint32_t binding) const;

		// Uploads every texture's pending data and region now, on a command buffer of its own,
		// and waits for it: start-up uses it for the default textures; frames upload through
		// their transfer buffer instead. True when a texture became ready: a descriptor set
		// written before still shows its kind's default in its place until written again.
		bool FlushUploads();
		// Stages every texture's pending data and region on the command buffer and empties both
		// lists; the buffer's RecordTextureUploads records them. Frames use it for their transfer
		// buffer.
		void QueuePendingUploads(GPUCommandBuffer& commands);

		// Destroys every Vulkan object after waiting for the device, breaking the buffers' hold on
		// it; the device is unusable afterwards. Run where no other thread uses it: the rendering
		// manager calls it after its thread has ended.
		void Shutdown();

	private:
		std::weak_ptr<RenderingThreadManager> manager;
		VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;

		VkResult CreateInstance();
		// The candidate walk; false after ReportError.
		bool CreateLogicalDevice(bool preferdiscrete);
		bool CreateOnCandidate(const DeviceCandidate& candidate);
		void CheckRequirements();
		void ApplyFallbackPath(const VkPhysicalDeviceFeatures& features);
		void ChooseFormats(const std::vector<VkSurfaceFormatKHR>& surfaceformats);
		void CreateBuffers();
		void CreateLayouts();
		void CreateDescriptorPool();
		void CreateDefaultTextures();
	};
}
