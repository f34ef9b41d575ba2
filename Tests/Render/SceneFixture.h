#pragma once

#include "RenderFixture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Files/Buffer.h>
#include <Classes/Rendering/Culling/CameraVisibilityList.h>
#include <Classes/Rendering/Culling/SurfaceBatch.h>
#include <Classes/Rendering/Culling/VisibilityList.h>
#include <Classes/Rendering/Render/GPUGeometry.h>
#include <Classes/Rendering/Render/RenderCamera.h>
#include <Classes/Rendering/Render/RenderMaterial.h>
#include <Classes/Rendering/Render/RenderMesh.h>
#include <Classes/Rendering/Vulkan/GPUBuffer.h>
#include <Classes/Rendering/Vulkan/GPUCommandBuffer.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>
#include <Classes/Rendering/Vulkan/GPUDeviceSelection.h>
#include <Classes/Rendering/Vulkan/GPUMemoryAllocator.h>
#include <Classes/Rendering/Vulkan/RenderContext.h>
#include <Classes/Rendering/Vulkan/RenderTexture.h>
#include <Classes/Rendering/Vulkan/RenderTextureCore.h>
#include <Platform/HeadlessDisplay.h>

// A window's render context on lavapipe (or on the fallback path when fallback is set before
// SetUp) and what a world posts to draw in it: render cameras, unlit cubes as render nodes with a
// mesh, and the visibility list culling would hand over, built by the camera lists themselves.
class SceneFixture : public RenderFixture
{
public:
	static constexpr int32_t WIDTH = 320;
	static constexpr int32_t HEIGHT = 240;

protected:
	bool fallback = false;
	// Set before SetUp by suites that put the engine on an X server: the window is a real one.
	bool onXServer = false;
	std::shared_ptr<Orvex::Window> window;
	std::shared_ptr<Orvex::Render::RenderContext> context;
	std::shared_ptr<Orvex::Culling::VisibilityList> visibility = std::make_shared<Orvex::Culling::VisibilityList>();
	std::shared_ptr<Orvex::Material> material;
	std::shared_ptr<Orvex::Render::RenderMesh> cube;
	std::vector<std::shared_ptr<Orvex::Object>> held;

	void SetUp() override
	{
		RenderFixture::SetUp();
		if (!onXServer) Orvex::GetGameEngine()->SetDisplayBackend(Orvex::Platform::CreateHeadlessDisplayBackend());
		window = Orvex::CreateWindow(u"Scene", 0, 0, WIDTH, HEIGHT, std::shared_ptr<Orvex::Display>(), Orvex::WINDOW_TITLEBAR | Orvex::WINDOW_CLIENTCOORDS);
		context = std::make_shared<Orvex::Render::RenderContext>(manager);
		// The device is made by the context's surface: a filter set first steers its path.
		auto device = std::make_shared<Orvex::Render::GPUDevice>(manager);
		if (fallback) device->candidatefilter = [](Orvex::Render::DeviceCandidate& candidate) { candidate.properties.limits.maxPerStageDescriptorSamplers = 8; };
		testing::internal::CaptureStdout();
		const bool made = device->Initialize(window->GetHandle(), true);
		testing::internal::GetCapturedStdout();
		ASSERT_TRUE(made);
		manager->device = device;
		context->InitializeSurface(window, 0, WIDTH, HEIGHT, false);
		ASSERT_TRUE(context->ready);
		ASSERT_EQ(context->size, Orvex::iVec2(WIDTH, HEIGHT));
		ASSERT_EQ(device->fullpath, !fallback);
	}

