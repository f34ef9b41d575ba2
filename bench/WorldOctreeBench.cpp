// Placing, moving and querying 100,000 boxes in a world's octree, against the bounding-volume
// tree of the physics kit (btDbvt) doing the same with the same boxes and queries.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/Entity.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/OctreeNode.h"
#include "Classes/Entities/World.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"

using namespace Orvex;

namespace
{
	constexpr int BOXES = 100000;
	constexpr int QUERIES = 1000;

	// boxes[i] and moved[i] describe the same box, and the benchmarks use i to find its entity or
	// leaf, so the order must stay the same in both.
	struct Data
	{
		std::vector<Aabb> boxes;
		std::vector<Aabb> moved; // each box shifted by up to 2 units on each axis
		std::vector<Aabb> queries; // 32-unit cubes

		Data()
		{
			// A fixed seed gives the octree and the btDbvt benchmarks the same input on every run.
			std::mt19937 random(65);
			std::uniform_real_distribution<float> place(-500.0f, 500.0f);
			std::uniform_real_distribution<float> extent(0.5f, 8.0f);
			std::uniform_real_distribution<float> shift(-2.0f, 2.0f);
			for (int i = 0; i < BOXES; ++i)
			{
				const Vec3 min(place(random), place(random), place(random));
				boxes.emplace_back(min, min + Vec3(extent(random), extent(random), extent(random)));
				const Vec3 offset(shift(random), shift(random), shift(random));
				// One offset is added to both corners, so a box shifts without changing size.
				moved.emplace_back(boxes.back().min + offset, boxes.back().max + offset);
			}
			for (int i = 0; i < QUERIES; ++i)
			{
				const Vec3 min(place(random), place(random), place(random));
				queries.emplace_back(min, min + Vec3(32.0f));
			}
		}
	};

	const Data& Boxes()
	{
		static const Data data;
		return data;
	}

	// The octree's commands to the render and culling threads run on this thread between runs.
	void DrainTwinCommands()
	{
		Core::GameEngine* engine = GetGameEngine();
		engine->renderingmanager->Submit();
		engine->cullingmanager->Submit();
	}

	// Each octree benchmark calls this before building its scene, so that both managers are
	// already in single-threaded mode when DrainTwinCommands submits to them. Calling it again
	// just sets the same flags.
	void StartEngine()
	{
		Core::GameEngine* engine = GetGameEngine();
		engine->renderingmanager->singlethreaded = true;
		engine->cullingmanager->singlethreaded = true;
	}

	// What an entity's own placement does: search from its cell while the cell still holds it.
	void Place(const std::shared_ptr<World>& world, const std::shared_ptr<Entity>& entity)
	{
		// A copy, not a reference: it keeps the old cell alive and comparable through the remove
		// and add below, whatever happens to entity->octreeNode.
		const std::shared_ptr<Core::OctreeNode> current = entity->octreeNode;
		const Aabb& box = entity->bounds;
		std::shared_ptr<Core::OctreeNode> target;
		// An expired parent marks a cell with nothing above it, so the search may start there even
		// when the box sticks out. A box that has left any other cell, or an entity with no cell
		// yet, is searched for from the world's root.
		if (current && (current->bounds.Contains(box) || current->parent.expired())) target = current->FindNode(box);
		else target = world->octree->FindNode(box);
		// Staying in the same cell skips the remove and add, which is the cheap path for small
		// moves; the cell is still invalidated because a box in it may have changed.
		if (target == current)
		{
			current->Invalidate();
			return;
		}
		if (current) current->RemoveEntity(entity);
		target->AddEntity(entity);
	}

	// Construction only creates the world and the entities with their bounds. Nothing is in the
	// octree until PlaceAll runs, which lets the benchmarks time placement apart from set-up.
	struct OctreeScene
	{
		std::shared_ptr<World> world = CreateWorld();
		std::vector<std::shared_ptr<Entity>> entities;

		OctreeScene()
		{
			for (const Aabb& box : Boxes().boxes)
			{
				auto entity = std::make_shared<Pivot>();
				entity->world = world;
				entity->bounds = box;
				entity->recursivebounds = box;
				// recursivebounds has just been set by hand, so the flag is cleared to match it.
				entity->recursiveBoundsDirty = false;
				entities.push_back(entity);
			}
		}

		void PlaceAll()
		{
			for (const auto& entity : entities) Place(world, entity);
		}
	};

	btDbvtVolume Volume(const Aabb& box)
	{
		return btDbvtVolume::FromMM(btVector3(box.min.x, box.min.y, box.min.z), btVector3(box.max.x, box.max.y, box.max.z));
	}

	// collideTV calls Process for each leaf whose volume overlaps the query. Results pile up in
	// found, so the caller clears it before each query.
	struct Collector : btDbvt::ICollide
	{
		std::vector<void*> found;
		void Process(const btDbvtNode* leaf) override { found.push_back(leaf->data); }
	};

	void OctreePlace(benchmark::State& state)
	{
		StartEngine();
		for (auto _ : state)
		{
			state.PauseTiming();
			auto scene = std::make_unique<OctreeScene>();
			state.ResumeTiming();
			scene->PlaceAll();
			state.PauseTiming();
			// The scene is destroyed and the queues drained while timing is paused, so commands
			// left by this run don't carry over into the next.
			scene.reset();
			DrainTwinCommands();
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * BOXES);
	}
	BENCHMARK(OctreePlace)->Unit(benchmark::kMillisecond);

