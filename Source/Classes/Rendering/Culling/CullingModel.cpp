/*
 * Turns a visible model into draw batches for one camera or light. AddToVisibilityList picks a
 * detail level by distance, then gives each depth-sorted surface a batch of its own in the list's
 * sortedObjects and adds the others to a batch shared by mesh in the caller's maps. Those shared
 * batches sort by the node's distance field, which the caller must set first, as the child walk in
 * CullingNode does. Register serves octree cells instead and depends on no camera, so it takes the
 * first level.
 */
#include "CullingModel.h"

#include <cmath>

#include "../../../Platform/Threads.h"
#include "../Render/RenderMesh.h"
#include "CameraVisibilityList.h"
#include "CullingCamera.h"
#include "CullingLight.h"
#include "CullingMaterial.h"
#include "CullingOctreeNode.h"
#include "CullingSurface.h"
#include "SortedObject.h"
#include "SurfaceBatch.h"

namespace Orvex::Culling
{
	CullingModel::CullingModel()
	{
		classname = "CullingModel";
	}

	void CullingModel::SetLodDistance(int32_t index, float value)
	{
		if (index < 0) return;
		// Growing the list fills skipped entries with 0; a negative index is ignored.
		if (lodDistances.size() < std::size_t(index) + 1) lodDistances.resize(std::size_t(index) + 1, 0.0f);
		lodDistances[std::size_t(index)] = value;
	}

	void CullingModel::AddLodSurface(std::shared_ptr<CullingSurface> surface, int32_t level)
	{
		if (level < 0) return;
		if (lods.size() < std::size_t(level) + 1) lods.resize(std::size_t(level) + 1);
		lods[std::size_t(level)].push_back(std::move(surface));
	}

	void CullingModel::ClearSurfaces()
	{
		// One level must remain, because batching and registering index the first level without a
		// check.
		lods.assign(1, {});
	}

	// The limit doubles with each level and the last level has no end. With a first distance of 10
	// and four levels, d = 35 passes 10 and 20, stops at 40 and gives level 2; d = 10 still gives
	// level 0.
	int32_t CullingModel::GetLevel(float d) const
	{
		const std::size_t n = lods.size();
		if (n < 2) return 0;
		std::size_t level = 0;
		float limit = lodDistances.front();
		while (limit < d && level + 1 < n)
		{
			limit *= 2.0f;
			++level;
		}
		return int32_t(level);
	}

	// The second point is raised along the camera's own up axis, so both points share one depth
	// and turning the camera does not skew the difference in y.
	float CullingModel::GetScreenSize(const std::shared_ptr<CullingCamera>& camera, const std::shared_ptr<CullingBuffer>& buffer)
	{
		const Mat4 toCamera = camera->matrix.Inverse();
		const Vec3 centre = toCamera * (matrix * bounds[2].center);
		Vec3 top = centre;
		top.y += matrix.GetScale().Length() * bounds[2].radius;
		const Vec3 a = camera->Project(camera->matrix * centre, buffer);
		const Vec3 b = camera->Project(camera->matrix * top, buffer);
		return std::fabs(b.y - a.y);
	}

