#include "OctreeNode.h"

#include <algorithm>
#include <utility>

#include "../Core/GameEngine.h"
#include "../Core/PickInfo.h"
#include "../Files/Print.h"
#include "../Rendering/Render/RenderNode.h"
#include "../Rendering/Render/RenderOctreeNode.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "../SceneObjects/Camera.h"
#include "EntitiesMessages.h"
#include "World.h"

namespace Orvex::Core
{
	namespace
	{
		template <typename Call>
		void OctreeNodePost(Call&& call)
		{
			GameEngine* engine = FindGameEngine();
			if (engine == nullptr || !engine->renderingmanager) return;
			engine->renderingmanager->AddCommand(Command(std::forward<Call>(call)));
		}

		void OctreeNodeAssert(bool condition)
		{
			if (!condition) RuntimeError(WString(EntitiesMessages::AssertFailed));
		}

		// Updates an entity's bounds when they are stale.
		const Aabb& OctreeNodeFreshBounds(Entity& entity)
		{
			if (entity.recursiveBoundsDirty) entity.UpdateBounds(BOUNDS_RECURSIVE);
			return entity.bounds;
		}
	}

	OctreeNode::OctreeNode() : renderNode(std::make_shared<Render::RenderOctreeNode>())
	{
		classname = "OctreeNode";
		OctreeNodePost([twin = renderNode] { twin->Initialize(); });
	}

	OctreeNode::~OctreeNode() = default;

	std::shared_ptr<OctreeNode> CreateOctreeNode(const Aabb& bounds, int32_t levels)
	{
		auto node = std::make_shared<OctreeNode>();
		node->bounds = bounds;
		node->bounds.Update();
		node->level = levels;
		OctreeNodePost([twin = node->renderNode, box = node->bounds] { twin->SetBounds(box); });
		return node;
	}

	void OctreeNode::Invalidate()
	{
		if (queued) return;
		const auto owner = world.lock();
		if (!owner) return;
		queued = true;
		owner->changedNodes.push_back(std::static_pointer_cast<OctreeNode>(SharedFromThis()));
	}

	void OctreeNode::AddEntity(const std::shared_ptr<Entity>& entity)
	{
		const int32_t range = entity->octreeCategory;
		OctreeNodeAssert(range >= 0 && range < VIEWRANGES);
		Invalidate();
		std::array<int32_t, VIEWRANGES> deltas{};
		deltas[range] = 1;
		if (entity->lightCount != 0)
		{
			deltas[4] = 1;
			lightHolders.push_front(entity);
			entity->lightEntry = lightHolders.begin();
			entity->inLightList = true;
		}
		AdjustCounts(deltas);
		entities[range].push_front(entity);
		entity->octreeEntry = entities[range].begin();
		entity->octreeList = range;
		entity->octreeNode = CastTo<OctreeNode>();
	}

	void OctreeNode::RemoveEntity(Entity& entity)
	{
		OctreeNodeAssert(entity.octreeNode.get() == this);
		// The entity may hold the last reference to this cell (a tree the world has replaced):
		// it goes when the removal is over.
		const std::shared_ptr<OctreeNode> keep = std::move(entity.octreeNode);
		const int32_t range = entity.octreeList;
		std::array<int32_t, VIEWRANGES> deltas{};
		deltas[range] = -1;
		if (entity.inLightList)
		{
			deltas[4] = -1;
			lightHolders.erase(entity.lightEntry);
			entity.inLightList = false;
		}
		AdjustCounts(deltas);
		const std::size_t before = entities[range].size();
		entities[range].erase(entity.octreeEntry);
		OctreeNodeAssert(entities[range].size() < before);
	}

	void OctreeNode::RemoveEntity(const std::shared_ptr<Entity>& entity)
	{
		Invalidate();
		RemoveEntity(*entity);
	}

	Aabb OctreeNode::GetChildBounds(int32_t x, int32_t y, int32_t z) const
	{
		const Vec3 half = bounds.size * 0.5f;
		Vec3 min = bounds.min;
		if (x != 0) min.x += half.x;
		if (y != 0) min.y += half.y;
		if (z != 0) min.z += half.z;
		Aabb box;
		box.min = min;
		box.max = min + half;
		box.Update();
		return box;
	}

