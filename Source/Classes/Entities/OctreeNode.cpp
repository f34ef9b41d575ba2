#include "OctreeNode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "../../Platform/Threads.h"
#include "../Core/GameEngine.h"
#include "../Core/PickInfo.h"
#include "../Files/Print.h"
#include "../Math/BoxAlgorithms.h"
#include "../Rendering/Render/RenderNode.h"
#include "../Rendering/Render/RenderOctreeNode.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "../SceneObjects/Camera.h"
#include "EntitiesMessages.h"
#include "OctreePickTree.h"
#include "OctreeSendBatch.h"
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

		// The lower corner of child i (x * 4 + y * 2 + z) of a cell whose children are half wide.
		Vec3 OctreeNodeChildMin(const OctreeNode& node, int32_t i, const Vec3& half)
		{
			Vec3 min = node.bounds.min;
			if ((i & 4) != 0) min.x += half.x;
			if ((i & 2) != 0) min.y += half.y;
			if ((i & 1) != 0) min.z += half.z;
			return min;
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
				const Vec3 min = OctreeNodeChildMin(node, i, half);
				if (!visit(*child, min, min + half)) return;
			}
		}

		// Asks for the reference counts that make_shared puts just ahead of an object, and with
		// first also for the object's first line.
		void OctreeNodeAsk(const void* object, bool first)
		{
			const char* at = static_cast<const char*>(object);
			Platform::PrefetchForWrite(at - 2 * sizeof(void*));
			if (first) Platform::PrefetchForWrite(at);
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

		// A closest pick: the walk reaches the nearest hit first where it can, visiting children
		// front to back along the segment and testing every box against the part of the segment
		// before the nearest hit so far, so what lies behind a hit is passed at a box test. It
		// returns the entity the index-order walk returns, which keeps a later entity's hit at the
		// same place over an earlier one's: a hit met here out of that order is weighed as if the
		// two had come in index order.
		class OctreeNodeClosestPick
		{
		public:
			// The path to a cell, child indices from the walk's first cell. A world's tree has at
			// most log2(largest float / 32) + 1 = 124 levels (World::SetSize).
			static constexpr int32_t DEPTH = 128;

			OctreeNodeClosestPick(const Vec3& from, const Vec3& to, PickInfo& record, float grow, Entity::PickFilter test,
				const std::shared_ptr<Object>& object)
				: start(from), end(to), info(record), radius(grow), filter(test), extra(object)
			{
				direction = end - start;
				lengthSquared = direction.Dot(direction);
				// The box is grown by the radius by moving the start against it.
				ray.below = start + radius;
				ray.above = start - radius;
				for (int32_t axis = 0; axis < 3; ++axis)
				{
					// An axis the segment does not move along gets a huge finite factor, so a box
					// face through the start gives 0 and not 0 times infinity.
					const float r = 1.0f / direction[axis];
					ray.inverse[axis] = std::isinf(r) ? std::copysign(std::numeric_limits<float>::max(), direction[axis]) : r;
				}
				order = uint8_t((direction.x < 0.0f ? 4 : 0) | (direction.y < 0.0f ? 2 : 0) | (direction.z < 0.0f ? 1 : 0));
			}

			bool Walk(OctreeNode& node)
			{
				// A segment enters the children in the order of their indices with the bits of the
				// axes it runs down flipped.
				const Vec3 half = node.bounds.size * 0.5f;
				for (int32_t k = 0; k < 8; ++k)
				{
					const int32_t i = k ^ order;
					if ((node.childrenHolding & (1u << i)) == 0) continue;
					OctreeNode* child = node.children[i].get();
					if (child == nullptr) continue;
					const Vec3 min = OctreeNodeChildMin(node, i, half);
					if (!Crosses(min, min + half)) continue;
					path[depth++] = uint8_t(i);
					Walk(*child);
					--depth;
				}
				std::size_t held = 0;
				for (const OctreeList& list : node.entities) held += list.size();
				if (held >= OctreePickTree::SMALLEST && (node.pickTree || ++node.flatPicks > OctreePickTree::FLAT_PICKS))
				{
					if (!node.pickTree)
					{
						auto made = std::make_shared<OctreePickTree>();
						made->Build(node.entities, OctreeNode::VIEWRANGES);
						node.pickTree = std::move(made);
					}
					const std::shared_ptr<const OctreePickTree> tree = node.pickTree;
					WalkTree(node, *tree);
					return hit;
				}
				for (int32_t range = 0; range < OctreeNode::VIEWRANGES; ++range)
				{
					// By index from the back: a pick filter may run code that changes the list.
					const std::vector<OctreeList::Entry>& entries = node.entities[range].Entries();
					for (std::size_t i = entries.size(); (i = Crossed(entries, std::min(i, entries.size()))) != NONE;) Consider(entries[i], range, i);
				}
				return hit;
			}

		private:
			static constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

			// The closed box grown by the radius against the open part of the segment, without a
			// branch: most boxes miss, and which axis rules them out is anyone's guess.
			struct Ray
			{
				Vec3 below, above, inverse;
				float reach;

				[[gnu::always_inline]] bool Crosses(const Vec3& min, const Vec3& max) const
				{
					const float x0 = (min.x - below.x) * inverse.x, x1 = (max.x - above.x) * inverse.x;
					const float y0 = (min.y - below.y) * inverse.y, y1 = (max.y - above.y) * inverse.y;
					const float z0 = (min.z - below.z) * inverse.z, z1 = (max.z - above.z) * inverse.z;
					const float in = std::max(std::max(std::min(x0, x1), std::min(y0, y1)), std::max(std::min(z0, z1), 0.0f));
					const float out = std::min(std::min(std::max(x0, x1), std::max(y0, y1)), std::min(std::max(z0, z1), reach));
					return in <= out;
				}
			};

			Vec3 start, end, e{end}, direction;
			PickInfo& info;
			float radius;
			Entity::PickFilter filter;
			const std::shared_ptr<Object>& extra;
			float lengthSquared;
			// The segment's start moved against each box side by the radius, its reciprocal
			// direction, and the part of it still open as a fraction of it, a little generous so
			// that rounding never drops what the segment to the nearest hit would reach.
			Ray ray{Vec3(), Vec3(), Vec3(), OctreeNodeClosestPick::Generous(1.0f)};
			uint8_t order = 0;
			bool hit = false;
			bool atStart = false;
			uint8_t path[DEPTH] = {};
			int32_t depth = 0;
			// The entity whose hit the record holds, and its place in the index-order walk: its
			// cell's path, then its view range and its index from the back.
			std::shared_ptr<Entity> holder;
			uint8_t holderPath[DEPTH] = {};
			int32_t holderDepth = 0;
			uint64_t holderPlace = 0;

			static float Generous(float fraction)
			{
				return fraction * 1.0001f + 1e-7f;
			}

			bool Crosses(const Vec3& min, const Vec3& max) const
			{
				return ray.Crosses(min, max);
			}

			// The next entry below index from, walking to the front, whose box the open segment
			// crosses; NONE past the front. The loop holds the segment in registers.
			std::size_t Crossed(const std::vector<OctreeList::Entry>& entries, std::size_t from) const
			{
				const Ray local = ray;
				const OctreeList::Entry* data = entries.data();
				for (std::size_t i = from; i-- > 0;)
				{
					if (local.Crosses(data[i].min, data[i].max) && data[i].entity != nullptr) return i;
				}
				return NONE;
			}

			// An entry whose box the open segment crosses, the index-th of its view range's list.
			void Consider(const OctreeList::Entry& entry, int32_t range, std::size_t index)
			{
				const uint64_t place = (uint64_t(range) << 32) | uint32_t(~uint32_t(index));
				const bool before = hit && BeforeHolder(place);
				// The index-order walk stops at a hit at the start itself.
				if (atStart && !before) return;
				auto entity = entry.lock();
				if (!entity) return;
				// The subtree's box: a kid may lie outside its root's own box.
				OctreeNodeFreshBounds(*entity);
				if (!entity->recursivebounds.IntersectsLine(start, e, radius)) return;
				PickInfo trial = info;
				if (!entity->Pick(start, e, trial, radius, true, true, filter, extra)) return;
				Offer(std::move(entity), place, before, std::move(trial));
			}

			// The cell's own entries through its tree, the nearer half of each node first. The
			// lists are read again for every item: a pick may change them.
			void WalkTree(const OctreeNode& node, const OctreePickTree& tree)
			{
				if (tree.nodes.empty()) return;
				uint32_t stack[64];
				int32_t top = 0;
				stack[top++] = 0;
				while (top > 0)
				{
					const OctreePickTree::Node& at = tree.nodes[stack[--top]];
					if (!Crosses(at.min, at.max)) continue;
					if (at.count == 0)
					{
						const uint32_t down = (order >> (2 - at.axis)) & 1u;
						stack[top++] = at.first + (1u - down);
						stack[top++] = at.first + down;
						continue;
					}
					for (uint32_t k = at.first; k < at.first + at.count; ++k)
					{
						const OctreePickTree::Item item = tree.items[k];
						const std::vector<OctreeList::Entry>& entries = node.entities[item.range].Entries();
						if (item.index >= entries.size()) continue;
						const OctreeList::Entry& entry = entries[item.index];
						if (entry.entity != nullptr && Crosses(entry.min, entry.max)) Consider(entry, int32_t(item.range), item.index);
					}
				}
			}

			// Whether the entity at place in the cell the walk stands in comes before the holder
			// in index order: children before their cell's own lists, lower indices first.
			bool BeforeHolder(uint64_t place) const
			{
				const int32_t common = std::min(depth, holderDepth);
				for (int32_t d = 0; d < common; ++d)
				{
					if (path[d] != holderPath[d]) return path[d] < holderPath[d];
				}
				if (depth != holderDepth) return depth > holderDepth;
				return place < holderPlace;
			}

			void Offer(std::shared_ptr<Entity> entity, uint64_t place, bool before, PickInfo trial)
			{
				if (before && trial.position != start)
				{
					// In index order this hit came first, and the holder was then picked against
					// the segment shortened to it: it keeps the record when it still hits.
					PickInfo again = trial;
					if (holder->Pick(start, trial.position, again, radius, true, true, filter, extra))
					{
						Hold(std::move(again));
						return;
					}
				}
				holder = std::move(entity);
				std::copy(path, path + depth, holderPath);
				holderDepth = depth;
				holderPlace = place;
				Hold(std::move(trial));
			}

			void Hold(PickInfo&& trial)
			{
				info = std::move(trial);
				hit = true;
				e = info.position;
				atStart = e == start;
				if (lengthSquared > 0.0f) ray.reach = Generous(std::max((e - start).Dot(direction) / lengthSquared, 0.0f));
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
		pickTree.reset();
		flatPicks = 0;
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
		pickTree.reset();
		flatPicks = 0;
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
		const std::shared_ptr<OctreeNode>& slot = children[x * 4 + y * 2 + z];
		if (!slot) MakeChild(x, y, z);
		return slot;
	}

	OctreeNode& OctreeNode::MakeChild(int32_t x, int32_t y, int32_t z)
	{
		std::shared_ptr<OctreeNode>& slot = children[x * 4 + y * 2 + z];
		slot = std::make_shared<OctreeNode>();
		OctreeNode& child = *slot;
		child.world = world;
		child.parent = OctreeNodeShared(*this);
		child.parentCell = this;
		child.index = iVec3(x, y, z);
		child.level = level - 1;
		child.bounds = GetChildBounds(x, y, z);
		// The child's box, then its place in this cell's twin, in one command.
		OctreeNodePost([twin = renderNode, x, y, z, childTwin = child.renderNode, box = child.bounds] {
			childTwin->SetBounds(box);
			twin->SetChild(x, y, z, childTwin);
		});
		return child;
	}

	void OctreeNode::AdjustCounts(const std::array<int32_t, VIEWRANGES>& deltas)
	{
		// Up the tree in a loop, each parent through its plain pointer once its weak reference
		// shows it alive: a reference taken and dropped per level cost more than the level's work.
		for (OctreeNode* node = this;;)
		{
			node->Invalidate();
			for (int32_t i = 0; i < VIEWRANGES; ++i) node->counts[i] += deltas[i];
			if (node->parentCell == nullptr || node->parent.expired()) return;
			OctreeNode& up = *node->parentCell;
			const auto bit = uint8_t(1u << (node->index.x * 4 + node->index.y * 2 + node->index.z));
			const auto mark = [bit](uint8_t& bits, bool on) { bits = on ? uint8_t(bits | bit) : uint8_t(bits & ~bit); };
			mark(up.childrenHolding, OctreeNodeHoldsAny(*node));
			mark(up.childrenHoldingArea, OctreeNodeHoldsAreaEntities(*node));
			node = &up;
		}
	}

	// The descent of both FindNode forms, one level at a time: the first child in index order
	// whose box holds the target, the extent [low, high] on each axis. A child's box is one half
	// of its parent's per axis, so the first child holding the target takes the lower half on
	// every axis where that half holds it and the upper half elsewhere; each half's ends are
	// worked out exactly as GetChild makes them (the upper half ends at its start plus half, not
	// at the parent's end). The descent reads no child it passes and makes only the one it
	// enters: a cell that never held anything would cost a node and its twins for nothing, and
	// a placement examines up to eight children per level.
	static OctreeNode& OctreeNodeDescend(OctreeNode& from, const Vec3& low, const Vec3& high)
	{
		OctreeNode* node = &from;
		while (node->level > 0)
		{
			const Vec3 half = node->bounds.size * 0.5f;
			const Vec3& min = node->bounds.min;
			// 0 for the lower half, 1 for the upper, 2 when neither holds the target.
			const auto side = [](float start, float length, float from, float to) {
				const float middle = start + length;
				if (start <= from && to <= middle) return 0;
				if (middle <= from && to <= middle + length) return 1;
				return 2;
			};
			const int32_t x = side(min.x, half.x, low.x, high.x);
			const int32_t y = side(min.y, half.y, low.y, high.y);
			const int32_t z = side(min.z, half.z, low.z, high.z);
			if ((x | y | z) > 1) break;
			const int32_t i = x * 4 + y * 2 + z;
			node = node->children[i] ? node->children[i].get() : &node->MakeChild(x, y, z);
		}
		return *node;
	}

	OctreeNode& OctreeNode::FindCell(const Aabb& box)
	{
		return OctreeNodeDescend(*this, box.min, box.max);
	}

	std::shared_ptr<OctreeNode> OctreeNode::FindNode(const Aabb& box)
	{
		return OctreeNodeShared(FindCell(box));
	}

	std::shared_ptr<OctreeNode> OctreeNode::FindNode(const Vec3& point)
	{
		return OctreeNodeShared(OctreeNodeDescend(*this, point, point));
	}

	bool OctreeNode::Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, Entity::PickFilter filter,
		const std::shared_ptr<Object>& extra)
	{
		if (closest && level < OctreeNodeClosestPick::DEPTH) return OctreeNodeClosestPick(start, end, info, radius, filter, extra).Walk(*this);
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
		OctreeSendBatch batch;
		SendContents(batch);
		batch.Post();
	}

	void OctreeNode::SendContents(OctreeSendBatch& batch)
	{
		queued = false;
		Render::RenderOctreeNode::Counts sent{};
		std::copy(counts.begin(), counts.end(), sent.begin());
		if (!listsChanged)
		{
			// The same entities, some of them moved within the cell: the twin keeps its lists.
			batch.AddCounts(renderNode, sent);
			return;
		}
		listsChanged = false;
		batch.AddContents(renderNode, sent);
		std::vector<std::shared_ptr<Render::RenderNode>>& listed = batch.Entries();
		for (int32_t range = 0; range < VIEWRANGES; ++range)
		{
			for (const OctreeList::Entry& entry : entities[range])
			{
				if (entry.entity->renderNode) listed.push_back(entry.entity->renderNode);
			}
			batch.EndRange(range);
		}
	}

	void OctreeNode::RefreshEntity(Entity& entity)
	{
		if (entity.octreeNode.get() != this) return;
		if (pickTree) pickTree.reset();
		flatPicks = 0;
		entities[entity.octreeList].Refresh(entity);
		if (entity.inLightList) lightHolders.Refresh(entity);
	}

	void OctreeNode::PrefetchPlacement(const Entity& entity, bool entry) const
	{
		const OctreeList& list = entities[std::size_t(entity.octreeList) % VIEWRANGES];
		if (entry)
		{
			const std::vector<OctreeList::Entry>& entries = list.Entries();
			if (entity.octreeEntry >= 0 && std::size_t(entity.octreeEntry) < entries.size()) Platform::PrefetchForWrite(&entries[std::size_t(entity.octreeEntry)]);
			return;
		}
		// The first line holds the table the virtual calls read; a cell's first queueing takes a
		// reference, which changes the counts just ahead of the cell (made by make_shared).
		OctreeNodeAsk(this, true);
		Platform::PrefetchForWrite(&bounds.min);
		Platform::PrefetchForWrite(&bounds.max);
		Platform::PrefetchForWrite(&queued);
		Platform::PrefetchForWrite(&pickTree);
		Platform::PrefetchForWrite(&list);
		Platform::PrefetchForWrite(&children[0]);
		Platform::PrefetchForWrite(&children[7]);
	}

	void OctreeNode::PrefetchSending(bool twin) const
	{
		if (twin)
		{
			if (renderNode) OctreeNodeAsk(renderNode.get(), false);
			return;
		}
		OctreeNodeAsk(this, true);
		Platform::PrefetchForWrite(&queued);
		Platform::PrefetchForWrite(&renderNode);
		Platform::PrefetchForWrite(&counts);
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
