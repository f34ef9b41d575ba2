#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "../Math/Aabb.h"
#include "../Math/iVec3.h"
#include "Entity.h"
#include "OctreeList.h"

namespace Orvex
{
	class Camera;
	class World;
	struct PickInfo;

	namespace Core
	{
		class OctreePickTree;
		class OctreeSendBatch;
	}

	namespace Render
	{
		class RenderOctreeNode;
	}

	namespace Core
	{
		// One cell of a world's octree, on the main thread. Each root entity sits in the deepest
		// cell whose box holds its bounds, in the list of its view range; the cell counts the
		// entities of its whole subtree per view range so that walks can skip empty branches.
		// Entities place themselves (FindNode, then RemoveEntity and AddEntity); the tree never
		// moves them. Every cell has a render twin that it reaches only through posted commands.
		class OctreeNode : public Object
		{
		public:
			static constexpr int32_t VIEWRANGES = 5;
			// Called with each entity found and the extra object given to the walk.
			using EntityCallback = void (*)(std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra);
			using VisibleCallback = void (*)(std::shared_ptr<Camera> camera, std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra);

			Aabb bounds;
			std::weak_ptr<World> world;
			std::shared_ptr<Render::RenderOctreeNode> renderNode;
			// Levels below this cell; only cells above level 0 get children.
			int32_t level = 0;
			// Waiting in the world's list of changed cells.
			bool queued = false;
			// Entities came or went since the contents were last sent; without that, a flush
			// sends only the counts and lets the twin take its entities' new bounds.
			bool listsChanged = true;
			// Closest picks that walked the lists one by one since they last changed.
			uint8_t flatPicks = 0;
			std::weak_ptr<OctreeNode> parent;
			// The parent itself, for walks up that take no reference: valid while parent has not
			// expired (cells are made, changed and let go on the main thread alone).
			OctreeNode* parentCell = nullptr;
			// Per view range; new entries go to the front.
			OctreeList entities[VIEWRANGES];
			// The entities whose light count was non-zero when they were added.
			OctreeList lightHolders{true};
			// Child (x, y, z) at x * 4 + y * 2 + z, each coordinate 0 for the lower half, 1 for the upper.
			std::shared_ptr<OctreeNode> children[8];
			// Subtree entities: 0 to 3 per view range; 4 those of range 4 or in a light list (once each).
			std::array<int32_t, VIEWRANGES> counts{};
			// Bit x * 4 + y * 2 + z set while that child's subtree holds an entity (of any view
			// range; of ranges 0 to 3), kept with the counts: walks pass empty children without
			// reading them.
			uint8_t childrenHolding = 0;
			uint8_t childrenHoldingArea = 0;
			// This cell's place inside its parent.
			iVec3 index;
			// Made by a closest pick through a cell holding many entities, dropped when an entity
			// comes, goes or moves in it. Shared, so a walk keeps the tree it stands in.
			std::shared_ptr<const OctreePickTree> pickTree;

			// Makes the render twin and posts its Initialize.
			OctreeNode();
			~OctreeNode() override;

			// Queues the cell once in its world's list of changed cells.
			virtual void Invalidate();
			// "Assert failed." for a view range outside 0 to 4.
			virtual void AddEntity(const std::shared_ptr<Entity>& entity);
			// For an entity being destroyed. "Assert failed." when this cell does not hold it.
			virtual void RemoveEntity(Entity& entity);
			virtual void RemoveEntity(const std::shared_ptr<Entity>& entity);
			// Made on first request.
			virtual std::shared_ptr<OctreeNode> GetChild(int32_t x, int32_t y, int32_t z);
			// What GetChild does for child (x, y, z), each 0 or 1, when it is absent, without
			// taking a reference to it.
			OctreeNode& MakeChild(int32_t x, int32_t y, int32_t z);
			// Adds to the counts here and in every ancestor.
			virtual void AdjustCounts(const std::array<int32_t, VIEWRANGES>& deltas);
			// The deepest cell at or below this one that holds the box (or point). The cells on
			// the way down are made and stay; the children examined and passed are not made.
			virtual std::shared_ptr<OctreeNode> FindNode(const Aabb& box);
			virtual std::shared_ptr<OctreeNode> FindNode(const Vec3& point);
			// FindNode's cell for a box, without a reference: for a placement that may stay put.
			OctreeNode& FindCell(const Aabb& box);
			// A segment thickened by radius against the entities of every view range. Without
			// closest the first hit ends the walk; with it the segment shortens at every hit.
			virtual bool Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, Entity::PickFilter filter,
				const std::shared_ptr<Object>& extra);
			// Light holders whose bounds touch the area; children first when recursive.
			virtual void ForEachLightHolderInArea(const Aabb& area, EntityCallback callback, const std::shared_ptr<Object>& extra, bool recursive);
			// Shown entities of view ranges 0 to 3 whose bounds touch the area, children's first.
			// The callbacks run after the cell's lists were walked, so they may move entities.
			virtual void ForEachEntityInArea(const Aabb& area, EntityCallback callback, const std::shared_ptr<Object>& extra);
			// Every entity of view ranges 0 to 3 whose bounds touch the area, hidden or not.
			virtual void GetEntitiesInArea(const Aabb& area, std::vector<std::shared_ptr<Entity>>& out);

			// This cell's own entities the camera sees, without the children: from the view range
			// its distance to the cell allows (every range for other projections) up to range 4.
			// "This should not be happening." for a perspective camera whose world is gone.
			virtual void CollectVisible(const std::shared_ptr<Camera>& camera, VisibleCallback callback, const std::shared_ptr<Object>& extra);

			// What the world's flush sends for a queued cell: the culling twins of its entities per
			// view range (those with a render node), its five counts and three zeros, and an empty
			// removed list, to its twin; when no entity came or went since the last time, only
			// the counts. The light holders stay on this thread. Leaves the queue.
			virtual void SendContents();
			// The same, added to a flush's batch instead of posted on its own.
			void SendContents(OctreeSendBatch& batch);
			// A placed entity that stays in this cell: its entry takes its current bounds.
			void RefreshEntity(Entity& entity);
			// Asks for what re-filing the entity reads here: this cell's box, marks, children and
			// the header of the entity's list, or (entry) the entity's entry in that list, whose
			// address the header gives.
			void PrefetchPlacement(const Entity& entity, bool entry) const;
			// Asks for what SendContents reads here, or (twin) the twin's reference counts, which
			// the posted command changes.
			void PrefetchSending(bool twin) const;

			// The box GetChild gives child (x, y, z).
			Aabb GetChildBounds(int32_t x, int32_t y, int32_t z) const;
			// The entities of view ranges 0 to 3 here and below.
			void CollectEntities(std::vector<std::shared_ptr<Entity>>& out) const;
		};

		// A cell with that box and that many levels below it; posts the box to its twin. The
		// caller gives it its world.
		std::shared_ptr<OctreeNode> CreateOctreeNode(const Aabb& bounds, int32_t levels);
	}
}
