/*
 * Gathers, for one camera at a time, the objects held by a tree of cells and asks them to list
 * themselves. Contents arrive through SetContents, which refreshes the cell's own batches, lights
 * and box; the subtree's boxes and merged batches are derived from those later, guarded by dirty
 * flags that MarkDirty passes up. Cull narrows the tree by distance, frustum and occlusion, taking
 * children before the cell itself, and Collect then tests the cell's objects one by one. Parent
 * links are weak, and a cell without a live parent is treated as the root.
 */
#include "CullingOctreeNode.h"

#include <algorithm>

#include "../../Math/ConvexHull.h"
#include "../Render/RenderCamera.h"
#include "CameraVisibilityList.h"
#include "CullingCamera.h"
#include "CullingLight.h"
#include "CullingSurface.h"
#include "CullingWorld.h"
#include "LightDescriptor.h"
#include "SurfaceBatch.h"

namespace Orvex::Culling
{
	namespace
	{
		// Kept per thread, so walks on different threads do not see each other's cell.
		thread_local CullingOctreeNode* collecting = nullptr;

		// Restores the previous collecting cell when a nested walk ends.
		struct CollectingScope
		{
			CullingOctreeNode* previous;
			explicit CollectingScope(CullingOctreeNode* node) : previous(collecting) { collecting = node; }
			~CollectingScope() { collecting = previous; }
		};
	}

	CullingOctreeNode::CullingOctreeNode()
	{
		classname = "CullingOctreeNode";
	}

	CullingOctreeNode::~CullingOctreeNode()
	{
		// The counts leave through the parent's AddKeyCount, which carries them on to the root: a
		// key counted 3 times here lowers each ancestor by 3. If the parent is itself being
		// destroyed, the lock fails and there is nothing left to correct.
		const auto owner = parent.lock();
		if (!owner) return;
		for (const auto& [key, count] : keyCounts) owner->AddKeyCount(key, -count);
	}

	CullingOctreeNode* CullingOctreeNode::GetCollectingNode()
	{
		return collecting;
	}

	void CullingOctreeNode::AddKeyCount(uint64_t key, int32_t delta)
	{
		keyCounts[key] += delta;
		if (const auto owner = parent.lock()) owner->AddKeyCount(key, delta);
	}