	void CullingModel::AddToVisibilityList(const std::shared_ptr<CameraVisibilityList>& list, SurfaceMap* batchMaps,
		const std::shared_ptr<CullingWorld>& cullworld, const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingCamera>& camera,
		const std::shared_ptr<Render::RenderCamera>& renderCamera, bool testBounds, int32_t level)
	{
		list->objects.push_back(idHandle.get());
		// A skeletonId of -1 means no skeleton; others are stored as 16 bits.
		if (skeletonId != -1) list->usedIds.insert(uint16_t(skeletonId));
		const int32_t lod = lods.size() < 2 ? 0 : GetLevel((camera->position - bounds[0].center).Length());

		const auto* light = dynamic_cast<const CullingLight*>(camera.get());
		if (light)
		{
			if (!shadows) return;
			// Once the light's static shadow is ready, a static model's surfaces stay out of the
			// view, but its children are still walked because they may not be static.
			if (isStatic && light->staticShadowReady)
			{
				if (!children.empty()) CullingNode::AddToVisibilityList(list, batchMaps, cullworld, buffer, camera, renderCamera, testBounds, level);
				return;
			}
		}
		// A light's view keeps static casters apart in the second map, so batchMaps must hold two
		// maps when the camera is a light.
		SurfaceMap& map = batchMaps[light && isStatic ? 1 : 0];

		for (const std::shared_ptr<CullingSurface>& surface : lods[std::size_t(lod)])
		{
			if (!surface || !surface->mesh || surface->owner.expired()) continue;
			const std::shared_ptr<CullingMaterial>& material = surface->material;
			if (material && light && !material->castShadows) continue;
			if (material && material->depthSorted)
			{
				// Depth-sorted surfaces never enter a light's view.
				if (light) continue;
				auto mesh = std::static_pointer_cast<Render::RenderMesh>(surface->owner.lock());
				if (!mesh) continue;
				auto batch = std::make_shared<SurfaceBatch>();
				batch->mesh = std::move(mesh);
				batch->surface = surface;
				// Perspective cameras measure straight-line distance, orthographic ones the z
				// along the view, with sortDepth counted from the near range. The entry's depth is
				// taken at the bounds' centre, but the batch sorts by the model's position.
				float depth = 0.0f;
				float sortDepth = 0.0f;
				if (camera->projectionMode == CullingCamera::PROJECTION_PERSPECTIVE)
				{
					const Vec3 eye = camera->matrix.GetPosition();
					depth = (eye - bounds[1].center).Length();
					sortDepth = (eye - position).Length();
				}
				else if (camera->projectionMode == CullingCamera::PROJECTION_ORTHOGRAPHIC)
				{
					const Mat4 toCamera = camera->matrix.Inverse();
					depth = (toCamera * bounds[1].center).z;
					sortDepth = (toCamera * position).z - camera->range.x;
				}
				batch->AddSortEntry(camera.get(), renderId, depth);
				batch->instanceCount = 1;
				// Only the low 32 bits count, so keys 5 and 0x100000005 fall into the same group.
				batch->sortGroup = int32_t(uint32_t(uint64_t(batchKey) & 0xFFFFFFFFu));
				batch->sortValue = sortDepth;
				SortedObject sorted;
				sorted.batch = batch;
				sorted.sortKey = sortDepth;
				list->sortedObjects.push_back(sorted);
				continue;
			}
			// A mesh already batched this cycle is found by address; only the first of its
			// surfaces takes a reference to it.
			auto entry = map.find(surface->mesh);
			if (entry == map.end())
			{
				auto mesh = std::static_pointer_cast<Render::RenderMesh>(surface->owner.lock());
				if (!mesh) continue;
				auto batch = std::make_shared<SurfaceBatch>();
				batch->mesh = mesh;
				entry = map.emplace(std::move(mesh), std::move(batch)).first;
			}
			SurfaceBatch& batch = *entry->second;
			// Models sharing a mesh share the batch, which keeps the surface added last.
			if (batch.surface != surface) batch.surface = surface;
			batch.AddSortEntry(camera.get(), renderId, distance);
			if (skeletonId != -1) batch.AddIndex(skeletonId);
		}
		CullingNode::AddToVisibilityList(list, batchMaps, cullworld, buffer, camera, renderCamera, testBounds, level);
	}

	void CullingModel::PrefetchParts() const
	{
		CullingNode::PrefetchParts();
		Platform::PrefetchForWrite(lods.data());
		if (lods.size() > 1) Platform::PrefetchForWrite(&lods.back());
	}

	// Reads the first level's entry, so it gains most once PrefetchParts has brought the level
	// list into cache.
	void CullingModel::PrefetchKids() const
	{
		CullingNode::PrefetchKids();
		if (!lods.empty() && !lods.front().empty()) Platform::PrefetchForWrite(lods.front().data());
	}

	void CullingModel::Register(const std::shared_ptr<CullingOctreeNode>& cell)
	{
		// Map 0 holds models without shadows, 1 static casters and 2 moving casters. The choice is
		// fixed at registration, which is why SetShadows invalidates the cell.
		CullingOctreeNode::BatchMap& map = cell->batches[!shadows ? 0 : (isStatic ? 1 : 2)];
		for (const std::shared_ptr<CullingSurface>& surface : lods.front())
		{
			// The lookup inserts an empty entry for a surface new to the cell, filled on the next
			// line.
			std::shared_ptr<SurfaceBatch>& entry = map[surface];
			if (!entry) entry = std::make_shared<SurfaceBatch>();
			// Keeps the low 16 bits of the id, so 65537 would be stored as 1.
			entry->instanceIds.push_back(uint16_t(renderId & 0xFFFF));
			if (skeletonId != -1) entry->AddIndex(skeletonId);
		}
		if (!children.empty()) CullingNode::Register(cell);
	}
}
