#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Core/GameEngine.h>
#include <Classes/Entities/World.h>
#include <Classes/Rendering/Render/RenderCamera.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>
#include <Classes/SceneObjects/Camera.h>
#include <Classes/SceneObjects/DirectionalLight.h>
#include <Classes/SceneObjects/Terrain.h>

using namespace Orvex;

class TerrainFrameX11Test : public VulkanX11::WorldWindowTest
{
protected:
	// A 128 x 128 terrain, eight units high at most, with a ridge along z through its middle and a
	// square hole on its near left, seen from above and in front with a sun from the left; drawn by
	// World::Render until the window shows the reference. Tessellating cameras draw the patch planes
	// through the family's tessellated variant, the others the triangle patches.
	void Draw(float tessellation, const std::string& name, const std::function<void(Terrain&)>& paint = {},
		const std::function<void(Camera&)>& setupCamera = {})
	{
		ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"Terrain", 320, 240));
		world->SetAmbientLight(0.15f, 0.15f, 0.15f);
		camera->SetRange(0.5f, 400.0f);
		camera->SetPosition(0.0f, 45.0f, -85.0f);
		camera->SetRotation(32.0f, 0.0f, 0.0f);
		camera->SetTessellation(tessellation);
		if (setupCamera) setupCamera(*camera);
		auto sun = CreateDirectionalLight(world);
		ASSERT_TRUE(sun);
		sun->SetRotation(45.0f, 60.0f, 0.0f);
		sun->SetShadows(false);

		auto terrain = CreateTerrain(world, 128, 128);
		ASSERT_TRUE(terrain);
		terrain->material->SetColor(0.6f, 0.8f, 0.5f, 1.0f);
		terrain->SetScale(1.0f, 8.0f, 1.0f);
		for (int32_t y = 0; y < 128; ++y)
		{
			for (int32_t x = 0; x < 128; ++x)
			{
				const float across = std::fabs(float(x) - 64.0f) / 24.0f;
				const float along = 0.75f + 0.25f * std::sin(float(y) * 0.1f);
				terrain->SetHeight(x, y, std::max(0.0f, 1.0f - across) * along);
			}
		}
		for (int32_t y = 10; y < 26; ++y)
			for (int32_t x = 16; x < 32; ++x) terrain->SetHole(x, y, true);
		if (paint) paint(*terrain);

		ExpectWorldShowsReference(name);
	}
};

TEST_F(TerrainFrameX11Test, ARidgeWithAHoleDrawnFromTriangles)
{
	Draw(0.0f, "terrain-ridge");
}

TEST_F(TerrainFrameX11Test, ARidgeWithAHoleDrawnTessellated)
{
	Draw(4.0f, "terrain-ridge-tessellated");
}

// Two layers: grass everywhere, rock painted over the ridge's upper half with a soft edge and
// over a square on the right at full weight, blended per cell from the corner weights.
TEST_F(TerrainFrameX11Test, TwoPaintedLayers)
{
	Draw(0.0f, "terrain-painted", [](Terrain& terrain) {
		const auto grass = CreateMaterial();
		grass->SetColor(0.35f, 0.65f, 0.2f, 1.0f);
		const auto rock = CreateMaterial();
		rock->SetColor(0.55f, 0.4f, 0.3f, 1.0f);
		terrain.SetMaterial(grass);
		for (int32_t y = 0; y < 128; ++y)
		{
			for (int32_t x = 0; x < 128; ++x)
			{
				const float rockiness = std::clamp((terrain.GetHeight(x, y) - 0.45f) / 0.2f, 0.0f, 1.0f);
				if (rockiness > 0.0f) ASSERT_TRUE(terrain.SetMaterial(x, y, rock, rockiness, true));
			}
		}
		for (int32_t y = 90; y < 110; ++y)
			for (int32_t x = 96; x < 116; ++x) ASSERT_TRUE(terrain.SetMaterial(x, y, rock, 1.0f, true));
	});
}

// Voxel cascades on the camera (the device claims conservative rasterisation; no effect reads the
// volumes) leave the picture as it was, the ridge's own reference copied: the children are no
// views and the scene goes through the camera's own buffer to the window.
TEST_F(TerrainFrameX11Test, ARidgeSeenByACameraWithVoxelCascades)
{
	auto made = std::make_shared<std::atomic<int>>(0);
	Draw(0.0f, "terrain-ridge-cascades", {}, [made](Camera& camera) {
		Core::GameEngine* engine = GetGameEngine();
		engine->renderingmanager->AddCommand([twin = camera.GetRenderCamera(), manager = engine->renderingmanager.get(), made] {
			if (!manager->device) return;
			manager->device->conservativeraster = true;
			twin->SetVoxelCascades(true, 32, 0.5f, 3, 1);
			for (const auto& child : twin->cascadeChildren) made->fetch_add(child ? 1 : 0);
		});
	});
	EXPECT_EQ(made->load(), 3) << "the camera had its three levels while it drew";
}
