// Frames of 100, 1,000 and 10,000 separate models of the textured box sample at 1280x720 on the
// render device (lavapipe here), headless: the file read once by LoadModel and instanced by
// Instantiate on the grid of the instanced-cube bench, each frame made by the world's render call
// with the render and culling managers running on this thread, so a frame is timed from the call
// to its presentation. Against it the raw Vulkan program of that bench drawing as many textured
// cubes of the same size in the same places, seen through the engine camera's matrix. The culling
// cycle's pacing (it rests out what is left of its 30 ms) is left out: on its own thread it
// delays no frame, and run on this one it would be most of every frame.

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
#include "Classes/Rendering/Render/RenderCamera.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Classes/SceneObjects/Camera.h"
#include "InstancedCubeRaw.h"
#include "Platform/HeadlessDisplay.h"
#include "TestPaths.h"

using namespace Orvex;
using namespace OrvexBench;

namespace
{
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
			engine->cullingmanager->SetTimeSource(nullptr, [](uint32_t) {});
			plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
			framebuffer = CreateFramebuffer(CreateWindow(u"Boxes", 0, 0, InstancedCubeWidth, InstancedCubeHeight, std::shared_ptr<Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS));
			if (!framebuffer) return;
			world = CreateWorld();
			world->SetAmbientLight(1.0f, 1.0f, 1.0f);
			camera = CreateCamera(world);
			const std::string path = OrvexTest::TestDataDir() + "/gltf/BoxTextured/BoxTextured.gltf";
			const auto first = LoadModel(world, WString(path.c_str()), LOAD_QUIET);
			if (!first) return;
			models.push_back(first);
			ready = true;
		}

		// About count models on the grid (the first is the loaded one, the others its instances),
		// and the first frames, which make the world's resources and upload what is new.
		void Fill(int32_t count)
		{
			const std::vector<Vec3> positions = InstancedCubePositions(count);
			if (positions.size() == models.size() && models.size() > 1) return;
			if (models.size() > positions.size()) models.resize(positions.size());
			while (models.size() < positions.size()) models.push_back(models.front()->base->Instantiate(world));
			for (size_t i = 0; i < positions.size(); ++i) models[i]->SetPosition(positions[i].x, positions[i].y, positions[i].z);
			for (int frame = 0; frame < 3; ++frame) world->Render(framebuffer, false, 0);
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
		scene.Fill(int32_t(state.range(0)));
		for (auto _ : state) scene.world->Render(scene.framebuffer, false, 0);
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.models.size()));
		state.counters["models"] = double(scene.models.size());
	}
	// The work is partly the device's (lavapipe's threads): real time, and beside it the whole
	// process's CPU time, which on a shared machine tells engine and raw apart more steadily.
	BENCHMARK(BM_WorldRenderTexturedBoxes)->ArgName("models")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

	void BM_RawVulkanTexturedCubes(benchmark::State& state)
	{
		GLTFInstancesScene& scene = GLTFInstancesShared();
		if (!scene.ready) return state.SkipWithError("no Vulkan device or no sample");
		scene.Fill(int32_t(state.range(0)));
		const auto renderCamera = scene.camera->GetRenderCamera();
		if (!renderCamera) return state.SkipWithError("no render camera");
		InstancedCubeRaw raw(renderCamera->viewProjection[0], int32_t(state.range(0)), true);
		if (!raw.ready) return state.SkipWithError("no raw Vulkan device");
		raw.Frame();
		InstancedCubePixels(raw.ReadFrame(), true, ("raw-textured" + std::to_string(state.range(0))).c_str());
		for (auto _ : state) raw.Frame();
		state.SetItemsProcessed(state.iterations() * raw.instances);
		state.counters["models"] = double(raw.instances);
	}
	BENCHMARK(BM_RawVulkanTexturedCubes)->ArgName("models")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}
