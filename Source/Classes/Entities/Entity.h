#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>

#include "../Core/String.h"
#include "../Core/WString.h"
#include "../Math/Aabb.h"
#include "../Math/Mat4.h"

namespace Orvex
{
	class World;
	struct PickInfo;

	namespace Core
	{
		class OctreeNode;
	}

	namespace Render
	{
		class RenderNode;
	}

	// The bits of UpdateBounds.
	enum EntityBounds : int32_t
	{
		BOUNDS_LOCAL = 1,
		BOUNDS_GLOBAL = 2,
		BOUNDS_RECURSIVE = 4
	};

	// The scene object: its global transform, its UUID, and what its world and the world's
	// octree keep of it. Hierarchy and the rest are not built yet.
	class Entity : public Object
	{
		Mat4 matrix;
		String uuid;

	public:
		// A list of the octree node that holds entities; each entity remembers its own entries so
		// that leaving a node costs the same however full it is.
		using OctreeList = std::list<std::weak_ptr<Entity>>;
		// A pick filter: false skips the entity and what lies below it.
		using PickFilter = bool (*)(std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra);

		// The world the entity lives in, set by the code that creates it there.
		std::weak_ptr<World> world;
		// As written; the world's index holds them lower-cased.
		std::set<WString> tags;
		// The node that holds the entity while it is a root, and its entries in that node's
		// view-range list and light list (the latter valid only while inLightList).
		std::shared_ptr<Core::OctreeNode> octreeNode;
		OctreeList::iterator octreeEntry;
		OctreeList::iterator lightEntry;
		bool inLightList = false;
		// The view-range list that holds octreeEntry, so a leaving entity finds its entry even
		// when its view range was changed in place.
		int32_t octreeList = 0;
		// The view range: 0 to 2 the world's view distances, 3 the camera's far range, 4 no limit.
		// Changed only while the entity is in no node.
		int32_t octreeCategory = 3;
		// Lights and renderable entities in the subtree, this one included.
		int32_t lightCount = 0;
		int32_t renderableCount = 0;
		bool hidden = false;
		// In world space: the entity's own box and the box of its subtree.
		Aabb bounds;
		Aabb recursivebounds;
		bool recursiveBoundsDirty = true;
		std::shared_ptr<Render::RenderNode> renderNode;

		Entity();
		// Leaves its octree node.
		~Entity() override;

		// The global transform.
		const Mat4& GetMatrix() const;
		void SetMatrix(const Mat4& matrix);
		// Given a new UUID on first use, which it keeps.
		String GetUuid();
		// Null when the entity has no world or the world is gone.
		std::shared_ptr<World> GetWorld() const;

		// Tags keep their letters on the entity; the world's index folds them to lower case.
		virtual void AddTag(const WString& tag);
		virtual void RemoveTag(const WString& tag);
		virtual void ClearTags();

		// The recursive bounds, when asked and stale, are the entity's own bounds.
		virtual void UpdateBounds(int32_t flags);
		// Hits the global bounds grown by radius; the hit is where the segment enters them.
		virtual bool Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, bool recursive, PickFilter filter,
			std::shared_ptr<Object> extra);
	};
}
