#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "../../Files/Buffer.h"
#include "../../Pixmap/TextureFormat.h"
#include "../Culling/CullingCamera.h"
#include "../Vulkan/GPUDevice.h"
#include "../Vulkan/RenderBuffer.h"
#include "../Vulkan/RenderTexture.h"
#include "../Vulkan/RenderingThreadManager.h"
#include "RenderCamera.h"
#include "RenderMaterial.h"
#include "RenderWorld.h"

// A render camera's voxel cascades: nested volumes around the camera, each drawn by a child
// camera with an orthographic projection into 3D textures, twice the cell size from level to
// level. What voxelises and lights them reads these children and textures.

namespace Orvex::Render
{
	namespace
	{
		// Mip levels of a cube of side r: the cascades' six, fewer where r runs out of halvings.
		int32_t RenderCameraCascadeLevels(int32_t r)
		{
			int32_t levels = 1;
			while (levels < RenderCamera::CASCADELEVELS && (r >> levels) >= 1) ++levels;
			return levels;
		}

		std::shared_ptr<RenderTexture> RenderCameraCascadeVolume(const std::shared_ptr<RenderingThreadManager>& manager, int32_t format, int32_t r, int32_t usage,
			int32_t levels, const std::vector<std::shared_ptr<Buffer>>& zeros)
		{
			auto texture = std::make_shared<RenderTexture>(manager);
			texture->Initialize(TEXTURE_3D, format, r, r, r, 0, true, 1, usage, VK_FILTER_LINEAR, levels);
			for (int32_t level = 0; level < levels; ++level) texture->SetPixels(zeros[size_t(level)], level, 0);
			return texture;
		}
	}

	void RenderCamera::SetVoxelCascades(bool enable, int32_t resolution, float cellsize, int32_t count, int32_t option)
	{
		const auto manager = GetRenderingThreadManager();
		const std::shared_ptr<GPUDevice> device = manager ? manager->device : nullptr;
		// The volumes are voxelised with conservative rasterisation only; a cube without voxels
		// has nothing to hold.
		if (enable && (!device || !device->conservativeraster || resolution < 1)) return;
		const int32_t r = resolution;
		count = std::clamp(count, 0, CASCADECHILDREN);
		cascadesEnabled = enable;
		cascadeOption = option;
		cascadeResolution = r;
		cascadeCellSize = cellsize;
		cascadeCount = count;
		if (!enable)
		{
			cascadeMaterial.reset();
			ReleaseCascadeChildren(0);
			MarkDirty();
			return;
		}

		// Zeros for every level of an r-cube of four-byte voxels; the one-byte volumes take the
		// first bytes of the same buffers.
		const int32_t levels = RenderCameraCascadeLevels(r);
		std::vector<std::shared_ptr<Buffer>> zeros;
		for (int32_t level = 0; level < levels; ++level)
		{
			const uint64_t side = uint64_t(std::max(r >> level, 1));
			zeros.push_back(CreateBuffer(side * side * side * 4));
		}

		// Shared by every camera of this resolution for as long as the device lives.
		if (!device->voxelvolumes[r]) device->voxelvolumes[r] = RenderCameraCascadeVolume(manager, FORMAT_RGBA8, r, USAGE_CASCADEVOLUME, levels, zeros);
		if (!device->resolutiontextures[r])
		{
			auto texture = std::make_shared<RenderTexture>(manager);
			texture->Initialize(TEXTURE_2D, FORMAT_R8, r, r, 1, 0, true, 1, 0, VK_FILTER_LINEAR, 0);
			const auto plane = CreateBuffer(uint64_t(r) * uint64_t(r));
			for (int32_t level = 0; level < texture->miplevels; ++level) texture->SetPixels(plane, level, 0);
			device->resolutiontextures[r] = texture;
		}
		if (!cascadeVolumes[0]) cascadeVolumes[0] = device->voxelvolumes[r];

		const auto self = CastTo<RenderCamera>();
		const float extent = float(r) * cellsize;
		for (int32_t i = 0; i < count; ++i)
		{
			std::shared_ptr<RenderCamera>& child = cascadeChildren[size_t(i)];
			const float levelcell = std::ldexp(cellsize, i);
			const auto twin = child ? child->cullingcamera : nullptr;
			if (!child)
			{
				child = std::make_shared<RenderCamera>();
				child->Initialize(renderWorld.lock(), nullptr);
				// The culling thread has not seen the new twin yet: its fields are written here.
				const auto fresh = child->cullingcamera;
				fresh->cascadeChild = true;
				child->cascadeCellSize = levelcell;
				child->cascadeLevel = i;
				child->isCascadeChild = true;
				child->cascadeParent = self;
				child->cascadeVolumes[2] = cascadeVolumes[2];
				child->cascadeVolumes[3] = cascadeVolumes[3];
				fresh->hasViewport = true;
				fresh->viewport = Vec4(0.0f, 0.0f, float(r), float(r));
				child->viewport.y = 0;
				fresh->referenceCamera = cullingcamera;
				fresh->volumeExtent = extent;
			}
			else
			{
				// A child the culling thread already culls hears of its new extent in order.
				child->PostTwin([twin, extent] { twin->volumeExtent = extent; });
			}

			// A kept child takes a new resolution too, so its projection and target match its
			// new volumes.
			child->cascadeCount = cascadeCount;
			child->cascadeResolution = r;
			if (!child->renderTarget || child->renderTarget->size != iVec2(r, r))
			{
				auto target = std::make_shared<RenderBuffer>(manager);
				target->Initialize(FORMAT_RGBA8, r, r, 1, 0, false, 0, false, 1, 0, false);
				child->SetRenderTarget(target, 0);
			}

			// Each call gives the level a new material and new textures.
			child->cascadeMaterial = std::make_shared<RenderMaterial>(manager);
			child->cascadeMaterial->Initialize();
			child->cascadeDirty = true;
			for (int32_t direction = 0; direction < CASCADEDIRECTIONS; ++direction)
			{
				const auto volume = RenderCameraCascadeVolume(manager, FORMAT_RGBA8, r, USAGE_CASCADEDIRECTIONS, 1, zeros);
				child->cascadeMaterial->SetTexture(volume, direction);
			}
			child->cascadeMaterial->SetTexture(RenderCameraCascadeVolume(manager, FORMAT_R8, r, USAGE_CASCADEOCCUPANCY, levels, zeros), CASCADEDIRECTIONS);

			child->cascadeCellSize = levelcell;
			child->cascadeOption = option;
			child->SetProjectionMode(PROJECTION_ORTHOGRAPHIC);
			child->SetRange(-float(r / 2), float(r / 2));
			child->SetZoom(1.0f);
			child->cascadeDirty = true;
			child->cascadeVolumes[0] = cascadeVolumes[0];
			child->cascadeVolumes[1] = cascadeVolumes[1];
		}
		// Levels beyond a smaller count would go on being culled for nothing.
		ReleaseCascadeChildren(count);
		MarkDirty();
	}