	void CullingOctreeNode::AddKeyCount(const std::shared_ptr<Object>& key, int32_t delta)
	{
		// The address alone is the key, so counting an object does not keep it alive.
		AddKeyCount(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key.get())), delta);
	}

	bool CullingOctreeNode::Accept(const std::shared_ptr<Object>&)
	{
		return false;
	}

	int32_t CullingOctreeNode::GetOcclusion(const std::shared_ptr<CullingCamera>& camera) const
	{
		if (!walked) return 0;
		const auto entry = walked->occlusion.find(camera);
		return entry == walked->occlusion.end() ? 0 : entry->second;
	}

	CullingOctreeNode::Walked& CullingOctreeNode::GetWalked()
	{
		if (!walked) walked = std::make_unique<Walked>();
		return *walked;
	}

	void CullingOctreeNode::SetOcclusion(const std::shared_ptr<CullingCamera>& camera, int32_t state)
	{
		auto [entry, inserted] = GetWalked().occlusion.try_emplace(camera, state);
		if (!inserted)
		{
			// Only a repeated state ends here; a first entry, even 0, goes on to the reset below.
			// The recursion passes 0, so it stops at a child that already holds 0 for this camera.
			if (entry->second == state) return;
			entry->second = state;
		}
		if (state == -1) return;
		for (const auto& object : occlusionObjects) object->occlusion[camera] = 0;
		for (const auto& child : children)
		{
			if (child) child->SetOcclusion(camera, 0);
		}
	}

	void CullingOctreeNode::Rebuild()
	{
		needsRebuild = false;
		for (BatchMap& map : batches) map.clear();
		occlusionObjects.clear();
		for (auto& list : lights) list.clear();
		const auto self = CastTo<CullingOctreeNode>();
		for (const auto& list : objects)
		{
			for (const auto& object : list)
			{
				// These objects go into a list of their own instead of registering, which lets
				// SetOcclusion reset their entries for a camera.
				if (object->occlusionCulling) occlusionObjects.push_back(object);
				else object->Register(self);
			}
		}
	}

	bool CullingOctreeNode::UpdateSubtreeBounds()
	{
		if (needsRebuild) Rebuild();
		subtreeBounds = contentBounds;
		activeNodes.clear();
		activeNodes.push_back(CastTo<CullingOctreeNode>());
		bool result = std::any_of(std::begin(objects), std::end(objects), [](const auto& list) { return !list.empty(); });
		bool merged = false;
		for (const auto& child : children)
		{
			if (!child) continue;
			if (child->boundsDirty && !child->UpdateSubtreeBounds()) continue;
			// An empty cell's contentBounds falls back to the whole cell, so the first child's box
			// replaces it; merging would keep the subtree box at least as large as the cell.
			if (empty && !merged) subtreeBounds = child->subtreeBounds;
			else subtreeBounds.Merge(child->subtreeBounds);
			merged = true;
			activeNodes.push_back(child);
			result = true;
		}
		subtreeBounds.Update();
		boundsDirty = false;
		return result;
	}

	void CullingOctreeNode::MergeSubtree()
	{
		if (needsRebuild) Rebuild();
		Walked& merged = GetWalked();
		for (int map = 0; map < 3; ++map)
		{
			merged.subtreeBatches[map].clear();
			// Copied, not shared, because the children's ids are appended to these batches below.
			// With own ids 4 and 7 and a child's 9, the merged batch becomes 4, 7, 9 while the
			// cell's own stays 4, 7, so a later merge does not add the 9 twice.
			for (const auto& [surface, batch] : batches[map]) merged.subtreeBatches[map][surface] = std::make_shared<SurfaceBatch>(*batch);
		}
		merged.subtreeOcclusionObjects = occlusionObjects;
		merged.subtreeLights = lights;
		for (const auto& child : children)
		{
			if (!child) continue;
			// A child's merged lists already include what lies beneath it, so once it is up to
			// date this cell needs to read only one level down.
			if (child->mergeDirty) child->MergeSubtree();
			const Walked& below = child->GetWalked();
			for (std::size_t kind = 0; kind < merged.subtreeLights.size(); ++kind)
			{
				merged.subtreeLights[kind].insert(merged.subtreeLights[kind].end(), below.subtreeLights[kind].begin(), below.subtreeLights[kind].end());
			}
			for (int map = 0; map < 3; ++map)
			{
				for (const auto& [surface, batch] : below.subtreeBatches[map])
				{
					std::shared_ptr<SurfaceBatch>& own = merged.subtreeBatches[map][surface];
					if (!own) own = std::make_shared<SurfaceBatch>();
					own->instanceIds.insert(own->instanceIds.end(), batch->instanceIds.begin(), batch->instanceIds.end());
					own->indices.insert(own->indices.end(), batch->indices.begin(), batch->indices.end());
				}
			}
			merged.subtreeOcclusionObjects.insert(merged.subtreeOcclusionObjects.end(), below.subtreeOcclusionObjects.begin(),
				below.subtreeOcclusionObjects.end());
		}
		mergeDirty = false;
	}

	void CullingOctreeNode::Invalidate()
	{
		needsRebuild = true;
		for (BatchMap& map : batches) map.clear();
		occlusionObjects.clear();
	}

	void CullingOctreeNode::MarkDirty()
	{
		if (mergeDirty) return;
		mergeDirty = true;
		boundsDirty = true;
		activeNodes.clear();
		if (walked)
		{
			for (BatchMap& map : walked->subtreeBatches) map.clear();
			for (auto& list : walked->subtreeLights) list.clear();
		}
		if (const auto owner = parent.lock()) owner->MarkDirty();
	}

	void CullingOctreeNode::SetBounds(const Aabb& box)
	{
		bounds = box;
		contentBounds = box;
	}

	void CullingOctreeNode::Cull(const std::shared_ptr<CameraVisibilityList>& list, SurfaceMap* batchMaps, const std::shared_ptr<CullingWorld>& world,
		const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingCamera>& camera,
		const std::shared_ptr<Render::RenderCamera>& renderCamera, const Vec3& cameraPosition, int32_t projectionMode, bool recurse, bool testFrustum,
		int32_t level)
	{
		const std::shared_ptr<Core::ConvexHull>& frustum = camera->frustum;
		if (!frustum) return;
		if (testFrustum && frustum->Contains(contentBounds)) testFrustum = false;

		// The view-range class comes from how far the camera is from this cell: objects of a
		// class below it are too far away to be drawn.
		int32_t distanceclass = 0;
		if (projectionMode == CullingCamera::PROJECTION_PERSPECTIVE)
		{
			const double d = bounds.DistanceToPoint(cameraPosition);
			const double nearrange = world ? world->viewRangeNear : 15.0;
			const double mediumrange = world ? world->viewRangeMedium : 30.0;
			const double farrange = world ? world->viewRangeFar : 100.0;
			// With the default ranges a camera 50 units from the cell gets class 2, and Collect
			// then skips classes 0 and 1. The comparisons are strict, so exactly 15 is already
			// class 1. Other projections keep class 0 and leave no class out.
			if (d < nearrange) distanceclass = 0;
			else if (d < mediumrange) distanceclass = 1;
			else if (d < farrange) distanceclass = 2;
			else if (d < camera->range.y) distanceclass = 3;
			else distanceclass = 4;

			// The counts cover the subtree, so returning here drops the children too. At class 2,
			// with objects only in classes 0 and 1, nothing is left to draw; a single class 4
			// object keeps the walk going.
			if (classCounts[4] == 0 && distanceclass < 4)
			{
				bool needed = false;
				for (int32_t cls = distanceclass; cls <= 3; ++cls) needed = needed || classCounts[cls] != 0;
				if (!needed) return;
			}
		}

		if (recurse)
		{
			for (const auto& child : children)
			{
				if (!child) continue;
				if (testFrustum)
				{
					if (child->boundsDirty) child->UpdateSubtreeBounds();
					if (!frustum->IntersectsAabb(child->bounds)) continue;
				}
				// A first visit enters 0, so a cell with no occlusion result yet is walked; 1
				// drops the child with its whole subtree.
				auto [entry, inserted] = child->GetWalked().occlusion.try_emplace(camera, 0);
				if (entry->second == 1) continue;
				child->Cull(list, batchMaps, world, buffer, camera, renderCamera, cameraPosition, projectionMode, recurse, true, level);
			}
		}

		// The children are already done, so this drops only the cell's own objects. The root is
		// exempt, but its objects still face the frustum one by one in Collect.
		if (testFrustum && !parent.expired() && !frustum->IntersectsAabb(bounds)) return;
		Collect(list, batchMaps, world, buffer, camera, renderCamera, cameraPosition, projectionMode, distanceclass, testFrustum, std::max(level, 0));
	}

	void CullingOctreeNode::Collect(const std::shared_ptr<CameraVisibilityList>& list, SurfaceMap* batchMaps, const std::shared_ptr<CullingWorld>& world,
		const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingCamera>& camera,
		const std::shared_ptr<Render::RenderCamera>& renderCamera, const Vec3& cameraPosition, int32_t projectionMode, int32_t distanceClass,
		bool testFrustum, int32_t level)
	{
		CollectingScope scope(this);
		const auto light = std::dynamic_pointer_cast<CullingLight>(camera);
		const bool probe = light && light->descriptor.kind == Core::LightDescriptor::LIGHT_PROBE;
		const std::shared_ptr<Core::ConvexHull>& frustum = camera->frustum;
		// How many objects ahead the walk asks for an object's own lines, for the lists they point
		// to, and for its kids.
		constexpr std::size_t FIELDSAHEAD = 12;
		constexpr std::size_t PARTSAHEAD = 6;
		constexpr std::size_t KIDSAHEAD = 3;
		for (int32_t cls = std::max(distanceClass, 0); cls < CLASSES; ++cls)
		{
			const std::vector<std::shared_ptr<CullingNode>>& nodes = objects[cls];
			// The first 12 objects have no turn 12 places earlier, so their fields are requested
			// up front. Later ones are spread over the loop: object 20 has its fields requested at
			// turn 8, its lists at turn 14 and its kids at turn 17.
			for (std::size_t n = 0; n < std::min(FIELDSAHEAD, nodes.size()); ++n) nodes[n]->PrefetchFields();
			for (std::size_t at = 0; at < nodes.size(); ++at)
			{
				if (at + FIELDSAHEAD < nodes.size()) nodes[at + FIELDSAHEAD]->PrefetchFields();
				if (at + PARTSAHEAD < nodes.size()) nodes[at + PARTSAHEAD]->PrefetchParts();
				if (at + KIDSAHEAD < nodes.size()) nodes[at + KIDSAHEAD]->PrefetchKids();
				const std::shared_ptr<CullingNode>& object = nodes[at];
				collecting = this;
				if (object->activeCount <= 0 || object->hidden) continue;
				if (light && !object->shadows) continue;
				if (probe && !object->probeVisible) continue;
				if ((camera->renderLayers & object->renderLayers) == 0) continue;
				const Aabb& box = object->bounds[1];
				if (!frustum->ContainsPoint(box.center, box.radius)) continue;
				if (object->occlusionCulling && object->GetOcclusion(camera) == 1) continue;
				// Stored on the object itself, so the next camera's walk overwrites it; it has to
				// be set before the object lists itself.
				object->distance = (camera->position - object->bounds[0].center).Length();
				object->AddToVisibilityList(list, batchMaps, world, buffer, camera, renderCamera, true, level);
			}
		}
	}

	void CullingOctreeNode::SetChild(int32_t x, int32_t y, int32_t z, std::shared_ptr<CullingOctreeNode> child)
	{
		// Any nonzero coordinate counts as 1: (1, 0, 1) gives 4 + 0 + 1 = 5. A null child empties
		// the slot.
		const int32_t index = (x != 0 ? 4 : 0) + (y != 0 ? 2 : 0) + (z != 0 ? 1 : 0);
		children[index] = std::move(child);
		if (children[index]) children[index]->parent = CastTo<CullingOctreeNode>();
	}

	void CullingOctreeNode::SetContents(const std::array<int32_t, 8>& counts, const std::array<std::vector<std::shared_ptr<CullingNode>>, CLASSES>& lists,
		const std::vector<std::weak_ptr<CullingNode>>&)
	{
		const auto self = CastTo<CullingOctreeNode>();
		for (int32_t cls = 0; cls < CLASSES; ++cls)
		{
			objects[cls] = lists[cls];
			for (const auto& object : objects[cls]) object->octreeNode = self;
		}
		// SetCounts measures the box from the object lists, so they must be in place first.
		SetCounts(counts);
		Rebuild();
	}

	void CullingOctreeNode::SetCounts(const std::array<int32_t, 8>& counts)
	{
		std::copy(counts.begin(), counts.end(), classCounts);
		contentBounds = bounds;
		empty = true;
		for (const auto& list : objects)
		{
			for (const auto& object : list)
			{
				// Objects without a positive renderId add nothing to the box, and a cell holding
				// only those counts as empty. The first one that does count replaces the cell's
				// box instead of growing it, so the result can be tighter than the cell.
				if (object->renderId <= 0) continue;
				if (empty) contentBounds = object->bounds[1];
				else contentBounds.Merge(object->bounds[1]);
				empty = false;
			}
		}
		contentBounds.Update();
	}
}
