// Instanced cubes (104, 1,000 and 9,954) at 1280x720 on the render device (lavapipe here),
// headless. Through the engine: a render world of as many nodes sharing one unlit cube mesh, one
// camera, the visibility list culling would hand over (one batch, one indirect draw), the frame
// submitted, presented and waited for; once with the frame's recording reused (nothing changed)
// and once recorded again. Against it a small program of our own on raw Vulkan: the same cubes,
// camera matrix, size and depth test, one indirect draw of every instance recorded once,
// submitted and waited for.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include <Orvex.h>
#include "Classes/Assets/Material.h"
#include "Classes/Assets/ShaderFamily.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Rendering/Culling/CameraVisibilityList.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Culling/SurfaceBatch.h"
#include "Classes/Rendering/Culling/VisibilityList.h"
#include "Classes/Rendering/Render/GPUGeometry.h"
#include "Classes/Rendering/Render/RenderCamera.h"
#include "Classes/Rendering/Render/RenderMaterial.h"
#include "Classes/Rendering/Render/RenderMesh.h"
#include "Classes/Rendering/Render/RenderWorld.h"
#include "Classes/Rendering/Vulkan/GPUBuffer.h"
#include "Classes/Rendering/Vulkan/GPUCommandBuffer.h"
#include "Classes/Rendering/Vulkan/GPUDevice.h"
#include "Classes/Rendering/Vulkan/GPUMemoryAllocator.h"
#include "Classes/Rendering/Vulkan/RenderContext.h"
#include "Classes/Rendering/Vulkan/RenderTexture.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Platform/HeadlessDisplay.h"
#include "TestPaths.h"

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	constexpr int32_t InstancedCubeWidth = 1280;
	constexpr int32_t InstancedCubeHeight = 720;

	// A grid of about count cubes (columns to rows as 8 to 5: 40 x 25 for 1,000) facing the camera
	// at the origin, 1.5 apart and far enough away that every one is inside its view, at any count
	// as much of the frame covered.
	std::vector<Vec3> InstancedCubePositions(int32_t count)
	{
		const int32_t columns = std::max(1, int32_t(std::lround(std::sqrt(double(count) * 1.6))));
		const int32_t rows = std::max(1, count / columns);
		const float depth = 30.0f * float(columns) / 40.0f;
		std::vector<Vec3> positions;
		for (int32_t row = 0; row < rows; ++row)
		{
			for (int32_t column = 0; column < columns; ++column)
				positions.emplace_back((float(column) - float(columns - 1) * 0.5f) * 1.5f, (float(row) - float(rows - 1) * 0.5f) * 1.5f, depth);
		}
		return positions;
	}

	// The engine's unit cube: six faces of four corners, each two triangles wound clockwise as
	// seen from outside.
	void InstancedCubeGeometry(std::vector<GPUVertex>& vertices, std::vector<uint32_t>& indices)
	{
		const float faces[6][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
			{{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
		for (const auto& face : faces)
		{
			const uint32_t base = uint32_t(vertices.size());
			for (int corner = 0; corner < 4; ++corner)
			{
				const float s = corner == 1 || corner == 2 ? 0.5f : -0.5f;
				const float t = corner >= 2 ? 0.5f : -0.5f;
				GPUVertex vertex;
				for (int axis = 0; axis < 3; ++axis) vertex.position[axis] = face[0][axis] * 0.5f + face[1][axis] * s + face[2][axis] * t;
				vertex.texcoords[0] = s + 0.5f;
				vertex.texcoords[1] = t + 0.5f;
				vertex.tangentframe[3] = 127;
				vertices.push_back(vertex);
			}
			for (uint32_t index : {0u, 2u, 1u, 0u, 3u, 2u}) indices.push_back(base + index);
		}
	}

	// Pixels of the cube's colour in a frame of 4-byte pixels (either byte order), and, when
	// ORVEX_BENCH_SHOTS names a folder, the frame written there as a PPM to look at.
	int64_t InstancedCubePixels(const std::vector<uint8_t>& pixels, bool bgra, const char* name)
	{
		int64_t count = 0;
		for (size_t i = 0; i + 3 < pixels.size(); i += 4)
		{
			const int r = pixels[i + (bgra ? 2 : 0)];
			const int g = pixels[i + 1];
			const int b = pixels[i + (bgra ? 0 : 2)];
			if (r > 240 && g > 110 && g < 145 && b > 50 && b < 80) ++count;
		}
		if (const char* folder = std::getenv("ORVEX_BENCH_SHOTS"))
		{
			std::ofstream file(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
			file << "P6\n" << InstancedCubeWidth << " " << InstancedCubeHeight << "\n255\n";
			for (size_t i = 0; i + 3 < pixels.size(); i += 4)
			{
				const char rgb[3] = {char(pixels[i + (bgra ? 2 : 0)]), char(pixels[i + 1]), char(pixels[i + (bgra ? 0 : 2)])};
				file.write(rgb, 3);
			}
		}
		return count;
	}

	// What a world posts for the scene, on the engine's render and culling managers run on this
	// thread, with the visibility list culling would hand over.
	struct InstancedCubeEngine
	{
		std::shared_ptr<RenderingThreadManager> manager;
		std::shared_ptr<Culling::CullingThreadManager> culling;
		std::shared_ptr<Orvex::Window> window;
		std::shared_ptr<RenderContext> context;
		std::shared_ptr<RenderWorld> world;
		std::shared_ptr<RenderCamera> camera;
		std::shared_ptr<Material> material;
		std::shared_ptr<RenderMesh> cube;
		std::vector<std::shared_ptr<RenderNode>> nodes;
		std::shared_ptr<Culling::VisibilityList> visibility;
		bool ready = false;
		// Pixels of the cube's colour in the last frame made by Fill.
		int64_t drawn = 0;

		InstancedCubeEngine()
		{
			GetGameEngine()->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			Core::GameEngine* engine = GetGameEngine();
			manager = engine->renderingmanager;
			culling = engine->cullingmanager;
			manager->singlethreaded = true;
			culling->singlethreaded = true;
			window = CreateWindow(u"Cubes", 0, 0, InstancedCubeWidth, InstancedCubeHeight, std::shared_ptr<Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
			context = std::make_shared<RenderContext>(manager);
			context->InitializeSurface(window, 0, InstancedCubeWidth, InstancedCubeHeight, false);
			if (!context->ready || !manager->device) return;
			world = std::make_shared<RenderWorld>();

			camera = std::make_shared<RenderCamera>();
			camera->Initialize(world, nullptr);
			camera->clearColor = Vec4(0.2f, 0.3f, 0.4f, 1.0f);
			Place(*camera, Vec3(0.0f));
			culling->Submit();

			material = CreateMaterial();
			material->SetColor(1.0f, 0.5f, 0.25f, 1.0f);
			material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.json"));
			manager->Submit();
			cube = std::make_shared<RenderMesh>(manager);
			cube->Initialize();
			cube->SetMaterial(material->GetRenderMaterial());
			std::vector<GPUVertex> vertices;
			std::vector<uint32_t> indices;
			InstancedCubeGeometry(vertices, indices);
			cube->SubmitGeometry(vertices, indices, Vec3(-0.5f), Vec3(0.5f), {});
			manager->FlushMeshUploads();
			culling->Submit();
			camera->UpdateProjection(context);
			ready = true;
		}

		// The world's nodes made anew, count of them, and the frames recorded again for them.
		void Fill(int32_t count)
		{
			if (int32_t(nodes.size()) == count) return;
			nodes.clear();
			visibility = std::make_shared<Culling::VisibilityList>();
			auto list = std::make_shared<Culling::CameraVisibilityList>();
			visibility->cameraLists[camera] = list;
			auto batch = std::make_shared<Culling::SurfaceBatch>();
			batch->mesh = cube;
			batch->surface = cube->cullingsurface;
			for (const Vec3& position : InstancedCubePositions(count))
			{
				auto node = std::make_shared<RenderNode>();
				node->SetWorld(world);
				node->AllocateInstance();
				Place(*node, position);
				node->Interpolate(1.0f);
				batch->instanceIds.push_back(uint16_t(node->instanceIndex));
				nodes.push_back(node);
			}
			batch->instanceCount = int32_t(batch->instanceIds.size());
			list->surfaceMaps[0][cube] = batch;

			// The list built into draws and uploaded with the node and world records, as the
			// render cycle does with a new list.
			camera->UpdateProjection(context);
			list->Build(camera, visibility);
			while (visibility->drawData.size() % 4 != 0) visibility->drawData.push_back(0);
			auto& entries = manager->device->buffers[RenderingThreadManager::VISIBLEENTRYBUFFER];
			const uint64_t bytes = visibility->drawData.size() * 2;
			if (entries->GetSize() < bytes) entries->Grow(bytes);
			entries->SetData(visibility->drawData.data(), 0, bytes);
			manager->UpdatePendingMaterials();
			world->FlushDirtyNodes();
			uint8_t record[RenderWorld::RECORDBYTES];
			world->GetWorldRecord(record);
			manager->device->buffers[RenderingThreadManager::INSTANCEBUFFER]->SetData(record, 0, sizeof(record));
			context->visibility = visibility;
			context->InvalidateFrames();
			// Both frames in flight recorded once, with the uploads in place.
			for (int32_t frame = 0; frame < 4; ++frame) Frame();
			const VkFormat format = manager->device->swapchaintemplate.imageFormat;
			const bool bgra = format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
			drawn = InstancedCubePixels(ReadFrame(uint32_t((context->frameindex + 1) % RenderContext::FRAMES)), bgra, ("engine" + std::to_string(count)).c_str());
		}

		std::vector<uint8_t> ReadFrame(uint32_t frame)
		{
			const auto& texture = context->imagebuffers[frame]->colortextures[0];
			const uint64_t size = texture->GetMipDataSize(0);
			auto target = std::make_shared<GPUBuffer>(manager->device, false);
			target->Initialize(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, GPUMemoryAllocator::CPU_ONLY);
			auto commands = std::make_shared<GPUCommandBuffer>(manager->device->commandpool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, GPUCommandBuffer::KIND_RENDER);
			commands->Begin();
			const VkImageLayout before = texture->GetLayout(0, 0);
			commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, 1);
			VkBufferImageCopy region{};
			region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
			region.imageExtent = {uint32_t(texture->size.x), uint32_t(texture->size.y), 1};
			vkCmdCopyImageToBuffer(commands->GetHandle(), texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target->buffer, 1, &region);
			commands->TransitionLayout(texture, before, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, 1);
			commands->End();
			VkCommandBuffer handle = commands->GetHandle();
			VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
			submit.commandBufferCount = 1;
			submit.pCommandBuffers = &handle;
			vkQueueSubmit(manager->device->graphicsqueue, 1, &submit, VK_NULL_HANDLE);
			vkQueueWaitIdle(manager->device->graphicsqueue);
			void* mapped = nullptr;
			std::vector<uint8_t> bytes(size);
			if (manager->device->allocator->Map(target->allocation, &mapped) == VK_SUCCESS) std::memcpy(bytes.data(), mapped, size);
			return bytes;
		}

		static void Place(RenderNode& node, const Vec3& position)
		{
			node.SetMatrix(Mat4(position, Quat(), Vec3(1.0f, 1.0f, 1.0f)), position, Quat(), Vec3(1.0f, 1.0f, 1.0f), Vec4(1.0f, 1.0f, 1.0f, 1.0f), Vec3(), Vec3());
		}

		void Frame()
		{
			context->SubmitFrame(false);
			context->Present();
			manager->device->WaitIdle();
		}
	};

	InstancedCubeEngine& Engine()
	{
		// Left to the end of the process: the engine's managers outlive every static here.
		static InstancedCubeEngine* engine = new InstancedCubeEngine();
		return *engine;
	}

	std::vector<uint32_t> InstancedCubeSpirv(const std::string& name)
	{
		std::ifstream file(OrvexTest::TestPath("ORVEX_BENCH_SHADER_DIR") + "/" + name, std::ios::binary);
		const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		std::vector<uint32_t> words(bytes.size() / 4);
		std::memcpy(words.data(), bytes.data(), words.size() * 4);
		return words;
	}

	// The same cubes on raw Vulkan: a device of its own, a colour and a depth image of the frame's
	// size, the cube's positions and the instances' offsets as two vertex streams, one indexed
	// indirect draw; the command buffer is recorded once and submitted every frame.
	struct InstancedCubeRaw
	{
		VkInstance instance = VK_NULL_HANDLE;
		VkPhysicalDevice gpu = VK_NULL_HANDLE;
		VkDevice device = VK_NULL_HANDLE;
		VkQueue queue = VK_NULL_HANDLE;
		VkCommandPool pool = VK_NULL_HANDLE;
		VkCommandBuffer commands = VK_NULL_HANDLE;
		VkFence fence = VK_NULL_HANDLE;
		std::array<VkImage, 2> images{};
		std::array<VkImageView, 2> views{};
		std::array<VkBuffer, 4> buffers{}; // positions, indices, offsets, draw record
		std::vector<VkDeviceMemory> memories;
		VkPipelineLayout layout = VK_NULL_HANDLE;
		VkPipeline pipeline = VK_NULL_HANDLE;
		bool ready = false;

		int32_t instances = 0;

		InstancedCubeRaw(const Mat4& viewprojection, int32_t cubes)
		{
			VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
			application.apiVersion = VK_API_VERSION_1_3;
			VkInstanceCreateInfo instanceinfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
			instanceinfo.pApplicationInfo = &application;
			if (vkCreateInstance(&instanceinfo, nullptr, &instance) != VK_SUCCESS) return;
			uint32_t count = 1;
			if (vkEnumeratePhysicalDevices(instance, &count, &gpu) < 0 || count == 0) return;
			uint32_t families = 0;
			vkGetPhysicalDeviceQueueFamilyProperties(gpu, &families, nullptr);
			std::vector<VkQueueFamilyProperties> properties(families);
			vkGetPhysicalDeviceQueueFamilyProperties(gpu, &families, properties.data());
			uint32_t family = 0;
			while (family < families && (properties[family].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0) ++family;
			if (family == families) return;
			const float priority = 1.0f;
			VkDeviceQueueCreateInfo queueinfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
			queueinfo.queueFamilyIndex = family;
			queueinfo.queueCount = 1;
			queueinfo.pQueuePriorities = &priority;
			VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
			features13.dynamicRendering = VK_TRUE;
			VkDeviceCreateInfo deviceinfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
			deviceinfo.pNext = &features13;
			deviceinfo.queueCreateInfoCount = 1;
			deviceinfo.pQueueCreateInfos = &queueinfo;
			if (vkCreateDevice(gpu, &deviceinfo, nullptr, &device) != VK_SUCCESS) return;
			vkGetDeviceQueue(device, family, 0, &queue);

			// Geometry: the engine cube's corners and indices, the grid's offsets, one draw record.
			std::vector<GPUVertex> vertices;
			std::vector<uint32_t> indices;
			InstancedCubeGeometry(vertices, indices);
			std::vector<float> corners;
			for (const GPUVertex& vertex : vertices) corners.insert(corners.end(), {vertex.position[0], vertex.position[1], vertex.position[2]});
			std::vector<float> offsets;
			for (const Vec3& position : InstancedCubePositions(cubes)) offsets.insert(offsets.end(), {position.x, position.y, position.z});
			instances = int32_t(offsets.size() / 3);
			const VkDrawIndexedIndirectCommand draw{uint32_t(indices.size()), uint32_t(instances), 0, 0, 0};
			const std::array<std::pair<const void*, size_t>, 4> contents = {std::pair<const void*, size_t>{corners.data(), corners.size() * 4},
				{indices.data(), indices.size() * 4}, {offsets.data(), offsets.size() * 4}, {&draw, sizeof(draw)}};
			const std::array<VkBufferUsageFlags, 4> usages = {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
				VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT};
			for (size_t i = 0; i < buffers.size(); ++i)
			{
				VkBufferCreateInfo bufferinfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
				bufferinfo.size = contents[i].second;
				bufferinfo.usage = usages[i];
				if (vkCreateBuffer(device, &bufferinfo, nullptr, &buffers[i]) != VK_SUCCESS) return;
				VkMemoryRequirements requirements{};
				vkGetBufferMemoryRequirements(device, buffers[i], &requirements);
				VkDeviceMemory memory = Allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
				if (memory == VK_NULL_HANDLE) return;
				vkBindBufferMemory(device, buffers[i], memory, 0);
				void* mapped = nullptr;
				vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
				std::memcpy(mapped, contents[i].first, contents[i].second);
				vkUnmapMemory(device, memory);
			}

			// The frame: an 8-bit colour image and a depth image.
			const std::array<VkFormat, 2> formats = {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_D32_SFLOAT};
			for (size_t i = 0; i < images.size(); ++i)
			{
				VkImageCreateInfo imageinfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
				imageinfo.imageType = VK_IMAGE_TYPE_2D;
				imageinfo.format = formats[i];
				imageinfo.extent = {uint32_t(InstancedCubeWidth), uint32_t(InstancedCubeHeight), 1};
				imageinfo.mipLevels = 1;
				imageinfo.arrayLayers = 1;
				imageinfo.samples = VK_SAMPLE_COUNT_1_BIT;
				imageinfo.usage = i == 0 ? VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT : VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
				if (vkCreateImage(device, &imageinfo, nullptr, &images[i]) != VK_SUCCESS) return;
				VkMemoryRequirements requirements{};
				vkGetImageMemoryRequirements(device, images[i], &requirements);
				VkDeviceMemory memory = Allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
				if (memory == VK_NULL_HANDLE) return;
				vkBindImageMemory(device, images[i], memory, 0);
				VkImageViewCreateInfo viewinfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
				viewinfo.image = images[i];
				viewinfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
				viewinfo.format = formats[i];
				viewinfo.subresourceRange = {VkImageAspectFlags(i == 0 ? VK_IMAGE_ASPECT_COLOR_BIT : VK_IMAGE_ASPECT_DEPTH_BIT), 0, 1, 0, 1};
				if (vkCreateImageView(device, &viewinfo, nullptr, &views[i]) != VK_SUCCESS) return;
			}

			if (!MakePipeline(formats)) return;

			VkCommandPoolCreateInfo poolinfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
			poolinfo.queueFamilyIndex = family;
			if (vkCreateCommandPool(device, &poolinfo, nullptr, &pool) != VK_SUCCESS) return;
			VkCommandBufferAllocateInfo allocation{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
			allocation.commandPool = pool;
			allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
			allocation.commandBufferCount = 1;
			if (vkAllocateCommandBuffers(device, &allocation, &commands) != VK_SUCCESS) return;
			VkFenceCreateInfo fenceinfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
			if (vkCreateFence(device, &fenceinfo, nullptr, &fence) != VK_SUCCESS) return;
			Record(viewprojection);
			ready = true;
		}

		~InstancedCubeRaw()
		{
			if (device == VK_NULL_HANDLE)
			{
				if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
				return;
			}
			vkDeviceWaitIdle(device);
			if (fence != VK_NULL_HANDLE) vkDestroyFence(device, fence, nullptr);
			if (pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, pool, nullptr);
			if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, pipeline, nullptr);
			if (layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, layout, nullptr);
			for (VkImageView view : views)
			{
				if (view != VK_NULL_HANDLE) vkDestroyImageView(device, view, nullptr);
			}
			for (VkImage image : images)
			{
				if (image != VK_NULL_HANDLE) vkDestroyImage(device, image, nullptr);
			}
			for (VkBuffer buffer : buffers)
			{
				if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, buffer, nullptr);
			}
			for (VkDeviceMemory memory : memories) vkFreeMemory(device, memory, nullptr);
			vkDestroyDevice(device, nullptr);
			vkDestroyInstance(instance, nullptr);
		}

		VkDeviceMemory Allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted)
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
				if (vkAllocateMemory(device, &allocation, nullptr, &memory) != VK_SUCCESS) return VK_NULL_HANDLE;
				memories.push_back(memory);
				return memory;
			}
			return VK_NULL_HANDLE;
		}

		VkShaderModule Module(const std::string& name)
		{
			const std::vector<uint32_t> code = InstancedCubeSpirv(name);
			if (code.empty()) return VK_NULL_HANDLE;
			VkShaderModuleCreateInfo moduleinfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
			moduleinfo.codeSize = code.size() * 4;
			moduleinfo.pCode = code.data();
			VkShaderModule module = VK_NULL_HANDLE;
			return vkCreateShaderModule(device, &moduleinfo, nullptr, &module) == VK_SUCCESS ? module : VK_NULL_HANDLE;
		}

		bool MakePipeline(const std::array<VkFormat, 2>& formats)
		{
			const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT, 0, 64};
			VkPipelineLayoutCreateInfo layoutinfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
			layoutinfo.pushConstantRangeCount = 1;
			layoutinfo.pPushConstantRanges = &range;
			if (vkCreatePipelineLayout(device, &layoutinfo, nullptr, &layout) != VK_SUCCESS) return false;
			const VkShaderModule vertex = Module("InstancedCube.vert.spv");
			const VkShaderModule fragment = Module("InstancedCube.frag.spv");
			if (vertex == VK_NULL_HANDLE || fragment == VK_NULL_HANDLE) return false;
			std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
			stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT, vertex, "main", nullptr};
			stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT, fragment, "main", nullptr};
			const std::array<VkVertexInputBindingDescription, 2> bindings = {
				VkVertexInputBindingDescription{0, 12, VK_VERTEX_INPUT_RATE_VERTEX}, VkVertexInputBindingDescription{1, 12, VK_VERTEX_INPUT_RATE_INSTANCE}};
			const std::array<VkVertexInputAttributeDescription, 2> attributes = {
				VkVertexInputAttributeDescription{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, VkVertexInputAttributeDescription{1, 1, VK_FORMAT_R32G32B32_SFLOAT, 0}};
			VkPipelineVertexInputStateCreateInfo input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
			input.vertexBindingDescriptionCount = uint32_t(bindings.size());
			input.pVertexBindingDescriptions = bindings.data();
			input.vertexAttributeDescriptionCount = uint32_t(attributes.size());
			input.pVertexAttributeDescriptions = attributes.data();
			VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
			assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
			const VkViewport viewport{0.0f, 0.0f, float(InstancedCubeWidth), float(InstancedCubeHeight), 0.0f, 1.0f};
			const VkRect2D scissor{{0, 0}, {uint32_t(InstancedCubeWidth), uint32_t(InstancedCubeHeight)}};
			VkPipelineViewportStateCreateInfo viewportstate{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
			viewportstate.viewportCount = 1;
			viewportstate.pViewports = &viewport;
			viewportstate.scissorCount = 1;
			viewportstate.pScissors = &scissor;
			VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
			raster.polygonMode = VK_POLYGON_MODE_FILL;
			raster.cullMode = VK_CULL_MODE_BACK_BIT;
			raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
			raster.lineWidth = 1.0f;
			VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
			multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
			VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
			depth.depthTestEnable = VK_TRUE;
			depth.depthWriteEnable = VK_TRUE;
			depth.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
			VkPipelineColorBlendAttachmentState blend{};
			blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
			VkPipelineColorBlendStateCreateInfo blending{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
			blending.attachmentCount = 1;
			blending.pAttachments = &blend;
			VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
			rendering.colorAttachmentCount = 1;
			rendering.pColorAttachmentFormats = &formats[0];
			rendering.depthAttachmentFormat = formats[1];
			VkGraphicsPipelineCreateInfo pipelineinfo{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
			pipelineinfo.pNext = &rendering;
			pipelineinfo.stageCount = uint32_t(stages.size());
			pipelineinfo.pStages = stages.data();
			pipelineinfo.pVertexInputState = &input;
			pipelineinfo.pInputAssemblyState = &assembly;
			pipelineinfo.pViewportState = &viewportstate;
			pipelineinfo.pRasterizationState = &raster;
			pipelineinfo.pMultisampleState = &multisample;
			pipelineinfo.pDepthStencilState = &depth;
			pipelineinfo.pColorBlendState = &blending;
			pipelineinfo.layout = layout;
			const bool made = vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &pipelineinfo, nullptr, &pipeline) == VK_SUCCESS;
			vkDestroyShaderModule(device, vertex, nullptr);
			vkDestroyShaderModule(device, fragment, nullptr);
			return made;
		}

		void Record(const Mat4& viewprojection)
		{
			VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
			vkBeginCommandBuffer(commands, &begin);
			// Both images are cleared every frame: what they held before does not matter.
			std::array<VkImageMemoryBarrier, 2> barriers{};
			barriers[0] = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, 0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
				VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, images[0], {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
			barriers[1] = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, 0, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
				VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, images[1], {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1}};
			vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
				VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, 0, 0, nullptr, 0, nullptr,
				uint32_t(barriers.size()), barriers.data());
			VkRenderingAttachmentInfo colour{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
			colour.imageView = views[0];
			colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
			colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
			colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
			colour.clearValue.color = {{0.2f, 0.3f, 0.4f, 1.0f}};
			VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
			depth.imageView = views[1];
			depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
			depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
			depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
			depth.clearValue.depthStencil = {1.0f, 0};
			VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
			rendering.renderArea = {{0, 0}, {uint32_t(InstancedCubeWidth), uint32_t(InstancedCubeHeight)}};
			rendering.layerCount = 1;
			rendering.colorAttachmentCount = 1;
			rendering.pColorAttachments = &colour;
			rendering.pDepthAttachment = &depth;
			vkCmdBeginRendering(commands, &rendering);
			vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
			const std::array<VkBuffer, 2> streams = {buffers[0], buffers[2]};
			const std::array<VkDeviceSize, 2> offsets = {0, 0};
			vkCmdBindVertexBuffers(commands, 0, 2, streams.data(), offsets.data());
			vkCmdBindIndexBuffer(commands, buffers[1], 0, VK_INDEX_TYPE_UINT32);
			// The engine's rows i, j, k, t are the columns of the shader's matrix.
			const std::array<Vec4, 4> rows = {viewprojection.i, viewprojection.j, viewprojection.k, viewprojection.t};
			std::array<float, 16> matrix{};
			for (size_t row = 0; row < 4; ++row)
			{
				matrix[row * 4] = rows[row].x;
				matrix[row * 4 + 1] = rows[row].y;
				matrix[row * 4 + 2] = rows[row].z;
				matrix[row * 4 + 3] = rows[row].w;
			}
			vkCmdPushConstants(commands, layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(matrix), matrix.data());
			vkCmdDrawIndexedIndirect(commands, buffers[3], 0, 1, sizeof(VkDrawIndexedIndirectCommand));
			vkCmdEndRendering(commands);
			vkEndCommandBuffer(commands);
		}

		// The colour image after a frame, through a host-visible buffer.
		std::vector<uint8_t> ReadFrame()
		{
			const VkDeviceSize size = VkDeviceSize(InstancedCubeWidth) * InstancedCubeHeight * 4;
			std::vector<uint8_t> bytes(size);
			VkBuffer target = VK_NULL_HANDLE;
			VkBufferCreateInfo bufferinfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
			bufferinfo.size = size;
			bufferinfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
			if (vkCreateBuffer(device, &bufferinfo, nullptr, &target) != VK_SUCCESS) return bytes;
			VkMemoryRequirements requirements{};
			vkGetBufferMemoryRequirements(device, target, &requirements);
			VkDeviceMemory memory = Allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
			vkBindBufferMemory(device, target, memory, 0);
			VkCommandBuffer copy = VK_NULL_HANDLE;
			VkCommandBufferAllocateInfo allocation{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
			allocation.commandPool = pool;
			allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
			allocation.commandBufferCount = 1;
			vkAllocateCommandBuffers(device, &allocation, &copy);
			VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
			vkBeginCommandBuffer(copy, &begin);
			const VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
				VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, images[0], {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
			vkCmdPipelineBarrier(copy, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
			VkBufferImageCopy region{};
			region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
			region.imageExtent = {uint32_t(InstancedCubeWidth), uint32_t(InstancedCubeHeight), 1};
			vkCmdCopyImageToBuffer(copy, images[0], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target, 1, &region);
			vkEndCommandBuffer(copy);
			VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
			submit.commandBufferCount = 1;
			submit.pCommandBuffers = &copy;
			vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
			vkQueueWaitIdle(queue);
			void* mapped = nullptr;
			if (vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS)
			{
				std::memcpy(bytes.data(), mapped, size);
				vkUnmapMemory(device, memory);
			}
			vkFreeCommandBuffers(device, pool, 1, &copy);
			vkDestroyBuffer(device, target, nullptr);
			return bytes;
		}

		void Frame()
		{
			VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
			submit.commandBufferCount = 1;
			submit.pCommandBuffers = &commands;
			vkQueueSubmit(queue, 1, &submit, fence);
			vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
			vkResetFences(device, 1, &fence);
		}
	};

	// Arguments: the number of cubes, and the camera's depth pre-pass (its default, on) or off.
	void EngineFrame(benchmark::State& state)
	{
		InstancedCubeEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		engine.Fill(int32_t(state.range(0)));
		engine.camera->SetDepthPrepass(state.range(1) != 0);
		engine.context->InvalidateFrames();
		for (uint32_t frame = 0; frame < RenderContext::FRAMES; ++frame) engine.Frame();
		for (auto _ : state) engine.Frame();
		state.SetItemsProcessed(state.iterations() * int64_t(engine.nodes.size()));
		state.counters["cubePixels"] = double(engine.drawn);
		engine.camera->SetDepthPrepass(true);
		engine.context->InvalidateFrames();
	}
	// The work is the device's (lavapipe's threads): real time, not this thread's.
	BENCHMARK(EngineFrame)->ArgNames({"cubes", "prepass"})->ArgsProduct({{104, 1000, 9954}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

	// The same frame with nothing to draw (the window's clear colour): what a frame costs the
	// engine besides the cubes (its transfer submission, acquire, copy into the swap chain, present).
	void EngineEmptyFrame(benchmark::State& state)
	{
		InstancedCubeEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		engine.context->visibility = std::make_shared<Culling::VisibilityList>();
		engine.context->InvalidateFrames();
		for (auto _ : state) engine.Frame();
		engine.context->visibility = engine.visibility;
		engine.context->InvalidateFrames();
	}
	BENCHMARK(EngineEmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

	void EngineFrameRecorded(benchmark::State& state)
	{
		InstancedCubeEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		engine.Fill(int32_t(state.range(0)));
		for (auto _ : state)
		{
			engine.context->InvalidateFrames();
			engine.Frame();
		}
		state.SetItemsProcessed(state.iterations() * int64_t(engine.nodes.size()));
	}
	BENCHMARK(EngineFrameRecorded)->ArgName("cubes")->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

	void RawVulkanFrame(benchmark::State& state)
	{
		// The engine's camera matrix for the same view.
		InstancedCubeEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		InstancedCubeRaw raw(engine.camera->viewProjection[0], int32_t(state.range(0)));
		if (!raw.ready) return state.SkipWithError("no raw Vulkan device");
		raw.Frame();
		state.counters["cubePixels"] = double(InstancedCubePixels(raw.ReadFrame(), true, ("raw" + std::to_string(state.range(0))).c_str()));
		for (auto _ : state) raw.Frame();
		state.SetItemsProcessed(state.iterations() * raw.instances);
	}
	BENCHMARK(RawVulkanFrame)->ArgName("cubes")->Arg(104)->Arg(1000)->Arg(9954)->Unit(benchmark::kMillisecond)->UseRealTime();
}
