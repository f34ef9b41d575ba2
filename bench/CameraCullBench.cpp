// A camera's main-thread culling test (its view hull against each entity's sphere and box, then
// the view range) over 10,000 entities, against the bare test a renderer would write: the sphere
// against the six planes of the same hull.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/World.h"
#include "Classes/Math/ConvexHull.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Classes/SceneObjects/Camera.h"
#include "Classes/SceneObjects/Face.h"

using namespace Orvex;

namespace
{
	constexpr int CAMERACULL_ENTITIES = 10000;

	struct CameraCullScene
	{
		std::shared_ptr<World> world;
		std::shared_ptr<Camera> camera;
		std::vector<std::shared_ptr<Pivot>> entities;

		CameraCullScene()
		{
			Core::GameEngine* engine = GetGameEngine();
			// Set before the world is created, so the whole scene is built with both managers in
			// this mode.
			engine->renderingmanager->singlethreaded = true;
			engine->cullingmanager->singlethreaded = true;
			world = CreateWorld();
			camera = CreateCamera(world);
			camera->SetFOV(70.0f);
			camera->SetRange(0.1f, 400.0f);
			camera->SetTargetSize(iVec2(1280, 720));
			camera->SetPosition(0.0f, 10.0f, -50.0f);
			camera->SetRotation(10.0f, 20.0f, 0.0f);
			// Entities everywhere around the camera: about a fifth are in view.
			std::mt19937 random(70);
			std::uniform_real_distribution<float> place(-400.0f, 400.0f);
			std::uniform_real_distribution<float> size(0.25f, 4.0f);
			for (int i = 0; i < CAMERACULL_ENTITIES; ++i)
			{
				auto entity = CreatePivot(world);
				entity->SetPickRadius(size(random));
				entity->SetPickMode(1);
				// Spreads the entities over 800 units in x and z but only 80 in y, since the
				// height is scaled by 0.1.
				entity->SetPosition(place(random), place(random) * 0.1f, place(random));
				entities.push_back(std::move(entity));
			}
			// Done once in the constructor, so none of this work falls inside a timed loop.
			world->FlushOctree();
			engine->renderingmanager->Submit();
			engine->cullingmanager->Submit();
		}
	};

	CameraCullScene& CameraCullData()
	{
		// Built on the first call and then shared, so both benchmarks test the same entities and
		// camera. Each calls this ahead of its loop, which keeps the building untimed.
		static CameraCullScene scene;
		return scene;
	}

	void CameraIsCulled(benchmark::State& state)
	{
		CameraCullScene& scene = CameraCullData();
		int64_t seen = 0;
		for (auto _ : state)
		{
			// Reset on every pass, so the counter reports the entities seen in one pass and not a
			// sum that grows with the iterations.
			seen = 0;
			for (const auto& entity : scene.entities) seen += scene.camera->IsCulled(*entity) ? 0 : 1;
			benchmark::DoNotOptimize(seen);
		}
		state.counters["visible"] = double(seen);
		state.SetItemsProcessed(state.iterations() * CAMERACULL_ENTITIES);
	}
	BENCHMARK(CameraIsCulled)->Unit(benchmark::kMicrosecond);

	void BareSphereAgainstPlanes(benchmark::State& state)
	{
		CameraCullScene& scene = CameraCullData();
		std::vector<Plane> planes;
		// Copied into one flat array, so that following the face pointers is not part of the
		// measured test.
		for (const auto& face : scene.camera->frustum->faces) planes.push_back(face->plane);
		int64_t seen = 0;
		for (auto _ : state)
		{
			seen = 0;
			for (const auto& entity : scene.entities)
			{
				const Aabb& box = entity->bounds;
				bool inside = true;
				// Distances grow toward the outside of the hull. With radius 2, a center 1.5
				// beyond a plane still passes and one 2.5 beyond fails. After the first failure
				// the distance is no longer computed, though the loop runs on. A sphere near a
				// corner can pass every plane and still lie outside the hull.
				for (const Plane& plane : planes) inside = inside && plane.DistanceToPoint(box.center) <= box.radius;
				seen += inside ? 1 : 0;
			}
			benchmark::DoNotOptimize(seen);
		}
		state.counters["visible"] = double(seen);
		// Counts entities, not passes, so both benchmarks report a rate per entity that can be
		// compared directly.
		state.SetItemsProcessed(state.iterations() * CAMERACULL_ENTITIES);
	}
	BENCHMARK(BareSphereAgainstPlanes)->Unit(benchmark::kMicrosecond);
}
