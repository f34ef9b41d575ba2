#include <algorithm>
#include <cmath>

#include "../Core/GameEngine.h"
#include "../Core/PickInfo.h"
#include "../Files/BufferPool.h"
#include "../Files/Print.h"
#include "../Math/MathFunctions.h"
#include "../Rendering/Render/RenderNode.h"
#include "../Rendering/Render/RenderWorld.h"
#include "../Rendering/Vulkan/RenderThreadResult.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "../Scripting/ScriptFunction.h"
#include "../Window/Event.h"
#include "EntitiesMessages.h"
#include "Entity.h"
#include "OctreeNode.h"
#include "OctreeSendBatch.h"
#include "World.h"

// The world's spatial upkeep: entities queue themselves when they change, and the world drains
// the queues before every spatial query and at each render.

namespace Orvex
{
	namespace
	{
		// A moved caster's light refit: the small move of one cell is refitted once, with the
		// merged box.
		constexpr float WorldUpkeepSmallMove = 8.0f;
		// Velocities are per second at a fixed 60 Hz frame.
		constexpr float WorldUpkeepFrameRate = 60.0f;

		Render::RenderingThreadManager* WorldUpkeepRenderManager()
		{
			Core::GameEngine* engine = FindGameEngine();
			return engine != nullptr ? engine->renderingmanager.get() : nullptr;
		}

		// The box a refit is given, carried by the walk instead of a shared scratch, so refits
		// may nest.
		class WorldUpkeepRefit : public Object
		{
		public:
			Aabb box;
		};

		// Light holders add to the root's count of range 4 (with the entities of that range),
		// so a root whose count is 0 holds no light anywhere below it.
		bool WorldUpkeepHasLights(const World& world)
		{
			return !world.octree || world.octree->counts[4] != 0;
		}

		void WorldUpkeepRefitLight(std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra)
		{
			const auto& refit = static_cast<const WorldUpkeepRefit&>(*extra);
			entity->RefitShadow(refit.box);
			for (const std::shared_ptr<Entity>& kid : entity->kids)
			{
				if (kid->lightCount > 0) WorldUpkeepRefitLight(kid, extra);
			}
		}

		// One entity's transform as the hand-over gives it to its render node: the matrix, then a
		// snap of the motion (a fresh placement), then a change of the hidden state, in that order.
		struct WorldUpkeepHandover
		{
			std::shared_ptr<Render::RenderNode> node;
			Mat4 matrix;
			Quat rotation;
			Vec4 color;
			Vec3 position;
			Vec3 scale;
			Vec3 velocity;
			bool snap = false;
			bool hiddenChanged = false;
			bool hide = false;

			void Apply() const
			{
				node->SetMatrix(matrix, position, rotation, scale, color, velocity, Vec3());
				if (snap) node->SnapToCurrent();
				if (hiddenChanged) node->SetHidden(hide);
			}
		};

		// What the hand-over's command holds; its references go ahead-first when it ends.
		struct WorldUpkeepHandoverList
		{
			std::vector<WorldUpkeepHandover> records;

			explicit WorldUpkeepHandoverList(std::vector<WorldUpkeepHandover>&& made) noexcept : records(std::move(made)) {}
			WorldUpkeepHandoverList(const WorldUpkeepHandoverList&) = default;
			WorldUpkeepHandoverList(WorldUpkeepHandoverList&&) noexcept = default;
			~WorldUpkeepHandoverList()
			{
				Core::ReleaseAhead(records, [](WorldUpkeepHandover& record) -> std::shared_ptr<Render::RenderNode>& { return record.node; });
			}
		};

		// The function and the extra value of one script area walk.
		class WorldUpkeepScriptWalk : public Object
		{
		public:
			Script::ScriptFunction function;
			Script::ScriptFunction extra;
		};

		void WorldUpkeepScriptCallback(std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra)
		{
			const auto& walk = static_cast<const WorldUpkeepScriptWalk&>(*extra);
			if (!walk.function.Valid()) return;
			// Script errors are reported by the protected call; the walk goes on.
			walk.function.Call(std::static_pointer_cast<Object>(entity), walk.extra);
		}

