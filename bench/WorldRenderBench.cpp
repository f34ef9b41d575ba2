// The main thread's share of a frame with 10,000 moving models: a world's render call (the
// frame's upkeep, the octree refiling of every moved model, one transform command per model and
// the frame's own commands) against the bare loop a render-side harness runs to post the same
// 10,000 transforms to render nodes. Both post into a rendering manager that counts and drops the
// commands, so only what the main thread spends is timed; the models are moved outside the timing.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <Orvex.h>
#include "Classes/Assets/Framebuffer.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/World.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Rendering/Render/RenderNode.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Platform/HeadlessDisplay.h"

using namespace Orvex;

namespace
{
	constexpr int32_t MODELS = 10'000;

	class WorldRenderBenchManager : public Render::RenderingThreadManager
	{
	public:
		int64_t posted = 0;

		void AddCommand(Core::Command) override
		{
			++posted;
		}
	};

	struct WorldRenderBenchScene
	{
		std::shared_ptr<WorldRenderBenchManager> manager = std::make_shared<WorldRenderBenchManager>();
		std::shared_ptr<Framebuffer> framebuffer;
		std::shared_ptr<World> world;
		std::vector<std::shared_ptr<Model>> models;
		std::vector<std::shared_ptr<Render::RenderNode>> nodes;

		WorldRenderBenchScene()
		{
			Core::GameEngine* engine = GetGameEngine();
			engine->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			manager->singlethreaded = true;
			engine->renderingmanager = manager;
			framebuffer = CreateFramebuffer(CreateWindow(u"Bench", 0, 0, 320, 240, std::shared_ptr<Display>(), WINDOW_TITLEBAR));
			world = CreateWorld();
			const auto mesh = CreateMesh(3, {}, {});
			mesh->AddVertex(-0.5f, -0.5f, 0.0f);
			mesh->AddVertex(0.5f, -0.5f, 0.0f);
			mesh->AddVertex(0.0f, 0.5f, 0.0f);
			mesh->AddPrimitive(0, 1, 2, 0);
			mesh->Finalize();
			for (int32_t index = 0; index < MODELS; ++index)
			{
				auto model = CreateModel(world);
				model->AddMesh(mesh, 0);
				model->SetPosition(float(index % 100) * 2.0f, 0.0f, float(index / 100) * 2.0f);
				models.push_back(model);
				nodes.push_back(std::make_shared<Render::RenderNode>());
			}
			// The first frame's set-up and the first placement of every model.
			world->Render(framebuffer, false, 0);
		}
	};

	WorldRenderBenchScene& WorldRenderBenchShared()
	{
		static WorldRenderBenchScene scene;
		return scene;
	}

	void BM_WorldRenderMovingModels(benchmark::State& state)
	{
		WorldRenderBenchScene& scene = WorldRenderBenchShared();
		float step = 0.0f;
		const int64_t before = scene.manager->posted;
		for (auto _ : state)
		{
			state.PauseTiming();
			step += 0.01f;
			for (int32_t index = 0; index < MODELS; ++index) scene.models[std::size_t(index)]->Translate(0.01f, step * 0.001f, 0.0f);
			state.ResumeTiming();
			scene.world->Render(scene.framebuffer, false, 0);
		}
		state.counters["commands/frame"] = double(scene.manager->posted - before) / double(state.iterations());
		state.SetItemsProcessed(int64_t(state.iterations()) * MODELS);
	}
	BENCHMARK(BM_WorldRenderMovingModels)->Unit(benchmark::kMicrosecond);

	void BM_HarnessPostsTransforms(benchmark::State& state)
	{
		WorldRenderBenchScene& scene = WorldRenderBenchShared();
		Render::RenderingThreadManager& manager = *scene.manager;
		float step = 0.0f;
		for (auto _ : state)
		{
			step += 0.01f;
			for (int32_t index = 0; index < MODELS; ++index)
			{
				const Vec3 position(float(index % 100) * 2.0f + step, step * 0.001f, float(index / 100) * 2.0f);
				const Mat4 matrix(position, Quat(), Vec3(1.0f));
				manager.AddCommand(Core::Command([node = scene.nodes[std::size_t(index)], matrix, position] {
					node->SetMatrix(matrix, position, Quat(), Vec3(1.0f), Vec4(1.0f), Vec3(), Vec3());
				}));
			}
			manager.Submit();
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * MODELS);
	}
	BENCHMARK(BM_HarnessPostsTransforms)->Unit(benchmark::kMicrosecond);
}