	std::shared_ptr<OctreeNode> OctreeNode::GetChild(int32_t x, int32_t y, int32_t z)
	{
		x = x != 0 ? 1 : 0;
		y = y != 0 ? 1 : 0;
		z = z != 0 ? 1 : 0;
		std::shared_ptr<OctreeNode>& slot = children[x * 4 + y * 2 + z];
		if (slot) return slot;
		auto child = std::make_shared<OctreeNode>();
		child->world = world;
		child->parent = CastTo<OctreeNode>();
		child->index = iVec3(x, y, z);
		child->level = level - 1;
		child->bounds = GetChildBounds(x, y, z);
		slot = child;
		OctreeNodePost([twin = child->renderNode, box = child->bounds] { twin->SetBounds(box); });
		OctreeNodePost([twin = renderNode, x, y, z, childTwin = child->renderNode] { twin->SetChild(x, y, z, childTwin); });
		return child;
	}

	void OctreeNode::AdjustCounts(const std::array<int32_t, VIEWRANGES>& deltas)
	{
		Invalidate();
		for (int32_t i = 0; i < VIEWRANGES; ++i) counts[i] += deltas[i];
		if (const auto up = parent.lock()) up->AdjustCounts(deltas);
	}

	std::shared_ptr<OctreeNode> OctreeNode::FindNode(const Aabb& box)
	{
		if (level > 0)
		{
			for (int32_t i = 0; i < 8; ++i)
			{
				const auto child = GetChild(i >> 2, (i >> 1) & 1, i & 1);
				if (child->bounds.Contains(box)) return child->FindNode(box);
			}
		}
		return CastTo<OctreeNode>();
	}

	std::shared_ptr<OctreeNode> OctreeNode::FindNode(const Vec3& point)
	{
		if (level > 0)
		{
			for (int32_t i = 0; i < 8; ++i)
			{
				const auto child = GetChild(i >> 2, (i >> 1) & 1, i & 1);
				if (child->bounds.IntersectsPoint(point)) return child->FindNode(point);
			}
		}
		return CastTo<OctreeNode>();
	}

