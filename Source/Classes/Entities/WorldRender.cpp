#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "../Assets/Framebuffer.h"
#include "../Assets/Texture.h"
#include "../Core/GameEngine.h"
#include "../Files/Print.h"
#include "../GUI/Interface.h"
#include "../Models/Mesh.h"
#include "../Rendering/Vulkan/RenderBuffer.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "../SceneObjects/Camera.h"
#include "../SceneObjects/DirectionalLight.h"
#include "../SceneObjects/Terrain.h"
#include "../Window/Window.h"
#include "EntitiesMessages.h"
#include "World.h"
#include "WorldRenderResources.h"

// The main thread's half of a frame: everything the render thread mirrors is brought up to date
// and handed over in one batch, then the animation threads get the next step.

namespace Orvex
{
	void World::UpdateInterfaces()
	{
		// An update may make or drop interfaces of this world: the list is walked as it stood.
		std::erase_if(interfaces, [](const std::weak_ptr<Interface>& entry) { return entry.expired(); });
		const std::vector<std::weak_ptr<Interface>> current = interfaces;
		for (const auto& entry : current)
		{
			if (const std::shared_ptr<Interface> ui = entry.lock()) ui->Update();
		}
	}

	void World::Render(const std::shared_ptr<Framebuffer>& framebuffer, bool vsync, int32_t frameRateLimit)
	{
		Assert(framebuffer != nullptr);
		Core::GameEngine* engine = GetGameEngine();
		const std::shared_ptr<Render::RenderingThreadManager> manager = engine->renderingmanager;
		Assert(manager != nullptr);

		WriteBoneData();
		UpdateDirectionalLights(*this, framebuffer);
		ClearKeepAlive();
		{
			std::vector<std::weak_ptr<Texture>> textures;
			{
				std::lock_guard<std::mutex> lock(engine->updatedtextureslock);
				textures.assign(engine->updatedtextures.begin(), engine->updatedtextures.end());
			}
			for (const auto& entry : textures)
			{
				if (const auto texture = entry.lock()) texture->FrameUpdate();
			}
		}
		InitEnvironment();
		StartPendingComponents();
		{
			const EntitySet terrains = std::move(terrainUpdates);
			terrainUpdates.clear();
			for (const auto& entry : terrains)
			{
				if (const auto terrain = std::dynamic_pointer_cast<Terrain>(entry.lock())) terrain->UpdateRenderData();
			}
		}
		UpdateInterfaces();

		if (frameNumber == 0) InitWorldRenderResources(*this);
		++frameNumber;
		ClearFrameReferences();
		FlushOctree();

		const std::shared_ptr<Render::RenderBuffer> target = framebuffer->GetRenderBuffer();
		if (!target)
		{
			manager->PostClearFrame();
			manager->Submit();
			return;
		}

		UpdateMovedEntities();
		for (const std::shared_ptr<World>& attached : attachedWorlds) attached->UpdateMovedEntities();
		SubmitChangedMeshes();
		FlushTransforms();
		InitEngineRenderResources();

		const std::shared_ptr<Window> window = framebuffer->GetWindow();
		if (!window) RuntimeError(EntitiesMessages::AssertFailed);
		const iVec2 size = window->ClientSize();
		// Cameras drawing into the window see through its shape, so their culling agrees with
		// the image (texture-buffer targets set theirs when given).
		for (const std::weak_ptr<Camera>& entry : cameras)
		{
			const std::shared_ptr<Camera> camera = entry.lock();
			if (camera && !camera->renderTarget) camera->SetTargetSize(size);
		}
		manager->PostFrame(renderWorld, CastTo<World>(), window, target, frameRateLimit, size, frameNumber, vsync);
		manager->Submit();

		ProcessRenderResults();
		// Calls queued while these run wait for the next frame.
		std::vector<std::function<void()>> deferred = std::move(engine->renderqueue);
		engine->renderqueue.clear();
		for (const auto& call : deferred)
		{
			if (call) call();
		}
		HandOffAnimation();
	}
}
