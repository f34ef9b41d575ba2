#pragma once

#include <cstdint>
#include <vector>

#include "../Core/Object.h"
#include "../Math/Vec3.h"
#include "../Math/iVec2.h"
#include "Terrain.h"

namespace Orvex
{
	// The terrain's own collision heightfield for picking: (resolution + 1) x (resolution + 1)
	// 16-bit elevations in the terrain's normalised heights, one attribute byte per sample (1 a
	// hole), placed so that sample (0, 0) sits at local (-resolution.x / 2, h, -resolution.y / 2).
	// The extra row and column repeat the terrain's edge samples, so the strip beyond the last
	// sample is flat at the edge's height. Each cell is split along its diagonal from (x, z) to
	// (x + 1, z + 1), as the elevation query splits it. Main thread only; instances share it.
	class Terrain::TerrainCollider : public Object
	{
	public:
		struct Hit
		{
			// Along the segment, 0 at its start and 1 at its end.
			float fraction = 1.0f;
			// Of the hit triangle, in local space with normalised heights, unit length.
			Vec3 normal;
			// The cell hit: its lower corner sample.
			iVec2 cell;
			uint8_t attribute = 0;
		};

		// The terrain's resolution; the arrays hold one sample more each way.
		iVec2 resolution;
		std::vector<uint16_t> elevations;
		std::vector<uint8_t> attributes;

		explicit TerrainCollider(const iVec2& resolution);

		// Sample (x, y) of the terrain; the extra row and column follow the edge.
		void SetElevation(int32_t x, int32_t y, uint16_t value);
		void SetAttribute(int32_t x, int32_t y, uint8_t value);
		uint16_t GetElevation(int32_t x, int32_t y) const;
		uint8_t GetAttribute(int32_t x, int32_t y) const;

		// The first cell the local segment meets from start, cells whose attribute is not 0 passed
		// through when skipHoles; false when nothing is hit before end.
		bool RayCast(const Vec3& start, const Vec3& end, Hit& hit, bool skipHoles) const;

	private:
		std::size_t Index(int32_t x, int32_t y) const
		{
			return std::size_t(x) + std::size_t(y) * std::size_t(resolution.x + 1);
		}
		// The segment against the two triangles of one cell, between fractions low and high.
		bool HitCell(int32_t cx, int32_t cz, const Vec3& origin, const Vec3& direction, float low, float high, Hit& hit) const;
	};
}
