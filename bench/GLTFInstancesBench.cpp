// A frame of 1,000 instances of the textured box sample at 1280x720 on the render device (lavapipe
// here), headless: the file read once by LoadModel, instanced 1,000 times on the grid of the
// instanced-cube bench (InstancedCubeBench, whose raw Vulkan program draws 1,000 cubes of the same
// size there), each frame made by the world's render call with the render and culling managers
// running on this thread, so a frame is timed from the call to its presentation.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <Orvex.h>
#include "Classes/Assets/Framebuffer.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/World.h"
#include "Classes/Loaders/Plugin.h"
#include "Classes/Models/LoadModel.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBase.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Classes/SceneObjects/Camera.h"
#include "Platform/HeadlessDisplay.h"
#include "TestPaths.h"

using namespace Orvex;

namespace
{
	constexpr int32_t GLTFInstancesColumns = 40;
	constexpr int32_t GLTFInstancesRows = 25;

	struct GLTFInstancesScene
	{
		std::shared_ptr<Plugin> plugin;
		std::shared_ptr<Framebuffer> framebuffer;
		std::shared_ptr<World> world;
		std::shared_ptr<Camera> camera;
		std::vector<std::shared_ptr<Model>> models;
		bool ready = false;

		GLTFInstancesScene()
		{
			Core::GameEngine* engine = GetGameEngine();
			engine->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			engine->renderingmanager->singlethreaded = true;
			engine->cullingmanager->singlethreaded = true;
			plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
			framebuffer = CreateFramebuffer(CreateWindow(u"Boxes", 0, 0, 1280, 720, std::shared_ptr<Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS));
			if (!framebuffer) return;
			world = CreateWorld();
			world->SetAmbientLight(1.0f, 1.0f, 1.0f);
			camera = CreateCamera(world);
			const std::string path = OrvexTest::TestDataDir() + "/gltf/BoxTextured/BoxTextured.gltf";
			const auto first = LoadModel(world, WString(path.c_str()), LOAD_QUIET);
			if (!first) return;
			for (int32_t row = 0; row < GLTFInstancesRows; ++row)
			{
				for (int32_t column = 0; column < GLTFInstancesColumns; ++column)
				{
					const auto model = models.empty() ? first : first->base->Instantiate(world);
					model->SetPosition((float(column) - 19.5f) * 1.5f, (float(row) - 12.0f) * 1.5f, 30.0f);
					models.push_back(model);
				}
			}
			// The first frames make the world's resources and upload the meshes and texture.
			for (int frame = 0; frame < 3; ++frame) world->Render(framebuffer, false, 0);
			ready = true;
		}
	};

	GLTFInstancesScene& GLTFInstancesShared()
	{
		static GLTFInstancesScene scene;
		return scene;
	}

	void BM_WorldRenderTexturedBoxes(benchmark::State& state)
	{
		GLTFInstancesScene& scene = GLTFInstancesShared();
		if (!scene.ready) return state.SkipWithError("no Vulkan device or no sample");
		for (auto _ : state) scene.world->Render(scene.framebuffer, false, 0);
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.models.size()));
	}
	// The work is partly the device's (lavapipe's threads): real time.
	BENCHMARK(BM_WorldRenderTexturedBoxes)->Unit(benchmark::kMillisecond)->UseRealTime();
}