		// What an area walk found, gathered before any callback runs.
		class WorldUpkeepGathered : public Object
		{
		public:
			std::vector<std::shared_ptr<Entity>> entities;
		};

		void WorldUpkeepGather(std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra)
		{
			static_cast<WorldUpkeepGathered&>(*extra).entities.push_back(std::move(entity));
		}
	}

	void World::SetSize(float newSize)
	{
		// An endless or missing size would give the tree no count of levels at all.
		if (newSize == size || !(newSize > 0.0f) || !std::isfinite(newSize)) return;
		for (const MovedEntity& record : movedEntities)
		{
			if (const auto entity = record.entity.lock()) entity->shadowQueued = false;
		}
		movedEntities.clear();
		size = newSize;
		const float half = size * 0.5f;
		bounds = Aabb(Vec3(-half, -half - 10.0f, -half), Vec3(half));
		const int32_t levels = int32_t(std::round(std::log2(size / 32.0f))) + 1;
		octree = Core::CreateOctreeNode(bounds, std::max(levels, 0));
		octree->world = CastTo<World>();
		if (Render::RenderingThreadManager* manager = WorldUpkeepRenderManager())
			manager->AddCommand(Core::Command([twin = renderWorld, root = octree->renderNode] { twin->SetOctree(root); }));
		// Left in the old tree the roots would no longer be drawn or found until they moved.
		for (const std::shared_ptr<Entity>& entity : GetEntities())
		{
			if (entity->octreeNode && !entity->GetParent())
			{
				entity->RemoveFromOctree();
				pendingPlacement.insert(entity);
			}
		}
		FlushOctree();
	}

	std::vector<std::shared_ptr<Entity>> World::GetEntitiesInArea(const Aabb& area)
	{
		StartPendingComponents();
		ClearFrameReferences();
		FlushOctree();
		std::vector<std::shared_ptr<Entity>> found;
		if (octree) octree->GetEntitiesInArea(area, found);
		return found;
	}

	void World::ForEachEntityInArea(const Aabb& area, AreaCallback callback, std::shared_ptr<Object> extra)
	{
		ClearFrameReferences();
		FlushOctree();
		if (!octree || callback == nullptr) return;
		// A callback may change the world (resize it, move, make or free entities): the octree
		// walk ends before the first call, so none of its cells can go while it runs.
		const auto gathered = std::make_shared<WorldUpkeepGathered>();
		octree->ForEachEntityInArea(area, &WorldUpkeepGather, gathered);
		for (const std::shared_ptr<Entity>& entity : gathered->entities) callback(entity, extra);
	}

	void World::ForEachEntityInArea(const Aabb& area, const Script::ScriptFunction& function, const Script::ScriptFunction& extra)
	{
		auto walk = std::make_shared<WorldUpkeepScriptWalk>();
		walk->function = function;
		walk->extra = extra;
		ForEachEntityInArea(area, &WorldUpkeepScriptCallback, walk);
	}

	PickInfo World::Pick(const Vec3& start, const Vec3& end, float radius, bool closest, PickFilter filter, std::shared_ptr<Object> extra)
	{
		PickInfo info;
		ClearFrameReferences();
		FlushOctree();
		if (octree) info.hit = octree->Pick(start, end, info, radius, closest, filter, extra);
		return info;
	}

	PickInfo World::Pick(float x0, float y0, float z0, float x1, float y1, float z1, float radius, bool closest, PickFilter filter,
		std::shared_ptr<Object> extra)
	{
		return Pick(Vec3(x0, y0, z0), Vec3(x1, y1, z1), radius, closest, filter, std::move(extra));
	}

	void World::ClearFrameReferences()
	{
		frameReferences.clear();
	}

