#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include <Orvex.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Core/RendererSettings.h>
#include <Classes/Rendering/Culling/CullingThreadManager.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

namespace VulkanX11
{
	// Puts the engine on the X server with the validation layer on; false when there is no
	// display to use, for the caller to skip.
	inline bool UseXServer()
	{
		const char* name = std::getenv("DISPLAY");
		if (name == nullptr || name[0] == 0) return false;
		auto backend = Orvex::Platform::CreateX11DisplayBackend();
		if (!backend) return false;
		Orvex::GetGameEngine()->SetDisplayBackend(std::move(backend));
		Orvex::Core::GetRendererSettings().validationlayers = {"VK_LAYER_KHRONOS_validation"};
		return true;
	}

	// After a test's world and its objects are gone: lets go of what the engine's first render made,
	// finishes the render and culling threads, releases what the render thread still holds and shuts
	// the device down, which must have reported no validation error.
	inline void StopEngineRendering(Orvex::Core::GameEngine& engine)
	{
		const auto manager = engine.renderingmanager;
		engine.defaultmaterial.reset();
		engine.screenquad.reset();
		engine.refractioneffect.reset();
		engine.filtershader.reset();
		Orvex::ClearKeepAlive();
		manager->QueueRender(nullptr, nullptr, 0, 0, false);
		manager->Finish();
		const auto culling = engine.cullingmanager;
		Orvex::Culling::CullingThreadManager* cullingself = culling.get();
		culling->AddCommand([cullingself] { cullingself->SetCullingData(0, nullptr, nullptr); });
		culling->Submit();
		culling->Finish();
		while (culling->GetResult(false)) continue;
		manager->DeliverResults();
		manager->ReleasePassSources();
		manager->defaultMaterial.reset();
		manager->pendingmaterials.clear();
		manager->currentVisibilityList.reset();
		manager->currentWorld.reset();
		manager->currentTarget.reset();
		manager->currentContext.reset();
		// The bone data textures skinned frames were drawn with.
		for (auto& texture : manager->dataTextures) texture.reset();
		if (auto device = std::move(manager->device))
		{
			device->WaitIdle();
			device->Shutdown();
			EXPECT_EQ(device->validationerrors.load(), 0);
		}
	}
}