	void TearDown() override
	{
		if (manager->device)
		{
			manager->device->WaitIdle();
			EXPECT_EQ(manager->device->validationerrors.load(), 0);
		}
		held.clear();
		cube.reset();
		material.reset();
		visibility.reset();
		// What render calls left behind holds meshes, their materials and pipelines.
		manager->currentWorld.reset();
		if (world)
		{
			world->visibilityList.reset();
			world->SetOctree(nullptr);
		}
		RunCulling();
		while (culling->GetResult(false)) continue;
		world.reset();
		Orvex::ClearKeepAlive();
		manager->Submit();
		context->Release();
		context.reset();
		manager->Finish();
		manager->dataTextures = {};
		manager->fullscreenMesh.reset();
		manager->cubeFilterSource.reset();
		manager->blurSources = {};
		manager->builtinPostEffects = {};
		manager->defaultMaterial.reset();
		manager->pendingmaterials.clear();
		manager->currentTarget.reset();
		manager->currentContext.reset();
		manager->currentVisibilityList.reset();
		if (auto device = std::move(manager->device)) device->Shutdown();
		RenderFixture::TearDown();
	}

	Orvex::Render::GPUDevice& Device()
	{
		return *manager->device;
	}

	// A camera of the world at the origin looking along +z, clearing to colour.
	std::shared_ptr<Orvex::Render::RenderCamera> Camera(const Orvex::Vec4& colour)
	{
		auto camera = std::make_shared<Orvex::Render::RenderCamera>();
		camera->Initialize(world, nullptr);
		camera->clearColor = colour;
		RunCulling();
		return camera;
	}