	bool OctreeNode::Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, Entity::PickFilter filter,
		const std::shared_ptr<Object>& extra)
	{
		Vec3 e = end;
		bool hit = false;
		// Returns true when the walk is over.
		const auto found = [&]() {
			if (!closest) return true;
			hit = true;
			e = info.position;
			return e == start;
		};
		for (const auto& child : children)
		{
			if (!child || !child->bounds.IntersectsLine(start, e, radius)) continue;
			if (child->Pick(start, e, info, radius, closest, filter, extra) && found()) return true;
		}
		for (auto& list : entities)
		{
			for (const auto& entry : list)
			{
				const auto entity = entry.lock();
				if (!entity) continue;
				const Aabb& box = OctreeNodeFreshBounds(*entity);
				if (!box.IntersectsLine(start, e, radius)) continue;
				if (entity->Pick(start, e, info, radius, closest, true, filter, extra) && found()) return true;
			}
		}
		return hit;
	}

	void OctreeNode::ForEachLightHolderInArea(const Aabb& area, EntityCallback callback, const std::shared_ptr<Object>& extra, bool recursive)
	{
		if (recursive)
		{
			for (const auto& child : children)
			{
				if (child && child->counts[4] != 0 && child->bounds.IntersectsAabb(area)) child->ForEachLightHolderInArea(area, callback, extra, true);
			}
		}
		for (auto entry = lightHolders.begin(); entry != lightHolders.end();)
		{
			const auto entity = entry->lock();
			if (!entity)
			{
				entry = lightHolders.erase(entry);
				continue;
			}
			++entry;
			if (OctreeNodeFreshBounds(*entity).IntersectsAabb(area)) callback(entity, extra);
		}
	}

	void OctreeNode::ForEachEntityInArea(const Aabb& area, EntityCallback callback, const std::shared_ptr<Object>& extra)
	{
		for (const auto& child : children)
		{
			if (child && child->bounds.IntersectsAabb(area)) child->ForEachEntityInArea(area, callback, extra);
		}
		std::vector<std::shared_ptr<Entity>> found;
		for (int32_t range = 0; range < 4; ++range)
		{
			auto& list = entities[range];
			for (auto entry = list.begin(); entry != list.end();)
			{
				auto entity = entry->lock();
				if (!entity)
				{
					entry = list.erase(entry);
					continue;
				}
				++entry;
				if (entity->hidden || entity->octreeCategory != range) continue;
				if (OctreeNodeFreshBounds(*entity).IntersectsAabb(area)) found.push_back(std::move(entity));
			}
		}
		for (const auto& entity : found) callback(entity, extra);
	}

	void OctreeNode::GetEntitiesInArea(const Aabb& area, std::vector<std::shared_ptr<Entity>>& out)
	{
		for (const auto& child : children)
		{
			if (child && child->bounds.IntersectsAabb(area)) child->GetEntitiesInArea(area, out);
		}
		for (int32_t range = 0; range < 4; ++range)
		{
			for (const auto& entry : entities[range])
			{
				auto entity = entry.lock();
				if (entity && OctreeNodeFreshBounds(*entity).IntersectsAabb(area)) out.push_back(std::move(entity));
			}
		}
	}

	void OctreeNode::CollectVisible(const std::shared_ptr<Camera>& camera, VisibleCallback callback, const std::shared_ptr<Object>& extra)
	{
		++camera->octreeNodesVisited;
		bounds.Update();
		const float distance = bounds.DistanceToPoint(camera->GetPosition());
		int32_t first = 0;
		if (camera->projectionMode == PROJECTION_PERSPECTIVE)
		{
			const auto owner = camera->GetWorld();
			if (!owner) RuntimeError(WString(EntitiesMessages::ShouldNotHappen));
			first = 4;
			if (distance < owner->viewDistances[0]) first = 0;
			else if (distance < owner->viewDistances[1]) first = 1;
			else if (distance < owner->viewDistances[2]) first = 2;
			else if (distance < camera->range.y) first = 3;
		}
		if (counts[4] == 0 && first <= 3 && std::all_of(counts.begin() + first, counts.begin() + 4, [](int32_t n) { return n == 0; })) return;
		// Gathered first, so a callback may move what it is given.
		std::vector<std::shared_ptr<Entity>> seen;
		for (int32_t range = first; range < VIEWRANGES; ++range)
		{
			for (const auto& entry : entities[range])
			{
				auto entity = entry.lock();
				if (!entity || entity->renderableCount <= 0 || entity->hidden || camera->IsCulled(*entity)) continue;
				seen.push_back(std::move(entity));
			}
		}
		for (const auto& entity : seen) callback(camera, entity, extra);
	}

	void OctreeNode::SendContents()
	{
		queued = false;
		Render::RenderOctreeNode::Counts sent{};
		std::copy(counts.begin(), counts.end(), sent.begin());
		Render::RenderOctreeNode::Lists lists;
		for (int32_t range = 0; range < VIEWRANGES; ++range)
		{
			for (const auto& entry : entities[range])
			{
				const auto entity = entry.lock();
				if (entity && entity->renderNode && entity->renderNode->cullingTwin) lists[range].push_back(entity->renderNode->cullingTwin);
			}
		}
		OctreeNodePost([twin = renderNode, sent, lists = std::move(lists)]() mutable { twin->SetContents(sent, std::move(lists), {}); });
	}

	void OctreeNode::CollectEntities(std::vector<std::shared_ptr<Entity>>& out) const
	{
		for (int32_t range = 0; range < 4; ++range)
		{
			for (const auto& entry : entities[range])
			{
				if (auto entity = entry.lock()) out.push_back(std::move(entity));
			}
		}
		for (const auto& child : children)
		{
			if (child) child->CollectEntities(out);
		}
	}
}