	void World::FlushOctree()
	{
		// A flush started inside another sends what the outer one made so far first, and its own
		// before the outer one goes on, so that nothing changes places.
		Core::OctreeSendBatch own;
		Core::OctreeSendBatch* const outer = octreeBatch;
		Core::OctreeSendBatch& batch = outer != nullptr ? *outer : own;
		batch.Post();
		struct Post
		{
			World& world;
			Core::OctreeSendBatch* outer;
			Core::OctreeSendBatch& batch;
			// Also when a placement fails part way: what was made so far goes.
			~Post()
			{
				world.octreeBatch = outer;
				batch.Post();
			}
		} post{*this, outer, batch};
		octreeBatch = &batch;
		batch.Reserve(pendingPlacement.size(), 0);
		// Placing may queue further roots (a placement that finds stale bounds); they wait for
		// the next flush.
		pendingPlacement.Drain([](Entity& entity) { entity.UpdateOctree(true); },
			[](const Entity& entity, std::size_t distance) {
				if (const Core::OctreeNode* cell = entity.octreeNode.get()) cell->PrefetchPlacement(entity, distance < EntityQueue::AHEAD / 2);
			});
		// Swapped with a spare kept from the last flush, so the list's storage is reused.
		std::swap(changedNodes, sendingNodes);
		// The cells lie anywhere in the heap as well: the loop asks for the lines of the cell
		// AHEAD places on, and then through it for its twin's. Each reference is let go at once,
		// while its counts are at hand.
		constexpr std::size_t AHEAD = EntityQueue::AHEAD;
		batch.Reserve(0, sendingNodes.size());
		for (std::size_t i = 0; i < sendingNodes.size(); ++i)
		{
			if (i + AHEAD < sendingNodes.size()) sendingNodes[i + AHEAD]->PrefetchSending(false);
			if (i + AHEAD / 2 < sendingNodes.size()) sendingNodes[i + AHEAD / 2]->PrefetchSending(true);
			const std::shared_ptr<Core::OctreeNode> node = std::move(sendingNodes[i]);
			node->SendContents(batch);
		}
		sendingNodes.clear();
	}

	void World::UpdateMovedEntities()
	{
		// Swapped with a spare kept from the last call, so the records' storage is reused.
		std::swap(movedEntities, refittingEntities);
		struct Finish
		{
			std::vector<MovedEntity>& records;
			~Finish()
			{
				records.clear();
			}
		} finish{refittingEntities};
		// Without a light in the tree no refit can find one: the records only lose their marks.
		const bool lights = WorldUpkeepHasLights(*this);
		for (const MovedEntity& record : refittingEntities)
		{
			if (!lights)
			{
				if (record.entity.expired()) continue;
				Entity& entity = *record.caster;
				if (!entity.shadowQueued && !entity.GetHidden(true)) RuntimeError(EntitiesMessages::AssertFailed);
				entity.shadowQueued = false;
				continue;
			}
			const std::shared_ptr<Entity> entity = record.entity.lock();
			const std::shared_ptr<Core::OctreeNode> recorded = record.node.lock();
			const bool hadOld = !record.hidden && recorded;
			std::shared_ptr<Core::OctreeNode> current;
			Aabb now;
			if (entity && !entity->GetHidden(true))
			{
				if (!entity->shadowQueued) RuntimeError(EntitiesMessages::AssertFailed);
				if (entity->castShadows && entity->octreeNode)
				{
					current = entity->octreeNode;
					if (entity->recursiveBoundsDirty) entity->UpdateBounds(BOUNDS_RECURSIVE);
					now = entity->recursivebounds;
				}
			}
			if (hadOld && current == recorded && record.bounds.center.DistanceToPoint(now.center) < WorldUpkeepSmallMove)
			{
				Aabb merged = record.bounds;
				merged.min = Min(merged.min, now.min);
				merged.max = Max(merged.max, now.max);
				merged.Update();
				RefitLights(recorded, merged);
			}
			else
			{
				if (hadOld) RefitLights(recorded, record.bounds);
				if (current) RefitLights(current, now);
			}
			if (entity) entity->shadowQueued = false;
		}
	}