	// Six faces of a unit cube, each two triangles wound clockwise as seen from outside, white.
	static void CubeGeometry(std::vector<Orvex::Render::GPUVertex>& vertices, std::vector<uint32_t>& indices)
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
				Orvex::Render::GPUVertex vertex;
				for (int axis = 0; axis < 3; ++axis) vertex.position[axis] = face[0][axis] * 0.5f + face[1][axis] * s + face[2][axis] * t;
				vertex.texcoords[0] = s + 0.5f;
				vertex.texcoords[1] = t + 0.5f;
				vertex.tangentframe[3] = 127;
				vertices.push_back(vertex);
			}
			for (uint32_t index : {0u, 2u, 1u, 0u, 3u, 2u}) indices.push_back(base + index);
		}
	}

	// The unlit material and cube mesh every cube shares, made on first use.
	void MakeCubeMesh()
	{
		if (cube) return;
		material = Orvex::CreateMaterial();
		material->SetColor(1.0f, 0.5f, 0.25f, 1.0f);
		material->SetShaderFamily(Orvex::LoadShaderFamily(u"Shaders/Unlit.json"));
		manager->Submit();
		ASSERT_NE(material->GetRenderMaterial()->shaderfamily, nullptr);
		cube = std::make_shared<Orvex::Render::RenderMesh>(manager);
		cube->Initialize();
		cube->SetMaterial(material->GetRenderMaterial());
		std::vector<Orvex::Render::GPUVertex> vertices;
		std::vector<uint32_t> indices;
		CubeGeometry(vertices, indices);
		cube->SubmitGeometry(vertices, indices, Orvex::Vec3(-0.5f, -0.5f, -0.5f), Orvex::Vec3(0.5f, 0.5f, 0.5f), {});
		manager->FlushMeshUploads();
		RunCulling();
	}

	// A cube node of the world at position, drawn by camera's list.
	void AddCube(const std::shared_ptr<Orvex::Render::RenderCamera>& camera, const Orvex::Vec3& position)
	{
		MakeCubeMesh();
		auto node = std::make_shared<Orvex::Render::RenderNode>();
		node->SetWorld(world);
		node->AllocateInstance();
		Move(*node, position);
		node->Interpolate(1.0f);
		held.push_back(node);
		auto& list = CameraList(camera);
		auto& batch = list->surfaceMaps[0][cube];
		if (!batch)
		{
			batch = std::make_shared<Orvex::Culling::SurfaceBatch>();
			batch->mesh = cube;
			batch->surface = cube->cullingsurface;
		}
		batch->instanceIds.push_back(uint16_t(node->instanceIndex));
		batch->instanceCount = int32_t(batch->instanceIds.size());
	}

	std::shared_ptr<Orvex::Culling::CameraVisibilityList>& CameraList(const std::shared_ptr<Orvex::Render::RenderCamera>& camera)
	{
		auto& list = visibility->cameraLists[camera];
		if (!list) list = std::make_shared<Orvex::Culling::CameraVisibilityList>();
		return list;
	}

	// What the render cycle does with a new list: builds the camera lists into draws, uploads
	// them, the materials, the node records and the world record, then submits and presents one
	// frame and waits for it. Returns the frame drawn.
	uint32_t DrawFrame()
	{
		visibility->drawData.clear();
		visibility->drawCommands.clear();
		for (auto& [camera, list] : visibility->cameraLists)
		{
			camera->UpdateProjection(context);
			list->Build(camera, visibility);
		}
		while (visibility->drawData.size() % 4 != 0) visibility->drawData.push_back(0);
		auto& entries = Device().buffers[Orvex::Render::RenderingThreadManager::VISIBLEENTRYBUFFER];
		const uint64_t bytes = visibility->drawData.size() * 2;
		if (bytes != 0)
		{
			if (entries->GetSize() < bytes) entries->Grow(bytes);
			entries->SetData(visibility->drawData.data(), 0, bytes);
		}
		manager->UpdatePendingMaterials();
		world->FlushDirtyNodes();
		uint8_t record[Orvex::Render::RenderWorld::RECORDBYTES];
		world->GetWorldRecord(record);
		Device().buffers[Orvex::Render::RenderingThreadManager::INSTANCEBUFFER]->SetData(record, 0, sizeof(record));
		context->visibility = visibility;
		context->InvalidateFrames();
		const uint32_t frame = uint32_t(context->frameindex);
		EXPECT_TRUE(context->SubmitFrame(false));
		context->Present();
		Device().WaitIdle();
		return frame;
	}

	// Bytes of one level and layer of a texture, read through a host-visible buffer.
	std::vector<uint8_t> ReadBack(const std::shared_ptr<Orvex::Render::RenderTexture>& texture, int32_t level = 0, int32_t layer = 0)
	{
		using namespace Orvex::Render;
		const uint64_t size = texture->GetMipDataSize(level);
		auto target = std::make_shared<GPUBuffer>(manager->device, false);
		EXPECT_TRUE(target->Initialize(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, GPUMemoryAllocator::CPU_ONLY));
		auto commands = std::make_shared<GPUCommandBuffer>(Device().commandpool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, GPUCommandBuffer::KIND_RENDER);
		commands->Begin();
		const VkImageLayout before = texture->GetLayout(level, layer);
		commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, level, layer, 1);
		VkBufferImageCopy region{};
		region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(level), uint32_t(layer), 1};
		region.imageExtent = {uint32_t(texture->GetMipWidth(level)), uint32_t(texture->GetMipHeight(level)), 1};
		vkCmdCopyImageToBuffer(commands->GetHandle(), texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target->buffer, 1, &region);
		if (before != VK_IMAGE_LAYOUT_UNDEFINED) commands->TransitionLayout(texture, before, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, level, layer, 1);
		commands->End();
		VkCommandBuffer handle = commands->GetHandle();
		VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
		submit.commandBufferCount = 1;
		submit.pCommandBuffers = &handle;
		EXPECT_EQ(vkQueueSubmit(Device().graphicsqueue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
		EXPECT_EQ(vkQueueWaitIdle(Device().graphicsqueue), VK_SUCCESS);
		void* mapped = nullptr;
		EXPECT_EQ(Device().allocator->Map(target->allocation, &mapped), VK_SUCCESS);
		std::vector<uint8_t> bytes(size);
		std::memcpy(bytes.data(), mapped, size);
		return bytes;
	}

	// The frame's image as RGBA rows, whatever the swap chain's byte order.
	std::vector<uint8_t> FrameImage(uint32_t frame)
	{
		std::vector<uint8_t> pixels = ReadBack(context->imagebuffers[frame]->colortextures[0]);
		const VkFormat format = Device().swapchaintemplate.imageFormat;
		if (format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB)
		{
			for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
		}
		return pixels;
	}
};
