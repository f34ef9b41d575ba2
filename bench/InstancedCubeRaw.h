// The instanced cubes of the render benches drawn by a small program of our own on raw Vulkan,
// the yardstick the engine's frames are measured against, and the grid both draw.

#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <vulkan/vulkan_core.h>

#include <Orvex.h>
#include "Classes/Rendering/Render/GPUGeometry.h"
#include "RawVulkan.h"
#include "TestPaths.h"

namespace OrvexBench
{
	using namespace Orvex;
	using namespace Orvex::Render;

	// This size is shared by the images, the viewport, the scissor, the render area, the read-back
	// buffer and the PPM header, so changing it here changes them together.
	constexpr int32_t InstancedCubeWidth = 1280;
	constexpr int32_t InstancedCubeHeight = 720;

	// A grid of about count cubes (columns to rows as 8 to 5: 13 x 8 for 100, 40 x 25 for 1,000,
	// 126 x 79 for 10,000) facing the camera
	// at the origin, 1.5 apart and far enough away that every one is inside its view, at any count
	// as much of the frame covered.
	inline std::vector<Vec3> InstancedCubePositions(int32_t count)
	{
		// Rounding makes the grid miss count slightly: for 100, sqrt(160) is about 12.6, so 13
		// columns, and 100 / 13 rounds to 8 rows, giving 104 cubes. For 10,000 it is 126 x 79, or
		// 9,954. A count of 0 still yields one cube, because both sides are at least 1.
		const int32_t columns = std::max(1, int32_t(std::lround(std::sqrt(double(count) * 1.6))));
		const int32_t rows = std::max(1, int32_t(std::lround(double(count) / double(columns))));
		// The distance grows in step with the columns, 30 units for 40 of them, so the grid's
		// plane spans the same angle at each size: 13 columns stand at 9.75, 126 at 94.5.
		const float depth = 30.0f * float(columns) / 40.0f;
		std::vector<Vec3> positions;
		for (int32_t row = 0; row < rows; ++row)
		{
			// Subtracting half of the last index centres the grid on the view axis: 40 columns run
			// from -29.25 to 29.25 in x, 25 rows from -18 to 18 in y.
			for (int32_t column = 0; column < columns; ++column)
				positions.emplace_back((float(column) - float(columns - 1) * 0.5f) * 1.5f, (float(row) - float(rows - 1) * 0.5f) * 1.5f, depth);
		}
		return positions;
	}