	void RenderCamera::ReleaseCascadeChildren(int32_t from)
	{
		for (size_t i = size_t(std::max(from, 0)); i < cascadeChildren.size(); ++i)
		{
			if (!cascadeChildren[i]) continue;
			cascadeChildren[i]->Release();
			cascadeChildren[i].reset();
		}
	}

	void RenderCamera::UpdateCascadePosition()
	{
		const auto owner = cascadeParent.lock();
		if (!owner) return;
		const Vec3 p = owner->matrix.GetPosition();
		const float c = cascadeCellSize;
		const double at[3] = {p.x, p.y, p.z};
		// A cell count outside 64 bits has no snapped cell.
		for (const double value : at)
			if (!std::isfinite(value / c) || std::fabs(value / c) > 1e18) return;
		bool inside = true;
		for (size_t axis = 0; axis < 3; ++axis)
		{
			if (cascadeOrigin[axis] == INT64_MIN || std::fabs((double(cascadeOrigin[axis]) + 0.5) * c - at[axis]) > c) inside = false;
		}
		if (inside) return;
		std::array<int64_t, 3> snapped{};
		for (size_t axis = 0; axis < 3; ++axis) snapped[axis] = 8 * int64_t(std::floor(at[axis] / c / 8.0));
		if (snapped == cascadeOrigin) return;
		cascadeOrigin = snapped;
		const Vec3 centre(float(double(snapped[0]) * c), float(double(snapped[1]) * c), float(double(snapped[2]) * c));
		Mat4 placed;
		placed.t = Vec4(centre.x, centre.y, centre.z, 1.0f);
		renderMatrix = placed;
		SetMatrix(placed, centre, Quat(), Vec3(1.0f, 1.0f, 1.0f), color[CURRENT], Vec3(), Vec3());
		SnapToCurrent();
		// A size holder: the projection spans r cells both ways.
		auto holder = std::make_shared<RenderBuffer>(GetRenderingThreadManager());
		holder->size = iVec2(cascadeResolution, cascadeResolution);
		UpdateProjection(holder);
		MarkDirty();
		cascadeDirty = true;
	}

	void RenderCamera::InvalidateCascades()
	{
		for (const auto& child : cascadeChildren)
		{
			if (!child) break;
			child->cascadeDirty = true;
		}
	}
}
