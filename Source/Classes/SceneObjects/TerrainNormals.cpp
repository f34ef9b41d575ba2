/*
 * Derives normals from height differences, stores their x and z in a pixmap and copies changed
 * areas into the materials' textures. UpdateRenderData drives this by consuming the dirty flags
 * and rectangles: heights and their normals first, then paint, holes and scale changes. Paint is
 * condensed into cells before its maps are uploaded. Sample queries read the stored normals when
 * there are any and compute them from the heights otherwise, while position queries take the face
 * normal of the cell triangle.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "../Assets/Material.h"
#include "../Assets/Texture.h"
#include "../Core/GameEngine.h"
#include "../Files/Print.h"
#include "../Math/MathFunctions.h"
#include "../Math/TransformFunctions.h"
#include "../Pixmap/Pixmap.h"
#include "../Rendering/Render/RenderMaterial.h"
#include "../Rendering/Render/RenderTerrain.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "Terrain.h"

// The terrain's normals and slopes, and the render pass that turns its dirty rectangles into
// texture creations and uploads.

namespace Orvex
{
	namespace
	{
		constexpr TextureFormat TerrainNormalsRGBA8 = 37;
		constexpr TextureFormat TerrainNormalsR8 = 9;
		constexpr int32_t TerrainNormalsTextureFlags = 12;
		constexpr int32_t TerrainNormalsNearest = 0;
		constexpr int32_t TerrainNormalsLinear = 1;
		constexpr int32_t TerrainNormalsCubic = 1000015000;
		// Material slots of the textures the terrain installs.
		constexpr int32_t TerrainSlotNormals = 1;
		constexpr int32_t TerrainSlotHoles = 2;
		constexpr int32_t TerrainSlotHeights = 3;
		constexpr int32_t TerrainSlotCellIds = 6;
		constexpr int32_t TerrainSlotCellWeights = 7;
		constexpr int32_t TerrainSlotNormalsCopy = 8;
		constexpr double TerrainNormalsDegrees = 57.2957795785523;

		uint32_t TerrainNormalsByte(float value)
		{
			return uint32_t(std::clamp(Round(value * 127.5f + 127.5f), 0, 255));
		}

		uint32_t TerrainNormalsEncode(const Vec3& normal)
		{
			// Only x and z are stored; the decoder rebuilds y, which works because a heightfield
			// normal never points down. The upper two bytes are constant.
			return TerrainNormalsByte(normal.x) | (TerrainNormalsByte(normal.z) << 8) | (128u << 16) | (128u << 24);
		}

		Vec3 TerrainNormalsDecode(uint32_t texel)
		{
			const float x = float(texel & 255u) / 255.0f * 2.0f - 1.0f;
			const float z = float((texel >> 8) & 255u) / 255.0f * 2.0f - 1.0f;
			// Rounding to bytes can push x * x + z * z above 1, and the max keeps the root real.
			// Byte 128 decodes to 1/255 rather than 0, so level ground read from the map has a
			// slope of about 0.3 degrees.
			return Vec3(x, std::sqrt(std::max(1.0f - x * x - z * z, 0.0f)), z);
		}

		Vec3 TerrainNormalsUnit(const Vec3& v)
		{
			// A vector of exact unit length passes untouched, so level ground keeps y at exactly
			// 1, the value UpdateNormals compares with.
			return v.Dot(v) == 1.0f ? v : v.Normalize();
		}
	}

	Vec3 Terrain::ComputeNormal(int32_t x, int32_t y) const
	{
		// The axis lengths bring in the scale but not the rotation, so sample normals stay in the
		// terrain's own axes.
		const float sx = matrix.i.xyz().Length();
		const float sy = matrix.j.xyz().Length();
		const float sz = matrix.k.xyz().Length();
		const float k = sy / 65535.0f;
		const auto h = [&](int32_t i, int32_t j) { return k * float(Sample(i, j)); };
		Vec3 a = Vec3(sx, h(x, y) - h(x - 1, y), 0.0f).Normalize();
		Vec3 b = Vec3(sx, h(x + 1, y) - h(x, y), 0.0f).Normalize();
		// Sample clamps at the edge, so the outer tangent would be level and a 45-degree ramp
		// would read 22.5 degrees there. The inner tangent stands in for it.
		if (x == 0) a = b;
		if (x == resolution.x - 1) b = a;
		Vec3 c = Vec3(0.0f, h(x, y) - h(x, y - 1), sz).Normalize();
		Vec3 d = Vec3(0.0f, h(x, y + 1) - h(x, y), sz).Normalize();
		if (y == 0) c = d;
		if (y == resolution.y - 1) d = c;
		const Vec3 tx = TerrainNormalsUnit((a + b) * 0.5f);
		const Vec3 tz = TerrainNormalsUnit((c + d) * 0.5f);
		// The order matters: z cross x points up, x cross z would point down.
		return tz.Cross(tx);
	}

	void Terrain::UpdateNormals(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (!heightMap) return;
		// A sample's normal reads its neighbours, so theirs change with it.
		const int32_t x0 = std::max(x - 1, 0);
		const int32_t y0 = std::max(y - 1, 0);
		// The end is inclusive, so x + width already reaches the neighbour: an edit of sample (10,
		// 10) refreshes 9 to 11 both ways.
		const int32_t x1 = std::min(x + width, resolution.x - 1);
		const int32_t y1 = std::min(y + height, resolution.y - 1);
		if (x1 < x0 || y1 < y0) return;
		for (int32_t j = y0; j <= y1; ++j)
		{
			for (int32_t i = x0; i <= x1; ++i)
			{
				const Vec3 normal = ComputeNormal(i, j);
				if (!normalMap)
				{
					// A flat terrain needs no normal map.
					if (normal.y == 1.0f) continue;
					normalMap = CreatePixmap(resolution.x, resolution.y, TerrainNormalsRGBA8);
					if (!normalMap) return;
					// Samples skipped as level before the map existed keep this fill value, so
					// they need no second pass.
					normalMap->Fill(0x80808080u);
				}
				normalMap->WritePixel(i, j, TerrainNormalsEncode(normal));
			}
		}
		if (!normalMap) return;

		if (!material->GetTexture(TerrainSlotNormals))
		{
			// The first upload takes the whole map, which makes the rectangle irrelevant; hence
			// the return below.
			const std::shared_ptr<Pixmap> source = normalMap->format == TerrainNormalsRGBA8 ? normalMap : normalMap->Convert(TerrainNormalsRGBA8);
			if (!source) return;
			for (const int32_t slot : {TerrainSlotNormals, TerrainSlotNormalsCopy})
			{
				const auto texture = CreateTexture(TEXTURE_2D, resolution.x, resolution.y, TerrainNormalsRGBA8, {source}, 1, TerrainNormalsTextureFlags,
					TerrainNormalsLinear);
				material->SetTexture(texture, slot);
				if (secondMaterial) secondMaterial->SetTexture(texture, slot);
			}
			return;
		}
		// Whole 4 x 4 blocks, so a compressed copy could take the same rectangles.
		const int32_t bx = (x0 / 4) * 4;
		const int32_t by = (y0 / 4) * 4;
		// For x0 = 5 and x1 = 9, bx is 4 and bw is 12 - 4 = 8. Grid sides are multiples of 64, so
		// rounding up cannot leave the map.
		const int32_t bw = ((x1 + 1 + 3) / 4) * 4 - bx;
		const int32_t bh = ((y1 + 1 + 3) / 4) * 4 - by;
		for (const int32_t slot : {TerrainSlotNormals, TerrainSlotNormalsCopy})
		{
			if (const auto texture = material->GetTexture(slot)) texture->SetSubPixels(normalMap, bx, by, bw, bh, bx, by, 0, 0);
		}
	}

	void Terrain::UpdateNormals()
	{
		UpdateNormals(0, 0, resolution.x, resolution.y);
	}

	Vec3 Terrain::GetNormal(int32_t x, int32_t y) const
	{
		if (!Inside(x, y)) return Vec3(0.0f, 1.0f, 0.0f);
		// The map is as fresh as the last UpdateNormals over this sample. MakeStatic drops it, and
		// the heights then answer if they are present.
		if (normalMap) return TerrainNormalsDecode(normalMap->ReadPixel(x, y));
		if (heightMap) return ComputeNormal(x, y);
		return Vec3(0.0f, 1.0f, 0.0f);
	}

	Vec3 Terrain::GetNormal(const iVec2& sample) const
	{
		return GetNormal(sample.x, sample.y);
	}

	Vec3 Terrain::GetNormal(float x, float y, float z) const
	{
		Vec3 corners[3];
		if (!CellTriangle(x, y, z, corners)) return Vec3(0.0f, 1.0f, 0.0f);
		Vec3 normal = (corners[1] - corners[0]).Cross(corners[2] - corners[0]).Normalize();
		// The corners are in world space, so the normal is too. Turning it towards the matrix's up
		// axis makes the result independent of corner order and mirroring.
		if (normal.Dot(matrix.j.xyz()) < 0.0f) normal = -normal;
		return normal;
	}

	Vec3 Terrain::GetNormal(const Vec3& position) const
	{
		return GetNormal(position.x, position.y, position.z);
	}

	float Terrain::GetSlope(int32_t x, int32_t y) const
	{
		if (!Inside(x, y)) return 0.0f;
		// A y of 1 gives 0 degrees, 0.5 gives 60 and 0 gives 90. The clamp matters because asin
		// returns NaN for a value rounded past 1.
		return float(90.0 - std::asin(double(std::clamp(GetNormal(x, y).y, -1.0f, 1.0f))) * TerrainNormalsDegrees);
	}

	float Terrain::GetSlope(const iVec2& sample) const
	{
		return GetSlope(sample.x, sample.y);
	}

	// The first two values are tested against the grid's size, as samples, before the position is
	// read as a world position: callers pass either.
	float Terrain::GetSlope(float x, float y, float z) const
	{
		// The negated form also returns 0 for NaN, which fails each comparison.
		if (!heightMap || !(x >= 0.0f && x < float(resolution.x) && y >= 0.0f && y < float(resolution.y))) return 0.0f;
		return float(90.0 - std::asin(double(std::clamp(GetNormal(x, y, z).y, -1.0f, 1.0f))) * TerrainNormalsDegrees);
	}

	float Terrain::GetSlope(const Vec2& position) const
	{
		return GetSlope(position.x, position.y, position.y);
	}

	void Terrain::UploadSlot(int32_t slot, const std::shared_ptr<Pixmap>& pixmap, int32_t filter, int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (!pixmap) return;
		if (const auto texture = material->GetTexture(slot))
		{
			// Both materials received the same texture object, so one update serves both.
			texture->SetSubPixels(pixmap, x, y, width, height, x, y, 0, 0);
			return;
		}
		const auto texture = CreateTexture(TEXTURE_2D, pixmap->size.x, pixmap->size.y, pixmap->format, {pixmap}, 1, TerrainNormalsTextureFlags, filter);
		// The slot stays empty on failure, so the next upload tries to create the texture again.
		if (!texture) return;
		material->SetTexture(texture, slot);
		if (secondMaterial) secondMaterial->SetTexture(texture, slot);
	}

	void Terrain::UpdateRenderData()
	{
		// Without an engine the dirty flags survive this call, and a later pass still finds the
		// work.
		queued = false;
		if (FindGameEngine() == nullptr) return;
		// The rectangles include their last sample: x from 3 to 5 is a width of 3.
		const auto width = [](const iVec4& r) { return r.z - r.x + 1; };
		const auto height = [](const iVec4& r) { return r.w - r.y + 1; };

		if (heightsDirty)
		{
			heightsDirty = false;
			const iVec4 r = heightsRect;
			UploadSlot(TerrainSlotHeights, heightMap, TerrainNormalsLinear, r.x, r.y, width(r), height(r));
			UpdateNormals(r.x, r.y, width(r), height(r));
		}
		// The cells of the painted samples, before either map is uploaded.
		if (materialWeightsDirty)
		{
			// The id rectangle counts only while its flag is set; SetMaterial grows both
			// rectangles by the same area.
			const iVec4 r = materialIdsDirty ? materialIdsRect : materialWeightsRect;
			UpdateCells(r.x, r.y, width(r), height(r));
		}
		if (layersChanged)
		{
			layersChanged = false;
			std::vector<std::shared_ptr<Render::RenderMaterial>> list;
			list.reserve(layers.size());
			// A null layer keeps its place, because a layer id is its list position plus one.
			for (const auto& layer : layers) list.push_back(layer ? layer->GetRenderMaterial() : nullptr);
			// The lambda owns its list and twin and never touches this terrain, so it does not
			// depend on when it runs.
			PostRender([twin = GetRenderTerrain(), list = std::move(list)] {
				if (twin) twin->SetMaterials(list);
			});
		}
		if (materialIdsDirty)
		{
			materialIdsDirty = false;
			const iVec4 r = materialIdsRect;
			// Ids are list positions, so filtering must not blend neighbouring values.
			UploadSlot(TerrainSlotCellIds, cellIds, TerrainNormalsNearest, r.x, r.y, width(r), height(r));
		}
		// Without paint the weights wait, flagged, for the first paint.
		if (materialWeightsDirty && sampleWeights)
		{
			materialWeightsDirty = false;
			const iVec4 r = materialWeightsRect;
			if (!cellWeights) cellWeights = CreatePixmap(resolution.x * 2, resolution.y * 2, TerrainNormalsRGBA8);
			const auto existing = material->GetTexture(TerrainSlotCellWeights);
			// MakeStatic flushes pending weights before it installs a compressed texture in this
			// slot; an upload in another format would trip this check.
			if (existing && cellWeights) Assert(existing->GetFormat() == cellWeights->format);
			// Each cell owns 2 x 2 weight texels, one per corner: cell (3, 5) covers texels (6,
			// 10) to (7, 11).
			UploadSlot(TerrainSlotCellWeights, cellWeights, TerrainNormalsCubic, 2 * r.x, 2 * r.y, 2 * width(r), 2 * height(r));
		}
		if (holesDirty)
		{
			holesDirty = false;
			if (!holeMap) holeMap = CreatePixmap(resolution.x, resolution.y, TerrainNormalsR8);
			const iVec4 r = holesRect;
			UploadSlot(TerrainSlotHoles, holeMap, TerrainNormalsNearest, r.x, r.y, width(r), height(r));
		}
		if (scaleChanged)
		{
			scaleChanged = false;
			// Stored heights are normalised and need no upload after a scale change, but the
			// steepness changes across the whole grid.
			UpdateNormals();
		}
		UpdatePatchBounds();
	}
}
