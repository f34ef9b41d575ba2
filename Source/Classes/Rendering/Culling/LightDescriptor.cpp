/*
 * Sorts a light into the cells of a camera's view grid. The light's world box is projected to the
 * screen to find a range of cells, and each cell's world-space hull is then tested against the
 * light before its id is appended. Hulls and their stamps outlive the call, so lights handled
 * under the same stamp share the cost of building them.
 */
#include "LightDescriptor.h"

#include <algorithm>
#include <cmath>

#include "../../Math/ConvexHull.h"
#include "CameraVisibilityList.h"
#include "CullingBuffer.h"
#include "CullingCamera.h"
#include "CullingThreadManager.h"

namespace Orvex::Core
{
	namespace
	{
		// The two exponents are reciprocals (1 / 0.55 = 1.81818) and must change together, or the
		// slices picked by depth would no longer match the hulls built for them.
		constexpr float SLICEPOWER = 0.55f;
		constexpr float INVERSESLICEPOWER = 1.8181819f;

		// Turns a fraction of the grid into a cell index: 0.3 of 16 cells is 4.8, giving 4 as a
		// lower and 5 as an upper bound. Rounding up may add a cell, which the hull tests sort
		// out.
		int32_t Cell(float fraction, int32_t cells, bool upper)
		{
			const float scaled = float(cells) * fraction;
			const float edge = upper ? std::ceil(scaled) : std::floor(scaled);
			// Clamped before the conversion, so a projection far off screen cannot overflow it.
			return int32_t(std::clamp(edge, 0.0f, float(cells - 1)));
		}
	}

	LightDescriptor::CellHullCache& LightDescriptor::GetCellHullCache()
	{
		return Culling::GetCullingState().cellHulls;
	}

	void LightDescriptor::AddToClusters(const std::shared_ptr<Culling::CullingCamera>& camera, const std::shared_ptr<Culling::CullingBuffer>& buffer,
		Clusters& clusters, CellHullCache& hullCache, const iVec3& gridSize)
	{
		if (gridSize.x <= 0 || gridSize.y <= 0 || gridSize.z <= 0 || kind == LIGHT_DIRECTIONAL) return;
		if (!camera || !buffer) return;

		Vec3 low(0.0f), high(0.0f);
		for (int i = 0; i < 8; ++i)
		{
			// The bits of i choose max or min per axis: 5 is max x, min y, max z.
			const Vec3 corner((i & 4) ? bounds.max.x : bounds.min.x, (i & 2) ? bounds.max.y : bounds.min.y, (i & 1) ? bounds.max.z : bounds.min.z);
			const Vec3 p = camera->Project(corner, buffer);
			if (i == 0)
			{
				low = high = p;
				continue;
			}
			low = Vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
			high = Vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
		}
		// Zero and negative depths stay as they are, since a negative base with a fractional
		// exponent gives NaN.
		if (low.z > 0.0f) low.z = std::pow(low.z, SLICEPOWER);
		if (high.z > 0.0f) high.z = std::pow(high.z, SLICEPOWER);
		const float width = float(buffer->width), height = float(buffer->height);
		low.x /= width;
		high.x /= width;
		low.y /= height;
		high.y /= height;

		iVec3 first(Cell(low.x, gridSize.x, false), Cell(low.y, gridSize.y, false), Cell(low.z, gridSize.z, false));
		iVec3 last(Cell(high.x, gridSize.x, true), Cell(high.y, gridSize.y, true), Cell(high.z, gridSize.z, true));
		// A light reaching the camera covers the whole screen in its depth range.
		if (!(low.z > 0.0f))
		{
			first.x = 0;
			first.y = 0;
			last.x = gridSize.x - 1;
			last.y = gridSize.y - 1;
		}

		// Hulls are reused while the stamp stays the same, so it has to change with the camera,
		// buffer or grid size.
		const int32_t stamp = Culling::CameraVisibilityList::GetClusterStamp();
		std::map<iVec3, int32_t>& stamps = Culling::GetCullingState().cellStamps;
		const Vec3 center = bounds.center;
		const float radius = range.y;
		const Vec3 position = matrix.GetPosition();
		for (int32_t z = last.z; z >= first.z; --z)
		{
			for (int32_t x = first.x; x <= last.x; ++x)
			{
				for (int32_t y = first.y; y <= last.y; ++y)
				{
					const iVec3 cell(x, y, z);
					std::shared_ptr<ConvexHull>& hull = hullCache[cell];
					const bool made = !hull;
					if (made) hull = CreateBoxHull(1.0f, 1.0f, 1.0f);
					int32_t& cellstamp = stamps[cell];
					// A hull new to this cache is built whatever the stamp says.
					if (cellstamp != stamp || made)
					{
						const float x0 = float(x) / float(gridSize.x), x1 = float(x + 1) / float(gridSize.x);
						const float y0 = float(y) / float(gridSize.y), y1 = float(y + 1) / float(gridSize.y);
						// Undoes the slice curve: with 24 slices, slice 12 starts at depth 0.5 to
						// the power 1.818, about 0.284.
						const float z0 = std::pow(float(z) / float(gridSize.z), INVERSESLICEPOWER);
						const float z1 = std::pow(float(z + 1) / float(gridSize.z), INVERSESLICEPOWER);
						const Vec3 corners[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}};
						for (int i = 0; i < 8; ++i) hull->SetVertex(i, camera->UnProject(corners[i], buffer), false);
						hull->UpdatePlanes();
						hull->UpdateBounds();
						cellstamp = stamp;
					}

					bool hit;
					if (kind == LIGHT_POINT)
					{
						hit = hull->ContainsPoint(center, radius);
					}
					else
					{
						// The cheaper box test comes first, and each further test can only take
						// the cell away.
						hit = hull->IntersectsAabb(bounds);
						if (hit && kind == LIGHT_SPOT) hit = hull->ContainsPoint(position, radius);
						if (hit && volume) hit = hull->IntersectsHull(volume);
					}
					// Clusters are keyed (z, y, x), unlike the (x, y, z) of hulls and stamps; kind
					// must be 0 to 5.
					if (hit) clusters[iVec3(z, y, x)][size_t(kind)].push_back(id);
				}
			}
		}
	}
}
