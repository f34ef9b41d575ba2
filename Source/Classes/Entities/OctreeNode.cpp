#include "OctreeNode.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "../Core/GameEngine.h"
#include "../Core/PickInfo.h"
#include "../Files/Print.h"
#include "../Math/BoxAlgorithms.h"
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

		// Whether a subtree holds anything an area walk reports (view ranges 0 to 3).
		bool OctreeNodeHoldsAreaEntities(const OctreeNode& node)
		{
			return (node.counts[0] | node.counts[1] | node.counts[2] | node.counts[3]) != 0;
		}

		// Aabb::IntersectsAabb on a box given by its corners.
		bool OctreeNodeTouches(const Vec3& min, const Vec3& max, const Aabb& area)
		{
			return area.min.x <= max.x && area.min.y <= max.y && area.min.z <= max.z && min.x <= area.max.x && min.y <= area.max.y &&
				min.z <= area.max.z;
		}

		bool OctreeNodeHoldsAny(const OctreeNode& node)
		{
			return OctreeNodeHoldsAreaEntities(node) || node.counts[4] != 0;
		}

		std::shared_ptr<OctreeNode> OctreeNodeShared(OctreeNode& node)
		{
			return std::static_pointer_cast<OctreeNode>(node.SharedFromThis());
		}

		// The children whose bits are set, in index order, each with its box worked out from
		// this cell's box exactly as GetChild made it, so a child is read only when its box
		// passes the walk's test.
		template <typename Visit>
		void OctreeNodeEachHolding(const OctreeNode& node, uint8_t bits, Visit&& visit)
		{
			const Vec3 half = node.bounds.size * 0.5f;
			for (; bits != 0; bits = uint8_t(bits & (bits - 1)))
			{
				const int32_t i = std::countr_zero(unsigned(bits));
				OctreeNode* child = node.children[i].get();
				if (child == nullptr) continue;
				Vec3 min = node.bounds.min;
				if ((i & 4) != 0) min.x += half.x;
				if ((i & 2) != 0) min.y += half.y;
				if ((i & 1) != 0) min.z += half.z;
				if (!visit(*child, min, min + half)) return;
			}
		}

		// Aabb::IntersectsLine for one segment against many boxes, dividing once.
		class OctreeNodeSegment
		{
			Vec3 p0, p1;
			float reciprocal[3];
			float margin;

		public:
			OctreeNodeSegment(const Vec3& start, const Vec3& end, float grow) : p0(start), p1(end), margin(grow)
			{
				for (int axis = 0; axis < 3; ++axis) reciprocal[axis] = 1.0f / (p0[axis] - p1[axis]);
			}

			bool Crosses(const Vec3& min, const Vec3& max) const
			{
				struct Corners
				{
					Vec3 min, max;
				} box{min, max};
				return Box::IntersectsLine(box, p0, p1, reciprocal, margin);
			}
		};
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
		// The lists hold plain pointers that the entity clears when it goes: it may sit in one
		// cell only, or a cell it left behind would keep a pointer to it.
		if (const std::shared_ptr<OctreeNode> previous = entity->octreeNode) previous->RemoveEntity(entity);
		Invalidate();
		listsChanged = true;
		std::array<int32_t, VIEWRANGES> deltas{};
		deltas[range] = 1;
		if (entity->lightCount != 0)
		{
			deltas[4] = 1;
			lightHolders.Add(*entity);
			entity->inLightList = true;
		}
		AdjustCounts(deltas);
		entities[range].Add(*entity);
		entity->octreeList = range;
		entity->octreeNode = OctreeNodeShared(*this);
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
			lightHolders.Remove(entity);
			entity.inLightList = false;
		}
		AdjustCounts(deltas);
		listsChanged = true;
		OctreeNodeAssert(entities[range].Remove(entity));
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
		child->parent = OctreeNodeShared(*this);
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
		const auto up = parent.lock();
		if (!up) return;
		const auto bit = uint8_t(1u << (index.x * 4 + index.y * 2 + index.z));
		const auto mark = [bit](uint8_t& bits, bool on) { bits = on ? uint8_t(bits | bit) : uint8_t(bits & ~bit); };
		mark(up->childrenHolding, OctreeNodeHoldsAny(*this));
		mark(up->childrenHoldingArea, OctreeNodeHoldsAreaEntities(*this));
		up->AdjustCounts(deltas);
	}

	// The descent of both FindNode forms, one level at a time: the first child in index order
	// that holds the target, every child examined made on the way. A child's box is worked out
	// from its parent's exactly as GetChild made it, so the descent reads no child it passes.
	template <typename Holds>
	static OctreeNode& OctreeNodeDescend(OctreeNode& from, Holds&& holds)
	{
		OctreeNode* node = &from;
		while (node->level > 0)
		{
			const Vec3 half = node->bounds.size * 0.5f;
			OctreeNode* next = nullptr;
			for (int32_t i = 0; i < 8 && next == nullptr; ++i)
			{
				if (!node->children[i]) node->GetChild(i >> 2, (i >> 1) & 1, i & 1);
				Vec3 min = node->bounds.min;
				if ((i & 4) != 0) min.x += half.x;
				if ((i & 2) != 0) min.y += half.y;
				if ((i & 1) != 0) min.z += half.z;
				if (holds(min, min + half)) next = node->children[i].get();
			}
			if (next == nullptr) break;
			node = next;
		}
		return *node;
	}

	OctreeNode& OctreeNode::FindCell(const Aabb& box)
	{
		return OctreeNodeDescend(*this, [&box](const Vec3& min, const Vec3& max) {
			return min.x <= box.min.x && min.y <= box.min.y && min.z <= box.min.z && box.max.x <= max.x && box.max.y <= max.y && box.max.z <= max.z;
		});
	}

	std::shared_ptr<OctreeNode> OctreeNode::FindNode(const Aabb& box)
	{
		return OctreeNodeShared(FindCell(box));
	}

	std::shared_ptr<OctreeNode> OctreeNode::FindNode(const Vec3& point)
	{
		return OctreeNodeShared(OctreeNodeDescend(*this, [&point](const Vec3& min, const Vec3& max) {
			return min.x <= point.x && point.x <= max.x && min.y <= point.y && point.y <= max.y && min.z <= point.z && point.z <= max.z;
		}));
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
		// Made again whenever a hit shortens the segment.
		OctreeNodeSegment segment(start, e, radius);
		bool over = false;
		OctreeNodeEachHolding(*this, childrenHolding, [&](OctreeNode& child, const Vec3& min, const Vec3& max) {
			if (!segment.Crosses(min, max)) return true;
			if (child.Pick(start, e, info, radius, closest, filter, extra) && found())
			{
				over = true;
				return false;
			}
			if (hit) segment = OctreeNodeSegment(start, e, radius);
			return true;
		});
		if (over) return true;
		for (const auto& list : entities)
		{
			// By index from the back: a pick filter may run code that changes the list.
			const std::vector<OctreeList::Entry>& entries = list.Entries();
			for (std::size_t i = entries.size(); i-- > 0;)
			{
				if (i >= entries.size()) continue;
				const OctreeList::Entry& entry = entries[i];
				if (entry.entity == nullptr || !segment.Crosses(entry.min, entry.max)) continue;
				const auto entity = entry.lock();
				if (!entity) continue;
				// The subtree's box: a kid may lie outside its root's own box.
				OctreeNodeFreshBounds(*entity);
				if (!entity->recursivebounds.IntersectsLine(start, e, radius)) continue;
				if (entity->Pick(start, e, info, radius, closest, true, filter, extra))
				{
					if (found()) return true;
					segment = OctreeNodeSegment(start, e, radius);
				}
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
		// Few entities hold lights: they are tested by their own fresh bounds. By index, as the
		// callbacks run during the walk.
		const std::vector<OctreeList::Entry>& entries = lightHolders.Entries();
		for (std::size_t i = entries.size(); i-- > 0;)
		{
			if (i >= entries.size()) continue;
			const auto entity = entries[i].lock();
			if (entity && OctreeNodeFreshBounds(*entity).IntersectsAabb(area)) callback(entity, extra);
		}
	}

	void OctreeNode::ForEachEntityInArea(const Aabb& area, EntityCallback callback, const std::shared_ptr<Object>& extra)
	{
		OctreeNodeEachHolding(*this, childrenHoldingArea, [&](OctreeNode& child, const Vec3& min, const Vec3& max) {
			if (OctreeNodeTouches(min, max, area)) child.ForEachEntityInArea(area, callback, extra);
			return true;
		});
		std::vector<std::shared_ptr<Entity>> found;
		for (int32_t range = 0; range < 4; ++range)
		{
			// The entry's box first; the entity is read only when it touches the area.
			const auto& entries = entities[range].Entries();
			for (auto at = entries.rbegin(); at != entries.rend(); ++at)
			{
				const OctreeList::Entry& entry = *at;
				if (entry.entity == nullptr || !entry.Touches(area.min, area.max)) continue;
				const Entity& candidate = *entry.entity;
				if (candidate.hidden || candidate.octreeCategory != range) continue;
				auto entity = entry.lock();
				if (entity && OctreeNodeFreshBounds(*entity).IntersectsAabb(area)) found.push_back(std::move(entity));
			}
		}
		for (const auto& entity : found) callback(entity, extra);
	}

	void OctreeNode::GetEntitiesInArea(const Aabb& area, std::vector<std::shared_ptr<Entity>>& out)
	{
		OctreeNodeEachHolding(*this, childrenHoldingArea, [&](OctreeNode& child, const Vec3& min, const Vec3& max) {
			if (OctreeNodeTouches(min, max, area)) child.GetEntitiesInArea(area, out);
			return true;
		});
		for (int32_t range = 0; range < 4; ++range)
		{
			const auto& entries = entities[range].Entries();
			for (auto at = entries.rbegin(); at != entries.rend(); ++at)
			{
				const OctreeList::Entry& entry = *at;
				if (entry.entity == nullptr || !entry.Touches(area.min, area.max)) continue;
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
			for (const OctreeList::Entry& entry : entities[range])
			{
				if (entry.entity->renderableCount <= 0 || entry.entity->hidden) continue;
				auto entity = entry.lock();
				if (!entity || camera->IsCulled(*entity)) continue;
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
		if (!listsChanged)
		{
			// The same entities, some of them moved within the cell: the twin keeps its lists.
			OctreeNodePost([twin = renderNode, sent] { twin->SetCounts(sent); });
			return;
		}
		listsChanged = false;
		Render::RenderOctreeNode::Lists lists;
		for (int32_t range = 0; range < VIEWRANGES; ++range)
		{
			lists[range].reserve(entities[range].size());
			for (const OctreeList::Entry& entry : entities[range])
			{
				const Entity& entity = *entry.entity;
				if (entity.renderNode && entity.renderNode->cullingTwin) lists[range].push_back(entity.renderNode->cullingTwin);
			}
		}
		OctreeNodePost([twin = renderNode, sent, lists = std::move(lists)]() mutable { twin->SetContents(sent, std::move(lists), {}); });
	}

	void OctreeNode::RefreshEntity(Entity& entity)
	{
		if (entity.octreeNode.get() != this) return;
		entities[entity.octreeList].Refresh(entity);
		if (entity.inLightList) lightHolders.Refresh(entity);
	}

	void OctreeNode::CollectEntities(std::vector<std::shared_ptr<Entity>>& out) const
	{
		for (int32_t range = 0; range < 4; ++range)
		{
			for (const OctreeList::Entry& entry : entities[range])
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