	void World::RefitLights(const std::shared_ptr<Core::OctreeNode>& node, const Aabb& box)
	{
		if (!node || !WorldUpkeepHasLights(*this)) return;
		auto refit = std::make_shared<WorldUpkeepRefit>();
		refit->box = box;
		node->ForEachLightHolderInArea(box, &WorldUpkeepRefitLight, refit, true);
		for (std::shared_ptr<Core::OctreeNode> up = node->parent.lock(); up; up = up->parent.lock())
			up->ForEachLightHolderInArea(box, &WorldUpkeepRefitLight, refit, false);
	}

	void World::FlushTransforms()
	{
		Render::RenderingThreadManager* manager = WorldUpkeepRenderManager();
		// The frame's transforms travel as one command: per entity a record in a flat list
		// instead of a command of its own through the manager.
		std::vector<WorldUpkeepHandover> handover;
		if (manager != nullptr) handover.reserve(transformDirty.size());
		struct Post
		{
			Render::RenderingThreadManager* manager;
			std::vector<WorldUpkeepHandover>& records;
			// Also when a drain fails part way: what was taken from the queue is handed over.
			~Post()
			{
				if (manager == nullptr || records.empty()) return;
				manager->AddCommand(Core::Command([list = WorldUpkeepHandoverList(std::move(records))] {
					for (const WorldUpkeepHandover& record : list.records) record.Apply();
				}));
			}
		} post{manager, handover};
		transformDirty.Drain([manager, &handover](Entity& e) {
			if (!e.renderNode) return;
			const Vec3 at = e.GetPosition(true);
			const Vec3 velocity = e.motionReset || e.freshPlacement ? Vec3() : (at - e.previousPosition) * WorldUpkeepFrameRate;
			WorldUpkeepHandover* record = nullptr;
			if (manager != nullptr)
			{
				// The storage itself, not the entity's read-only views: each view is a pointer kept
				// far from the fields the frame reads, one more cache miss per entity.
				record = &handover.emplace_back(WorldUpkeepHandover{e.renderNode, e.m_matrix, e.m_quaternion, e.color, e.m_position, e.m_scale, velocity});
			}
			e.previousPosition = at;
			e.sentMatrix = e.m_matrix;
			if (e.motionReset)
			{
				e.motionReset = false;
				if (record != nullptr) record->snap = true;
			}
			const bool hide = e.GetHidden(true);
			if (hide != e.hiddenSent)
			{
				e.hiddenSent = hide;
				if (record != nullptr)
				{
					record->hiddenChanged = true;
					record->hide = hide;
				}
			}
			e.freshPlacement = false;
		});
	}

	void World::ProcessRenderResults()
	{
		Render::RenderingThreadManager* manager = WorldUpkeepRenderManager();
		if (manager == nullptr) return;
		std::vector<std::shared_ptr<Object>> taken;
		manager->GetResults(taken);
		Core::GameEngine* engine = FindGameEngine();
		for (const auto& taking : taken)
		{
			const auto result = std::dynamic_pointer_cast<Render::RenderThreadResult>(taking);
			if (!result) continue;
			const std::shared_ptr<World> owner = result->world.lock();
			// Their last references go here, on the main thread.
			result->releasedObjects.clear();
			for (const Event& event : result->events) EmitEvent(event, true);
			for (auto& buffer : result->returnedBuffers)
			{
				if (engine != nullptr && engine->bufferpool) engine->bufferpool->Release(std::move(buffer));
			}
			result->returnedBuffers.clear();
			if (!owner) continue;
			owner->renderstats = owner->recordStats ? result->stats : RenderStats();
			for (std::size_t i = 0; i < result->entities.size() && i < result->positions.size(); ++i)
			{
				if (const auto entity = result->entities[i].lock()) entity->SetPosition(result->positions[i]);
			}
			const bool skeletons = result->visibleSkeletons && !result->visibleSkeletons->empty();
			if (skeletons || result->rendered)
			{
				owner->visibleSkeletons.clear();
				if (result->visibleSkeletons) owner->visibleSkeletons.assign(result->visibleSkeletons->begin(), result->visibleSkeletons->end());
			}
		}
	}
}
