/*
 * Finds what one camera or light sees and gathers it in a CameraVisibilityList. Cull shapes the
 * frustum from the stored view settings, sends the octree through it, and sorts the batches found.
 * In between, for a camera that is not a light, FinishVisibilityList writes the light grid and
 * lets lights with a shadow request cull in turn. Project and UnProject work with the view matrix
 * that FinishVisibilityList stores, so they follow the last finished cull rather than a later move
 * of the camera.
 */
#include "CullingCamera.h"

#include <algorithm>
#include <cmath>

#include "../../Core/IDSystem.h"
#include "../../Core/WString.h"
#include "../../Files/Print.h"
#include "../../Math/ConvexHull.h"
#include "../../Math/TransformPoint.h"
#include "../Render/RenderCamera.h"
#include "../Render/RenderLight.h"
#include "CameraVisibilityList.h"
#include "CullingBuffer.h"
#include "CullingLight.h"
#include "CullingMessages.h"
#include "CullingOctreeNode.h"
#include "CullingWorld.h"
#include "LightDescriptor.h"
#include "SurfaceBatch.h"
#include "VisibilityList.h"

namespace Orvex::Culling
{
	namespace
	{
		// tan(45 degrees) as the engine computes it, over the zoom.
		float HalfTangent(float zoom)
		{
			// Zoom 1 gives about 1, a 90-degree view; zoom 2 gives 0.5. The zoom must not be 0.
			return static_cast<float>(0.9999999982051032 / static_cast<double>(zoom));
		}
	}

	CullingCamera::CullingCamera()
	{
		classname = "CullingCamera";
	}

	CullingCamera::~CullingCamera() = default;

	void CullingCamera::SetRenderTarget(std::shared_ptr<CullingBuffer> target)
	{
		renderTarget = std::move(target);
	}

	void CullingCamera::SetRefraction(bool mode)
	{
		refraction = mode;
	}

	void CullingCamera::SetTessellation(float factor)
	{
		tessellation = factor;
	}

	void CullingCamera::SetClearMode(int32_t mode)
	{
		clearMode = mode;
	}

	// The light grid keeps its fixed size; the render side's grid setting has no effect here.
	void CullingCamera::SetGridSetting(int32_t, int32_t, int32_t) {}