	// The placement with the render and culling threads' share of it (the twins the new cells
	// make and the commands they run), run on this thread: the whole work, which the engine
	// spreads over three threads. The bounding-volume tree has no such share.
	void OctreePlaceAndHandOver(benchmark::State& state)
	{
		StartEngine();
		for (auto _ : state)
		{
			state.PauseTiming();
			auto scene = std::make_unique<OctreeScene>();
			// Runs what building the scene posted before the clock starts, so the timed drain
			// below covers only the placement's commands.
			DrainTwinCommands();
			state.ResumeTiming();
			scene->PlaceAll();
			DrainTwinCommands();
			state.PauseTiming();
			scene.reset();
			DrainTwinCommands();
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * BOXES);
	}
	BENCHMARK(OctreePlaceAndHandOver)->Unit(benchmark::kMillisecond);

	void DbvtPlace(benchmark::State& state)
	{
		const Data& data = Boxes();
		std::vector<btDbvtVolume> volumes;
		// Converted ahead of the loop, so only the inserts are timed.
		for (const Aabb& box : data.boxes) volumes.push_back(Volume(box));
		for (auto _ : state)
		{
			btDbvt tree;
			// The data pointer is just a tag and is never dereferenced; i + 1 keeps box 0 from
			// being stored as null.
			for (std::size_t i = 0; i < volumes.size(); ++i) tree.insert(volumes[i], reinterpret_cast<void*>(i + 1));
			benchmark::DoNotOptimize(tree.m_root);
			// Emptying the tree here keeps freeing its nodes out of the timing; the destructor,
			// which runs after timing resumes, finds nothing left to free.
			state.PauseTiming();
			tree.clear();
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * BOXES);
	}
	BENCHMARK(DbvtPlace)->Unit(benchmark::kMillisecond);

	// Every box moves to its shifted place and back, so each run starts where the last began.
	void OctreeMove(benchmark::State& state)
	{
		StartEngine();
		OctreeScene scene;
		scene.PlaceAll();
		DrainTwinCommands();
		const Data& data = Boxes();
		bool there = false;
		for (auto _ : state)
		{
			// The first iteration goes to moved, the second back to boxes, and so on, so each one
			// shifts every box by the same distance.
			const std::vector<Aabb>& target = there ? data.boxes : data.moved;
			for (std::size_t i = 0; i < scene.entities.size(); ++i)
			{
				Entity& entity = *scene.entities[i];
				entity.bounds = target[i];
				entity.recursivebounds = target[i];
				Place(scene.world, scene.entities[i]);
			}
			there = !there;
		}
		state.SetItemsProcessed(state.iterations() * BOXES);
		// Commands the moves left queued run only now, after the loop, so their cost is not in the
		// result.
		DrainTwinCommands();
	}
	BENCHMARK(OctreeMove)->Unit(benchmark::kMillisecond);

	void DbvtMove(benchmark::State& state)
	{
		const Data& data = Boxes();
		btDbvt tree;
		std::vector<btDbvtNode*> leaves;
		// The returned leaves are kept because update takes the leaf itself; it reinserts that
		// same node, so the pointers stay valid through all iterations.
		for (std::size_t i = 0; i < data.boxes.size(); ++i) leaves.push_back(tree.insert(Volume(data.boxes[i]), reinterpret_cast<void*>(i + 1)));
		bool there = false;
		for (auto _ : state)
		{
			const std::vector<Aabb>& target = there ? data.boxes : data.moved;
			for (std::size_t i = 0; i < leaves.size(); ++i)
			{
				// Unlike in DbvtPlace, the conversion happens inside the timed loop. It needs a
				// named variable because update takes the volume by non-const reference.
				btDbvtVolume volume = Volume(target[i]);
				tree.update(leaves[i], volume);
			}
			there = !there;
		}
		state.SetItemsProcessed(state.iterations() * BOXES);
	}
	BENCHMARK(DbvtMove)->Unit(benchmark::kMillisecond);

	void OctreeQuery(benchmark::State& state)
	{
		StartEngine();
		OctreeScene scene;
		scene.PlaceAll();
		DrainTwinCommands();
		std::vector<std::shared_ptr<Entity>> found;
		std::size_t total = 0;
		for (auto _ : state)
		{
			// Reset on each pass, so the counter shows the hits of one round of 1,000 queries and
			// does not grow with the iteration count.
			total = 0;
			for (const Aabb& area : Boxes().queries)
			{
				// Clearing keeps the vector's capacity, so later queries seldom need to allocate.
				found.clear();
				scene.world->octree->GetEntitiesInArea(area, found);
				total += found.size();
			}
		}
		state.counters["found"] = double(total);
		state.SetItemsProcessed(state.iterations() * QUERIES);
	}
	BENCHMARK(OctreeQuery)->Unit(benchmark::kMillisecond);

	void DbvtQuery(benchmark::State& state)
	{
		const Data& data = Boxes();
		btDbvt tree;
		for (std::size_t i = 0; i < data.boxes.size(); ++i) tree.insert(Volume(data.boxes[i]), reinterpret_cast<void*>(i + 1));
		Collector collector;
		std::size_t total = 0;
		for (auto _ : state)
		{
			total = 0;
			for (const Aabb& area : data.queries)
			{
				collector.found.clear();
				tree.collideTV(tree.m_root, Volume(area), collector);
				total += collector.found.size();
			}
		}
		// Reported under the same name as in OctreeQuery, so the hit counts of the two structures
		// can be compared next to their times.
		state.counters["found"] = double(total);
		state.SetItemsProcessed(state.iterations() * QUERIES);
	}
	BENCHMARK(DbvtQuery)->Unit(benchmark::kMillisecond);
}