	// The engine's unit cube: six faces of four corners, each two triangles wound clockwise as
	// seen from outside.
	inline void InstancedCubeGeometry(std::vector<GPUVertex>& vertices, std::vector<uint32_t>& indices)
	{
		// Each face lists its outward normal, then the two in-plane axes that s and t run along.
		// In every row the normal is the cross product of the s axis and the t axis, which is what
		// lets a single index pattern give all six faces the same winding. Keep that relation when
		// changing a row.
		const float faces[6][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
			{{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
		for (const auto& face : faces)
		{
			// Indices count from the vertices already in the vector, so each face refers to its
			// own four corners: the second face, starting at 4 in an empty vector, gets 4, 6, 5,
			// 4, 7, 6.
			const uint32_t base = uint32_t(vertices.size());
			for (int corner = 0; corner < 4; ++corner)
			{
				// Corners go round the face in the (s, t) plane: (-,-), (+,-), (+,+), (-,+).
				// Corners 1 and 2 have positive s, corners 2 and 3 positive t.
				const float s = corner == 1 || corner == 2 ? 0.5f : -0.5f;
				const float t = corner >= 2 ? 0.5f : -0.5f;
				GPUVertex vertex;
				// The centre of the face is half a unit along its normal, and s and t move from
				// there to the corner. Corner 1 of the first face is (0.5, 0, 0) + (0, 0.5, 0) +
				// (0, 0, -0.5) = (0.5, 0.5, -0.5).
				for (int axis = 0; axis < 3; ++axis) vertex.position[axis] = face[0][axis] * 0.5f + face[1][axis] * s + face[2][axis] * t;
				vertex.texcoords[0] = s + 0.5f;
				vertex.texcoords[1] = t + 0.5f;
				vertex.tangentframe[3] = 127;
				vertices.push_back(vertex);
			}
			// The two triangles share the diagonal from corner 0 to corner 2. Corners are not
			// shared between faces, so the cube comes to 24 vertices and 36 indices.
			for (uint32_t index : {0u, 2u, 1u, 0u, 3u, 2u}) indices.push_back(base + index);
		}
	}

	// Pixels of the cube's colour in a frame of 4-byte pixels (either byte order), and, when
	// ORVEX_BENCH_SHOTS names a folder, the frame written there as a PPM to look at.
	inline int64_t InstancedCubePixels(const std::vector<uint8_t>& pixels, bool bgra, const char* name)
	{
		int64_t count = 0;
		// Comparing i + 3 with the size skips an incomplete last pixel and handles an empty vector
		// without an unsigned subtraction wrapping round.
		for (size_t i = 0; i + 3 < pixels.size(); i += 4)
		{
			// Green and alpha sit at the same offsets in both byte orders; red and blue trade
			// places between 0 and 2.
			const int r = pixels[i + (bgra ? 2 : 0)];
			const int g = pixels[i + 1];
			const int b = pixels[i + (bgra ? 0 : 2)];
			// All bounds are exclusive: red 241 to 255, green 111 to 144, blue 51 to 79. The raw
			// frame's background has a red of about 51, so it is never counted.
			if (r > 240 && g > 110 && g < 145 && b > 50 && b < 80) ++count;
		}
		if (const char* folder = std::getenv("ORVEX_BENCH_SHOTS"))
		{
			// The header states the fixed frame size, so the pixels must be a whole frame of that
			// size for the picture to be readable. The stream does not create the folder; if the
			// file cannot be opened, the writes do nothing and the count is still returned.
			std::ofstream file(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
			file << "P6\n" << InstancedCubeWidth << " " << InstancedCubeHeight << "\n255\n";
			for (size_t i = 0; i + 3 < pixels.size(); i += 4)
			{
				// PPM stores three bytes a pixel in red, green, blue order, so alpha is dropped
				// and BGRA input is reordered.
				const char rgb[3] = {char(pixels[i + (bgra ? 2 : 0)]), char(pixels[i + 1]), char(pixels[i + (bgra ? 0 : 2)])};
				file.write(rgb, 3);
			}
		}
		return count;
	}

	// Loads a compiled shader as 32-bit words. A file that cannot be opened gives an empty vector,
	// which Module turns into a null handle, and that in turn makes MakePipeline fail.
	inline std::vector<uint32_t> InstancedCubeSpirv(const std::string& name)
	{
		std::ifstream file(OrvexTest::TestPath("ORVEX_BENCH_SHADER_DIR") + "/" + name, std::ios::binary);
		// The extra parentheses around the first iterator keep this from being parsed as a
		// function declaration.
		const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		// Copying into a vector of words gives the code the 4-byte alignment Vulkan expects of it.
		// Bytes beyond the last whole word are dropped.
		std::vector<uint32_t> words(bytes.size() / 4);
		std::memcpy(words.data(), bytes.data(), words.size() * 4);
		return words;
	}

	// The same cubes on raw Vulkan: a device of its own, a colour and a depth image of the frame's
	// size, the cube's positions and the instances' offsets as two vertex streams, one indexed
	// indirect draw; the command buffer is recorded once and submitted every frame. Textured, the
	// cube's corners carry texture coordinates too and every fragment samples a 256 x 256 image
	// through one descriptor set.
	struct InstancedCubeRaw
	{
		// Handles start out null because the constructor may return after any failed step; the
		// destructor uses that to tell which objects exist.
		VkInstance instance = VK_NULL_HANDLE;
		VkPhysicalDevice gpu = VK_NULL_HANDLE;
		VkDevice device = VK_NULL_HANDLE;
		VkQueue queue = VK_NULL_HANDLE;
		VkCommandPool pool = VK_NULL_HANDLE;
		VkCommandBuffer commands = VK_NULL_HANDLE;
		// Created unsignalled, signalled by the submission in Frame and reset there before it
		// returns, so it is ready for the next frame.
		VkFence fence = VK_NULL_HANDLE;
		// Index 0 is colour and index 1 is depth, here and in views and in the formats handed to
		// MakePipeline.
		std::array<VkImage, 2> images{};
		std::array<VkImageView, 2> views{};
		std::array<VkBuffer, 4> buffers{}; // positions, indices, offsets, draw record
		// Every allocation made through Allocate, one for each buffer or image, kept until the
		// destructor frees them together.
		std::vector<VkDeviceMemory> memories;
		VkPipelineLayout layout = VK_NULL_HANDLE;
		VkPipeline pipeline = VK_NULL_HANDLE;
		VkImage texture = VK_NULL_HANDLE;
		VkImageView textureview = VK_NULL_HANDLE;
		VkSampler sampler = VK_NULL_HANDLE;
		VkDescriptorSetLayout setlayout = VK_NULL_HANDLE;
		VkDescriptorPool descriptorpool = VK_NULL_HANDLE;
		// Allocated from descriptorpool and released with it, so the destructor has no separate
		// call for it.
		VkDescriptorSet set = VK_NULL_HANDLE;
		bool textured = false;
		// Becomes true as the constructor's last act. Frame and ReadFrame use objects that may be
		// null while it is false, so check it before calling either.
		bool ready = false;

		// The cubes really drawn, which can differ from the number asked for: 104 when the
		// constructor is given 100.
		int32_t instances = 0;

		// Builds everything in dependency order and returns at the first failure it detects,
		// leaving ready false and the cleanup to the destructor. The matrix is recorded into the
		// command buffer, so a different view needs a new object.
		InstancedCubeRaw(const Mat4& viewprojection, int32_t cubes, bool withtexture = false) : textured(withtexture)
		{
			uint32_t family = 0;
			if (!CreateRawDevice(instance, gpu, device, queue, family)) return;

			// Geometry: the engine cube's corners and indices, the grid's offsets, one draw record.
			std::vector<GPUVertex> vertices;
			std::vector<uint32_t> indices;
			InstancedCubeGeometry(vertices, indices);
			std::vector<float> corners;
			for (const GPUVertex& vertex : vertices)
			{
				corners.insert(corners.end(), {vertex.position[0], vertex.position[1], vertex.position[2]});
				// A corner takes 12 bytes, or 20 with texture coordinates. The stride and the
				// attribute offset of 12 in MakePipeline depend on this layout.
				if (textured) corners.insert(corners.end(), {vertex.texcoords[0], vertex.texcoords[1]});
			}
			std::vector<float> offsets;
			for (const Vec3& position : InstancedCubePositions(cubes)) offsets.insert(offsets.end(), {position.x, position.y, position.z});
			instances = int32_t(offsets.size() / 3);
			// The fields are index count, instance count, first index, vertex offset and first
			// instance. A 40 x 25 grid gives 36, 1000, 0, 0, 0.
			const VkDrawIndexedIndirectCommand draw{uint32_t(indices.size()), uint32_t(instances), 0, 0, 0};
			// The order here must match usages and the buffer indices Record binds. The entries
			// point into the local vectors, which must not grow before the loop below has copied
			// them.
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
				// Coherent memory lets the copy below reach the device without an explicit flush.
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
				// Transfer source is there for ReadFrame, which copies the colour image out; the
				// depth image is only ever an attachment.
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
				// The cast is needed because braces do not allow the narrowing from the
				// enumeration to the flags type.
				viewinfo.subresourceRange = {VkImageAspectFlags(i == 0 ? VK_IMAGE_ASPECT_COLOR_BIT : VK_IMAGE_ASPECT_DEPTH_BIT), 0, 1, 0, 1};
				if (vkCreateImageView(device, &viewinfo, nullptr, &views[i]) != VK_SUCCESS) return;
			}

			// This has to come before UploadTexture, which allocates its descriptor set with the
			// set layout made here, and before Record, which binds the pipeline.
			if (!MakePipeline(formats)) return;

			VkCommandPoolCreateInfo poolinfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
			// Command buffers from this pool may only be submitted to queues of the family the
			// device's queue came from. The pool is made without the flag for resetting single
			// buffers, so a recorded buffer cannot simply be begun again.
			poolinfo.queueFamilyIndex = family;
			if (vkCreateCommandPool(device, &poolinfo, nullptr, &pool) != VK_SUCCESS) return;
			VkCommandBufferAllocateInfo allocation{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
			allocation.commandPool = pool;
			allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
			allocation.commandBufferCount = 1;
			if (vkAllocateCommandBuffers(device, &allocation, &commands) != VK_SUCCESS) return;
			VkFenceCreateInfo fenceinfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
			if (vkCreateFence(device, &fenceinfo, nullptr, &fence) != VK_SUCCESS) return;
			// The upload needs the pool and the queue, and has to finish before Record: updating a
			// descriptor set after it has been bound in a recorded command buffer would invalidate
			// that buffer.
			if (textured && !UploadTexture()) return;
			Record(viewprojection);
			ready = true;
		}

		// Takes things apart after any outcome of the constructor, users before what they use:
		// views before their images, images and buffers before their memory, the device before the
		// instance.
		~InstancedCubeRaw()
		{
			// Without a device nothing else was created from it, so at most the instance is left
			// to destroy.
			if (device == VK_NULL_HANDLE)
			{
				if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
				return;
			}
			// Objects must not be destroyed while the queue may still be using them.
			vkDeviceWaitIdle(device);
			if (fence != VK_NULL_HANDLE) vkDestroyFence(device, fence, nullptr);
			// Destroying the pool also frees the command buffer allocated from it.
			if (pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, pool, nullptr);
			if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, pipeline, nullptr);
			if (layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, layout, nullptr);
			if (descriptorpool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, descriptorpool, nullptr);
			if (setlayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device, setlayout, nullptr);
			if (sampler != VK_NULL_HANDLE) vkDestroySampler(device, sampler, nullptr);
			if (textureview != VK_NULL_HANDLE) vkDestroyImageView(device, textureview, nullptr);
			if (texture != VK_NULL_HANDLE) vkDestroyImage(device, texture, nullptr);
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

		// Records each successful allocation in memories, so callers get a handle to bind and map
		// but must not free it. It stays allocated until the destructor runs; failure returns a
		// null handle and records nothing.
		VkDeviceMemory Allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted)
		{
			const VkDeviceMemory memory = AllocateRawMemory(gpu, device, requirements, wanted);
			if (memory != VK_NULL_HANDLE) memories.push_back(memory);
			return memory;
		}

		// Returns null both when the file yields no code and when Vulkan refuses it. The caller
		// owns the module; MakePipeline destroys both of its modules once the pipeline has been
		// made.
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

		// Makes the set layout (when textured), the pipeline layout and the pipeline, in that
		// order because each one refers to the one before. The formats must be those of the images
		// Record attaches.
		bool MakePipeline(const std::array<VkFormat, 2>& formats)
		{
			// 64 bytes hold the 16 floats of the matrix Record pushes, within the 128 bytes every
			// Vulkan device offers.
			const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT, 0, 64};
			VkPipelineLayoutCreateInfo layoutinfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
			layoutinfo.pushConstantRangeCount = 1;
			layoutinfo.pPushConstantRanges = &range;
			if (textured)
			{
				const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
				VkDescriptorSetLayoutCreateInfo setinfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
				setinfo.bindingCount = 1;
				setinfo.pBindings = &binding;
				if (vkCreateDescriptorSetLayout(device, &setinfo, nullptr, &setlayout) != VK_SUCCESS) return false;
				layoutinfo.setLayoutCount = 1;
				layoutinfo.pSetLayouts = &setlayout;
			}
			if (vkCreatePipelineLayout(device, &layoutinfo, nullptr, &layout) != VK_SUCCESS) return false;
			const VkShaderModule vertex = Module(textured ? "InstancedCubeTextured.vert.spv" : "InstancedCube.vert.spv");
			const VkShaderModule fragment = Module(textured ? "InstancedCubeTextured.frag.spv" : "InstancedCube.frag.spv");
			if (vertex == VK_NULL_HANDLE || fragment == VK_NULL_HANDLE) return false;
			std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
			stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT, vertex, "main", nullptr};
			stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT, fragment, "main", nullptr};
			// Binding 0 advances per vertex, 5 floats (20 bytes) when textured and 3 (12 bytes)
			// otherwise. Binding 1 advances once per instance, so all 36 indices of a cube see the
			// same offset.
			const std::array<VkVertexInputBindingDescription, 2> bindings = {
				VkVertexInputBindingDescription{0, textured ? 20u : 12u, VK_VERTEX_INPUT_RATE_VERTEX}, VkVertexInputBindingDescription{1, 12, VK_VERTEX_INPUT_RATE_INSTANCE}};
			// The fields are location, binding, format and byte offset. Location 0 is the corner's
			// position, 1 the instance's offset, and 2 the texture coordinates that follow the
			// position in binding 0.
			const std::array<VkVertexInputAttributeDescription, 3> attributes = {VkVertexInputAttributeDescription{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
				VkVertexInputAttributeDescription{1, 1, VK_FORMAT_R32G32B32_SFLOAT, 0}, VkVertexInputAttributeDescription{2, 0, VK_FORMAT_R32G32_SFLOAT, 12}};
			VkPipelineVertexInputStateCreateInfo input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
			input.vertexBindingDescriptionCount = uint32_t(bindings.size());
			input.pVertexBindingDescriptions = bindings.data();
			// The texture coordinates come last in the array so that a count of 2 leaves them out
			// when the corners do not carry them.
			input.vertexAttributeDescriptionCount = textured ? 3u : 2u;
			input.pVertexAttributeDescriptions = attributes.data();
			VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
			assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
			// No dynamic state is declared, so viewport and scissor are fixed in the pipeline and
			// Record does not set them.
			const VkViewport viewport{0.0f, 0.0f, float(InstancedCubeWidth), float(InstancedCubeHeight), 0.0f, 1.0f};
			const VkRect2D scissor{{0, 0}, {uint32_t(InstancedCubeWidth), uint32_t(InstancedCubeHeight)}};
			VkPipelineViewportStateCreateInfo viewportstate{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
			viewportstate.viewportCount = 1;
			viewportstate.pViewports = &viewport;
			viewportstate.scissorCount = 1;
			viewportstate.pScissors = &scissor;
			VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
			raster.polygonMode = VK_POLYGON_MODE_FILL;
			// Back-face culling relies on the clockwise index order from InstancedCubeGeometry;
			// changing either the winding or frontFace alone would cull the outer faces and show
			// the inner ones.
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
			// The zeroed structure leaves blending off, but it also leaves the write mask empty,
			// and without these bits no colour would be written.
			blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
			VkPipelineColorBlendStateCreateInfo blending{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
			blending.attachmentCount = 1;
			blending.pAttachments = &blend;
			// The pipeline is used with dynamic rendering, so it has no render pass; this chained
			// structure supplies the attachment formats instead.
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
			// A finished pipeline no longer needs its shader modules, so they go whether or not
			// creation succeeded.
			vkDestroyShaderModule(device, vertex, nullptr);
			vkDestroyShaderModule(device, fragment, nullptr);
			return made;
		}

		// A checker of two colours, 32 pixels a square, copied into a sampled image through a
		// host-visible buffer, and the descriptor set that reads it.
		bool UploadTexture()
		{
			constexpr uint32_t side = 256;
			std::vector<uint8_t> pixels(side * side * 4);
			for (uint32_t y = 0; y < side; ++y)
			{
				for (uint32_t x = 0; x < side; ++x)
				{
					// The sum of the square's column and row decides: texel (0, 0) is light, (32,
					// 0) dark and (32, 32) light again, eight squares along each side.
					const bool light = ((x / 32) + (y / 32)) % 2 == 0;
					uint8_t* pixel = &pixels[(y * side + x) * 4];
					pixel[0] = light ? 230 : 40;
					pixel[1] = light ? 200 : 90;
					pixel[2] = light ? 120 : 160;
					pixel[3] = 255;
				}
			}
			// The whole chain of levels, each the average of four texels of the one above, and
			// below the anisotropic trilinear sampler the engine gives every model texture: the
			// two sides sample alike.
			std::vector<VkBufferImageCopy> regions;
			// Levels lie one after another in pixels: level 0 at byte 0, level 1 (128 wide) at
			// 262,144, level 2 at 327,680. The region is stored before the test for size 1, so the
			// final 1 x 1 level is included, making nine levels and 349,524 bytes.
			for (uint32_t level = 0, size = side, offset = 0;; ++level, size /= 2)
			{
				VkBufferImageCopy region{};
				region.bufferOffset = offset;
				region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
				region.imageExtent = {size, size, 1};
				regions.push_back(region);
				if (size == 1) break;
				const uint32_t half = size / 2;
				const std::size_t next = pixels.size();
				pixels.resize(next + std::size_t(half) * half * 4);
				for (uint32_t y = 0; y < half; ++y)
				{
					for (uint32_t x = 0; x < half; ++x)
					{
						for (uint32_t c = 0; c < 4; ++c)
						{
							// Reads through an index rather than a saved pointer, because the
							// resize above may have moved the storage.
							const auto at = [&](uint32_t u, uint32_t v) { return uint32_t(pixels[offset + (std::size_t(v) * size + u) * 4 + c]); };
							const uint32_t sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
							// Adding 2 before dividing rounds to nearest. Where the squares have
							// shrunk to one texel, two light and two dark reds give 230 + 230 + 40
							// + 40 = 540, and 542 / 4 is 135. The largest sum is 1,020, so the
							// result fits a byte.
							pixels[next + (std::size_t(y) * half + x) * 4 + c] = uint8_t((sum + 2) / 4);
						}
					}
				}
				offset = uint32_t(next);
			}
			const uint32_t levels = uint32_t(regions.size());
			VkImageCreateInfo imageinfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
			imageinfo.imageType = VK_IMAGE_TYPE_2D;
			imageinfo.format = VK_FORMAT_R8G8B8A8_UNORM;
			imageinfo.extent = {side, side, 1};
			imageinfo.mipLevels = levels;
			imageinfo.arrayLayers = 1;
			imageinfo.samples = VK_SAMPLE_COUNT_1_BIT;
			imageinfo.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
			if (vkCreateImage(device, &imageinfo, nullptr, &texture) != VK_SUCCESS) return false;
			VkMemoryRequirements requirements{};
			vkGetImageMemoryRequirements(device, texture, &requirements);
			const VkDeviceMemory memory = Allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
			if (memory == VK_NULL_HANDLE) return false;
			vkBindImageMemory(device, texture, memory, 0);
			VkImageViewCreateInfo viewinfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
			viewinfo.image = texture;
			viewinfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
			viewinfo.format = imageinfo.format;
			viewinfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, 1};
			if (vkCreateImageView(device, &viewinfo, nullptr, &textureview) != VK_SUCCESS) return false;
			VkPhysicalDeviceFeatures features{};
			vkGetPhysicalDeviceFeatures(gpu, &features);
			VkSamplerCreateInfo samplerinfo{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
			samplerinfo.magFilter = VK_FILTER_LINEAR;
			samplerinfo.minFilter = VK_FILTER_LINEAR;
			samplerinfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
			samplerinfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
			samplerinfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
			samplerinfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
			// Anisotropic filtering is an optional feature, so it is requested only where the GPU
			// reports it, with the ratio falling back to 1.
			samplerinfo.anisotropyEnable = features.samplerAnisotropy;
			samplerinfo.maxAnisotropy = features.samplerAnisotropy ? 4.0f : 1.0f;
			// The zeroed default would hold sampling to level 0. Nine is past the last level, 8,
			// so the whole chain can be reached.
			samplerinfo.maxLod = float(levels);
			if (vkCreateSampler(device, &samplerinfo, nullptr, &sampler) != VK_SUCCESS) return false;
			const VkDescriptorPoolSize poolsize{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
			VkDescriptorPoolCreateInfo poolinfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
			poolinfo.maxSets = 1;
			poolinfo.poolSizeCount = 1;
			poolinfo.pPoolSizes = &poolsize;
			if (vkCreateDescriptorPool(device, &poolinfo, nullptr, &descriptorpool) != VK_SUCCESS) return false;
			VkDescriptorSetAllocateInfo setinfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
			setinfo.descriptorPool = descriptorpool;
			setinfo.descriptorSetCount = 1;
			setinfo.pSetLayouts = &setlayout;
			if (vkAllocateDescriptorSets(device, &setinfo, &set) != VK_SUCCESS) return false;
			// The layout named here is the one the image must be in when a frame samples it; the
			// second barrier of the upload below puts it there.
			const VkDescriptorImageInfo image{sampler, textureview, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
			VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
			write.dstSet = set;
			write.descriptorCount = 1;
			write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
			write.pImageInfo = &image;
			vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);

			VkBuffer staging = VK_NULL_HANDLE;
			VkBufferCreateInfo bufferinfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
			bufferinfo.size = pixels.size();
			bufferinfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
			if (vkCreateBuffer(device, &bufferinfo, nullptr, &staging) != VK_SUCCESS) return false;
			vkGetBufferMemoryRequirements(device, staging, &requirements);
			const VkDeviceMemory stagingmemory = Allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
			vkBindBufferMemory(device, staging, stagingmemory, 0);
			void* mapped = nullptr;
			vkMapMemory(device, stagingmemory, 0, VK_WHOLE_SIZE, 0, &mapped);
			std::memcpy(mapped, pixels.data(), pixels.size());
			vkUnmapMemory(device, stagingmemory);
			VkCommandBuffer upload = VK_NULL_HANDLE;
			VkCommandBufferAllocateInfo allocation{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
			allocation.commandPool = pool;
			allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
			allocation.commandBufferCount = 1;
			vkAllocateCommandBuffers(device, &allocation, &upload);
			VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
			vkBeginCommandBuffer(upload, &begin);
			// All levels change layout together. Starting from the undefined layout discards the
			// contents, which is fine since the copy fills every level.
			VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
				VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, texture, {VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, 1}};
			vkCmdPipelineBarrier(upload, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
			vkCmdCopyBufferToImage(upload, staging, texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, levels, regions.data());
			// The same structure now describes the second transition: it makes the copied texels
			// visible to fragment shader reads and moves the image to the layout the descriptor
			// names.
			barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
			barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
			barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
			barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
			vkCmdPipelineBarrier(upload, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
			vkEndCommandBuffer(upload);
			VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
			submit.commandBufferCount = 1;
			submit.pCommandBuffers = &upload;
			vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
			// The staging buffer and the upload's command buffer can be released only after the
			// copy has finished. The staging memory belongs to memories and is freed by the
			// destructor.
			vkQueueWaitIdle(queue);
			vkFreeCommandBuffers(device, pool, 1, &upload);
			vkDestroyBuffer(device, staging, nullptr);
			return true;
		}

		// Records the whole frame once. No one-time flag is given, so the buffer may be submitted
		// again, but not while an earlier submission is pending; Frame keeps to that by waiting.
		void Record(const Mat4& viewprojection)
		{
			VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
			vkBeginCommandBuffer(commands, &begin);
			// Both images are cleared every frame: what they held before does not matter.
			std::array<VkImageMemoryBarrier, 2> barriers{};
			// The undefined old layout also lets a frame follow ReadFrame, which leaves the colour
			// image in the transfer source layout.
			barriers[0] = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, 0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
				VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, images[0], {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
			barriers[1] = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, 0, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
				VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, images[1], {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1}};
			// Depth is read and written in both the early and the late fragment tests, so both
			// stages are named beside the colour output.
			vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
				VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, 0, 0, nullptr, 0, nullptr,
				uint32_t(barriers.size()), barriers.data());
			VkRenderingAttachmentInfo colour{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
			colour.imageView = views[0];
			colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
			colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
			// The colour has to be stored for ReadFrame to find it after rendering ends.
			colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
			colour.clearValue.color = {{0.2f, 0.3f, 0.4f, 1.0f}};
			VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
			depth.imageView = views[1];
			depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
			depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
			depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
			// 1.0 is the far end of the viewport's depth range, so with the less-or-equal test the
			// first fragment at a pixel passes.
			depth.clearValue.depthStencil = {1.0f, 0};
			VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
			rendering.renderArea = {{0, 0}, {uint32_t(InstancedCubeWidth), uint32_t(InstancedCubeHeight)}};
			rendering.layerCount = 1;
			rendering.colorAttachmentCount = 1;
			rendering.pColorAttachments = &colour;
			rendering.pDepthAttachment = &depth;
			vkCmdBeginRendering(commands, &rendering);
			vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
			if (textured) vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
			// The positions of the buffers in this array are the binding numbers of MakePipeline:
			// corners at 0, instance offsets at 1.
			const std::array<VkBuffer, 2> streams = {buffers[0], buffers[2]};
			const std::array<VkDeviceSize, 2> offsets = {0, 0};
			vkCmdBindVertexBuffers(commands, 0, 2, streams.data(), offsets.data());
			vkCmdBindIndexBuffer(commands, buffers[1], 0, VK_INDEX_TYPE_UINT32);
			// The engine's rows i, j, k, t are the columns of the shader's matrix.
			const std::array<Vec4, 4> rows = {viewprojection.i, viewprojection.j, viewprojection.k, viewprojection.t};
			std::array<float, 16> matrix{};
			// Each engine row fills four consecutive floats, i in 0 to 3 up to t in 12 to 15,
			// which a column-major shader matrix reads as its columns.
			for (size_t row = 0; row < 4; ++row)
			{
				matrix[row * 4] = rows[row].x;
				matrix[row * 4 + 1] = rows[row].y;
				matrix[row * 4 + 2] = rows[row].z;
				matrix[row * 4 + 3] = rows[row].w;
			}
			vkCmdPushConstants(commands, layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(matrix), matrix.data());
			// The index and instance counts come from the draw record in buffers[3], read by the
			// GPU when the command executes.
			vkCmdDrawIndexedIndirect(commands, buffers[3], 0, 1, sizeof(VkDrawIndexedIndirectCommand));
			vkCmdEndRendering(commands);
			vkEndCommandBuffer(commands);
		}

		// The colour image after a frame, through a host-visible buffer.
		std::vector<uint8_t> ReadFrame()
		{
			const VkDeviceSize size = VkDeviceSize(InstancedCubeWidth) * InstancedCubeHeight * 4;
			// Starts as zeros, which is what the caller gets if the buffer cannot be created or
			// its memory cannot be mapped. For 1280 x 720 that is 3,686,400 bytes.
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
			// Waits for the colour writes of the submitted frame and makes them available to the
			// copy before changing the layout.
			const VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
				VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, images[0], {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
			vkCmdPipelineBarrier(copy, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
			// The zeroed row length and image height mean that the rows are packed in the buffer
			// without padding.
			VkBufferImageCopy region{};
			region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
			region.imageExtent = {uint32_t(InstancedCubeWidth), uint32_t(InstancedCubeHeight), 1};
			vkCmdCopyImageToBuffer(copy, images[0], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target, 1, &region);
			vkEndCommandBuffer(copy);
			VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
			submit.commandBufferCount = 1;
			submit.pCommandBuffers = &copy;
			vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
			// The copy must be complete before the memory is read and before the buffer and
			// command buffer are released.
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

		// Submits the recorded commands and blocks until the GPU has finished them, so a call
		// spans one whole frame and two are never in flight. That wait is also what allows the
		// same command buffer to be submitted next time.
		void Frame()
		{
			VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
			submit.commandBufferCount = 1;
			submit.pCommandBuffers = &commands;
			vkQueueSubmit(queue, 1, &submit, fence);
			vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
			// A fence must be unsignalled when it is submitted, so it is reset here for the next
			// call.
			vkResetFences(device, 1, &fence);
		}
	};
}