	void CullingCamera::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// Four zeros take the viewport away. The old rectangle stays stored, but is read only
		// while hasViewport is set.
		if (x == 0 && y == 0 && width == 0 && height == 0)
		{
			hasViewport = false;
			return;
		}
		viewport = Vec4(float(x), float(y), float(width), float(height));
		hasViewport = true;
	}

	void CullingCamera::SetZoom(float value)
	{
		zoom = value;
	}

	void CullingCamera::SetProjectionMode(int32_t mode)
	{
		projectionMode = mode;
	}

	void CullingCamera::SetRange(float nearrange, float farrange)
	{
		range = Vec2(nearrange, farrange);
	}

	void CullingCamera::GetFrustumCorners(int32_t mode, const Mat4& transform, const Vec2& nearfar, float aspect, float zoomfactor,
		const iVec2& size, Vec3 (&points)[8])
	{
		const float n = nearfar.x, f = nearfar.y;
		Vec3 local[8];
		if (mode == PROJECTION_ORTHOGRAPHIC)
		{
			// A viewport's size goes before the buffer's, and a fixed size replaces both with a
			// square, ignoring the zoom. 800 x 600 at zoom 2 gives 400 x 300, so corners at 200
			// and 150 either side of the axis.
			float w = (hasViewport ? viewport.z : float(size.x)) / zoomfactor;
			float h = (hasViewport ? viewport.w : float(size.y)) / zoomfactor;
			if (hasFixedOrthoSize) w = h = fixedOrthoSize;
			const float a = w / 2, b = h / 2;
			const Vec3 corners[8] = {{-a, b, n}, {a, b, n}, {a, -b, n}, {-a, -b, n}, {-a, b, f}, {a, b, f}, {a, -b, f}, {-a, -b, f}};
			std::copy(std::begin(corners), std::end(corners), local);
		}
		else if (mode == PROJECTION_PERSPECTIVE)
		{
			const float t = HalfTangent(zoomfactor);
			// The half sizes grow with distance: at zoom 1 and aspect 2, a near range of 1 gives
			// about 2 by 1 and a far range of 100 about 200 by 100.
			const float nx = n * aspect * t, ny = n * t, fx = f * aspect * t, fy = f * t;
			// Corner i becomes vertex i of the box hull, so the order matters: a swapped pair
			// would twist the frustum. Here the first four are the lower side and the last four
			// the upper; in the orthographic case they are the near and the far side.
			const Vec3 corners[8] = {{-nx, -ny, n}, {nx, -ny, n}, {fx, -fy, f}, {-fx, -fy, f}, {-nx, ny, n}, {nx, ny, n}, {fx, fy, f}, {-fx, fy, f}};
			std::copy(std::begin(corners), std::end(corners), local);
		}
		else
		{
			// For another mode the points stay as the caller filled them.
			return;
		}
		const Mat4 world;
		for (int i = 0; i < 8; ++i) points[i] = TransformPoint(local[i], transform, world);
	}

	void CullingCamera::SetFrustumPoints(const Vec3 (&points)[8])
	{
		// The hull is made once and then reshaped in place by each later call.
		if (!frustum) frustum = CreateBoxHull(1.0f, 1.0f, 1.0f);
		for (int i = 0; i < 8; ++i) frustum->SetVertex(i, points[i], false);
		frustum->Update();
	}

	void CullingCamera::UpdateFrustum(const std::shared_ptr<CullingBuffer>& buffer)
	{
		const int32_t w = buffer ? buffer->width : 0;
		const int32_t h = buffer ? buffer->height : 0;
		// With two views each gets half the width: 2000 x 1000 has aspect 1 instead of 2. A
		// missing buffer or zero height also gives 1, which avoids dividing by zero.
		const int32_t across = views == 2 ? w / 2 : w;
		const float aspect = h != 0 ? float(across) / float(h) : 1.0f;
		SnapshotTransform();
		Vec3 points[8];
		if (!frustum) frustum = CreateBoxHull(1.0f, 1.0f, 1.0f);
		// Starts from the present hull, so a projection mode that GetFrustumCorners does not
		// handle leaves the frustum as it was.
		for (int i = 0; i < 8; ++i) points[i] = frustum->vertices[std::size_t(i)];
		GetFrustumCorners(projectionMode, matrix, range, aspect, zoom, iVec2(w, h), points);
		SetFrustumPoints(points);
	}

	void CullingCamera::SetWorld(std::shared_ptr<CullingWorld> value)
	{
		CullingNode::SetWorld(value);
		// A light is a CullingCamera too; the cast keeps it out of the world's camera list.
		if (value && !dynamic_cast<CullingLight*>(this)) value->cameras.push_back(CastTo<CullingCamera>());
	}

	int32_t CullingCamera::GetCellSlot(const iVec3& size, int32_t x, int32_t y, int32_t z)
	{
		// Cells start at 1 because entry 0 of the table points to the directional lights. In a 16
		// x 8 x 24 grid, cell (3, 2, 1) is 1 + 3 + 32 + 128 = 164.
		return 1 + x + size.x * y + size.x * size.y * z;
	}

	Vec2 CullingCamera::GetOrthoSize(float width, float height) const
	{
		if (hasFixedOrthoSize) return Vec2(fixedOrthoSize, fixedOrthoSize);
		return Vec2((hasViewport ? viewport.z : width) / zoom, (hasViewport ? viewport.w : height) / zoom);
	}

	Vec3 CullingCamera::Project(const Vec3& point, const std::shared_ptr<CullingBuffer>& buffer)
	{
		const float w = float(buffer->width), h = float(buffer->height);
		const Vec3 p = TransformPoint(point, Mat4(), viewMatrix);
		// A point level with or behind the camera has no projection, so it goes to the screen
		// corner on its side, with depth 0. Written as a negation, the test catches NaN as well.
		if (!(p.z > 0.0f)) return Vec3(p.x >= 0.0f ? w : 0.0f, p.y >= 0.0f ? h : 0.0f, 0.0f);
		float x, y;
		if (projectionMode == PROJECTION_PERSPECTIVE)
		{
			const float aspect = w / h;
			const float inverse = 1.0f / HalfTangent(zoom);
			// Gives a fraction of the screen with 0.5 in the middle. At zoom 1 and aspect 2, a
			// point 10 to the side and 10 ahead gives 1 * 0.5 / 2 + 0.5 = 0.75, pixel 600 of 800.
			x = (p.x / std::abs(p.z)) * 0.5f / aspect * inverse + 0.5f;
			y = (p.y / std::abs(p.z)) * 0.5f * inverse + 0.5f;
		}
		else if (projectionMode == PROJECTION_ORTHOGRAPHIC)
		{
			// The same screen fractions as the orthographic frustum of GetFrustumCorners.
			const Vec2 size = GetOrthoSize(w, h);
			x = p.x / size.x + 0.5f;
			y = p.y / size.y + 0.5f;
		}
		else
		{
			RuntimeError(WString(Messages::INVALIDPROJECTIONMODE));
		}
		// x and y leave in pixels, the depth as a fraction of the far range.
		return Vec3(x * w, y * h, p.z / range.y);
	}

	Vec3 CullingCamera::UnProject(const Vec3& point, const std::shared_ptr<CullingBuffer>& buffer)
	{
		const float w = float(buffer->width), h = float(buffer->height);
		// Depth comes in as a fraction of the far range and is held at the near range or beyond,
		// so 0 means the near plane. x and y are fractions of the screen here, not pixels.
		const float z = std::max(point.z * range.y, range.x);
		float x = point.x, y = point.y;
		if (projectionMode == PROJECTION_PERSPECTIVE)
		{
			const float t = HalfTangent(zoom);
			const float aspect = w / h;
			x = (point.x - 0.5f) * 2.0f * t * aspect * z;
			y = 2.0f * t * (point.y - 0.5f) * z;
		}
		else if (projectionMode == PROJECTION_ORTHOGRAPHIC)
		{
			const Vec2 size = GetOrthoSize(w, h);
			x = (point.x - 0.5f) * size.x;
			y = (point.y - 0.5f) * size.y;
		}
		return TransformPoint(Vec3(x, y, z), viewMatrix, Mat4());
	}

	std::shared_ptr<CameraVisibilityList> CullingCamera::Cull(const std::shared_ptr<CullingWorld>& cullingWorld, const std::shared_ptr<CullingBuffer>& buffer,
		const std::shared_ptr<VisibilityList>& visibilityList)
	{
		UpdateFrustum(buffer);
		const std::shared_ptr<Render::RenderCamera> twin = renderCamera.lock();
		// Lists are keyed by the render camera, so without one there is nowhere to put a result.
		// The frustum has been updated all the same.
		if (!twin) return nullptr;
		std::shared_ptr<CameraVisibilityList>& list = visibilityList->cameraLists[twin];
		if (!list) list = std::make_shared<CameraVisibilityList>();
		// An own pointer keeps the list alive should its map entry be replaced by a shadow cull
		// further down.
		const std::shared_ptr<CameraVisibilityList> result = list;
		result->Reset();
		const bool light = dynamic_cast<CullingLight*>(this) != nullptr;
		if (!light)
		{
			result->gridSize = gridSize;
			// One entry per cell and one in front. A camera with no render layers keeps these
			// zeros, since FinishVisibilityList is not called for it.
			result->cellTable.assign(std::size_t(gridSize.x) * std::size_t(gridSize.y) * std::size_t(gridSize.z) + 1, 0u);
		}
		if (renderLayers != 0)
		{
			const auto self = CastTo<CullingCamera>();
			if (cullingWorld && cullingWorld->octree)
			{
				cullingWorld->octree->Cull(result, result->surfaceMaps, cullingWorld, buffer, self, twin, matrix.GetPosition(), projectionMode, true, true, -1);
			}
			if (!light)
			{
				// Set just for this call, so that FinishVisibilityList uses the world being culled
				// ahead of the camera's own.
				cullworld = cullingWorld;
				FinishVisibilityList(visibilityList, result, buffer);
				cullworld.reset();
			}
		}
		for (int32_t pass = 0; pass < 3; ++pass)
		{
			for (const auto& [mesh, batch] : result->surfaceMaps[pass])
			{
				batch->pass = pass;
				batch->Sort();
			}
		}
		// Stable, so objects with equal keys keep the order in which they were found; order then
		// records each one's final place.
		std::stable_sort(result->sortedObjects.begin(), result->sortedObjects.end(),
			[](const SortedObject& a, const SortedObject& b) { return a.sortKey < b.sortKey; });
		for (std::size_t n = 0; n < result->sortedObjects.size(); ++n) result->sortedObjects[n].order = int32_t(n);
		return result;
	}

	void CullingCamera::FinishVisibilityList(const std::shared_ptr<VisibilityList>& visibilityList, const std::shared_ptr<CameraVisibilityList>& list,
		const std::shared_ptr<CullingBuffer>& buffer)
	{
		viewMatrix = matrix;
		list->matrix = viewMatrix.Inverse();
		list->clusters.clear();
		const auto self = CastTo<CullingCamera>();
		const std::shared_ptr<CullingWorld> cullingWorld = cullworld.expired() ? world.lock() : cullworld.lock();
		const int64_t frame = GetCullingFrame();
		for (int32_t kind = 0; kind < 6; ++kind)
		{
			// Directional lights go into no cell; they are taken from the world's own list further
			// down.
			if (kind == Core::LightDescriptor::LIGHT_DIRECTIONAL) continue;
			// Copied: a shadow cull below resets lists, and may reach this one through a shared key.
			const std::vector<std::shared_ptr<CullingLight>> lights = list->lightLists[std::size_t(kind)];
			for (const std::shared_ptr<CullingLight>& light : lights)
			{
				// A light linked to a living one stays out of the cells but can still have its
				// shadow culled below.
				if (!light->linkedLight.lock())
				{
					light->descriptor.matrix = light->matrix;
					// Has to come before the copy into the descriptor, or the cells would be
					// filled from the old volume.
					if (light->volumeDirty) light->UpdateVolume();
					light->descriptor.volume = light->volume;
					light->descriptor.AddToClusters(self, buffer, list->clusters, Core::LightDescriptor::GetCellHullCache(), list->gridSize);
				}
				if (!light->shadowRequested || !light->shadows) continue;
				// A request of an earlier frame is served this once.
				if (light->shadowRequestFrame != frame) light->shadowRequested = false;
				const std::shared_ptr<Render::RenderLight> owner = light->descriptor.ownerLight.lock();
				if (!owner) continue;
				auto shadowbuffer = std::make_shared<CullingBuffer>();
				shadowbuffer->SetSize(512, 512);
				std::shared_ptr<CameraVisibilityList> shadowlist = light->Cull(cullingWorld, shadowbuffer, visibilityList);
				if (shadowlist) visibilityList->cameraLists[owner] = shadowlist;
				// Listed even when the cull returned no list.
				list->shadowUpdates.push_back(owner);
			}
		}

		// Cells no light reaches keep this value, which tells them from those holding an offset.
		std::fill(list->cellTable.begin(), list->cellTable.end(), 0xFFFFFFFFu);

		std::shared_ptr<CullingCamera> reference = referenceCamera.lock();
		// A camera without a reference stands for itself; only directional lights owned by the
		// reference are taken.
		if (!reference) reference = self;
		if (cullingWorld)
		{
			auto& directional = cullingWorld->directionalLights;
			for (auto entry = directional.begin(); entry != directional.end();)
			{
				const std::shared_ptr<CullingLight> light = entry->lock();
				if (!light)
				{
					// Entries whose light or render light has gone are dropped on the way; erase
					// returns the next entry, so the loop must not advance as well. Lights on
					// other layers are only passed over.
					entry = directional.erase(entry);
					continue;
				}
				if ((light->renderLayers & renderLayers) == 0)
				{
					++entry;
					continue;
				}
				const auto owner = std::dynamic_pointer_cast<Render::RenderLight>(light->renderNode.lock());
				if (!owner)
				{
					entry = directional.erase(entry);
					continue;
				}
				if (!light->GetHidden() && light->ownerCamera.lock() == reference)
				{
					list->directionalLights.push_back(uint32_t(light->renderId));
					list->objects.push_back(light->idHandle.get());
				}
				++entry;
			}
		}

		std::vector<uint32_t>& table = list->cellTable;
		for (const auto& [cell, kinds] : list->clusters)
		{
			// Keys are (depth, y, x).
			const int32_t slot = GetCellSlot(list->gridSize, cell.z, cell.y, cell.x);
			if (slot <= 0 || std::size_t(slot) >= table.size()) continue;
			// The cell's entry points to the end of the table, where its count and then its ids
			// are added. In a table of 5 entries, a cell with lights 7 and 9 stores 5, followed by
			// 2, 7, 9 at 5 to 7; the next cell's list starts at 8.
			table[std::size_t(slot)] = uint32_t(table.size());
			std::size_t count = 0;
			// The count must cover the same five kinds as the loop below, as it is what says where
			// the ids end.
			for (int32_t kind = 0; kind < 5; ++kind) count += kinds[std::size_t(kind)].size();
			table.push_back(uint32_t(count));
			for (int32_t kind = 0; kind < 5; ++kind)
			{
				for (int32_t id : kinds[std::size_t(kind)]) table.push_back(uint32_t(id));
			}
		}
		// Taken before the directional lights are added, so entry 0 gives the position of their
		// count, with the ids right behind it.
		if (!table.empty()) table[0] = uint32_t(table.size());
		table.push_back(uint32_t(list->directionalLights.size()));
		table.insert(table.end(), list->directionalLights.begin(), list->directionalLights.end());
		while (table.size() % 4 != 0) table.push_back(0);
	}
}
