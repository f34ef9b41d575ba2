#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "../../Core/Object.h"
#include "../../Math/Aabb.h"
#include "CullingNode.h"

namespace Orvex::Render
{
	class RenderOctreeNode;
}

namespace Orvex::Culling
{
	class CullingLight;
	class CullingSurface;

	// One cell of the culling mirror of a world's octree: its box, its eight children and its
	// objects by view-range class, with aggregates over the subtree that are rebuilt lazily.
	// Each camera walks the tree from the root and asks the objects it reaches to list themselves.
	class CullingOctreeNode : public Object
	{
	public:
		static constexpr int32_t CLASSES = 5; // view-range classes; class 4 has no distance limit
		using BatchMap = std::map<std::shared_ptr<CullingSurface>, std::shared_ptr<SurfaceBatch>>;
		using LightLists = std::array<std::vector<std::shared_ptr<CullingLight>>, 6>;

		std::shared_ptr<CullingOctreeNode> children[8]; // octant (x, y, z) at x*4 + y*2 + z
		std::weak_ptr<CullingOctreeNode> parent;
		// The render thread's cell this one mirrors.
		std::weak_ptr<Render::RenderOctreeNode> renderNode;
		std::vector<std::shared_ptr<CullingNode>> objects[CLASSES];
		int32_t classCounts[8] = {}; // subtree object counts by class
		// 0: objects casting no shadows, 1: static shadow casters, 2: moving shadow casters.
		BatchMap batches[3];
		bool mergeDirty = true;
		bool boundsDirty = true;
		bool needsRebuild = true;
		bool empty = true;
		Aabb bounds; // the cell
		Aabb contentBounds; // the cell's objects, or the cell when it has none
		Aabb subtreeBounds;
		LightLists lights;
		std::vector<std::shared_ptr<CullingNode>> occlusionObjects;
		// Weak: the node lists itself first.
		std::vector<std::weak_ptr<CullingOctreeNode>> activeNodes;
		std::map<uint64_t, int32_t> keyCounts;

		// What a cell needs only once a camera walks it or its subtree is merged. Made then: an
		// octree makes thousands of cells at once, and without these a cell stays below the size
		// the allocator serves from its small bins instead of searching its large ones.
		struct Walked
		{
			BatchMap subtreeBatches[3];
			LightLists subtreeLights;
			std::vector<std::shared_ptr<CullingNode>> subtreeOcclusionObjects;
			CameraStates occlusion; // 1: hidden for that camera
		};
		std::unique_ptr<Walked> walked;

		CullingOctreeNode();
		// Takes the node's counts out of its parent's.
		~CullingOctreeNode() override;

		// Adds delta to the key's count here and in every ancestor.
		virtual void AddKeyCount(uint64_t key, int32_t delta);
		virtual void AddKeyCount(const std::shared_ptr<Object>& key, int32_t delta);
		virtual bool Accept(const std::shared_ptr<Object>& object);
		// A state other than -1 also resets the cell's occlusion objects and its children to 0.
		virtual void SetOcclusion(const std::shared_ptr<CullingCamera>& camera, int32_t state);
		// Rebuilds the cell's own batches, lights and occlusion objects from its objects.
		virtual void Rebuild();
		// True when the subtree holds any object.
		virtual bool UpdateSubtreeBounds();
		virtual void MergeSubtree();
		virtual void Invalidate();
		// Marks this node and its ancestors for a rebuild of their aggregates.
		virtual void MarkDirty();
		virtual void SetBounds(const Aabb& box);
		// The camera's walk. recurse and testFrustum start true and level -1 at the root.
		virtual void Cull(const std::shared_ptr<CameraVisibilityList>& list, SurfaceMap* batchMaps, const std::shared_ptr<CullingWorld>& world,
			const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingCamera>& camera,
			const std::shared_ptr<Render::RenderCamera>& renderCamera, const Vec3& cameraPosition, int32_t projectionMode, bool recurse,
			bool testFrustum, int32_t level);
		// Asks the cell's objects of distanceClass and beyond that the camera sees to list themselves.
		virtual void Collect(const std::shared_ptr<CameraVisibilityList>& list, SurfaceMap* batchMaps, const std::shared_ptr<CullingWorld>& world,
			const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingCamera>& camera,
			const std::shared_ptr<Render::RenderCamera>& renderCamera, const Vec3& cameraPosition, int32_t projectionMode,
			int32_t distanceClass, bool testFrustum, int32_t level);
		virtual void SetChild(int32_t x, int32_t y, int32_t z, std::shared_ptr<CullingOctreeNode> child);
		// Replaces the cell's objects and its subtree counts; removed is only let go.
		virtual void SetContents(const std::array<int32_t, 8>& counts, const std::array<std::vector<std::shared_ptr<CullingNode>>, CLASSES>& lists,
			const std::vector<std::weak_ptr<CullingNode>>& removed);
		// The subtree counts, for the objects the cell has already; their box is taken again, as
		// some of them moved.
		virtual void SetCounts(const std::array<int32_t, 8>& counts);

		// The camera's occlusion entry, 0 when it has none.
		int32_t GetOcclusion(const std::shared_ptr<CullingCamera>& camera) const;
		// Made on first use.
		Walked& GetWalked();
		// The cell whose objects are being asked to list themselves, on this thread; null outside.
		static CullingOctreeNode* GetCollectingNode();
	};
}
