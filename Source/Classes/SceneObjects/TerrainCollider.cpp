/*
 * Keeps a padded 16-bit copy of the terrain's heights and casts segments against it. The setters
 * fill the arrays; RayCast clips the segment to the grid, walks the crossed cells from the start
 * and gives HitCell each one with the fraction range spent inside it. Cells come in order along
 * the segment, so the first accepted hit is the nearest. Fractions always refer to the whole
 * segment from start to end, so nothing has to be rescaled between the steps.
 */
#include "TerrainCollider.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvex
{
	namespace
	{
		constexpr float TerrainColliderUnit = 1.0f / 65535.0f;
		constexpr float TerrainColliderEpsilon = 1e-6f;

		// The segment origin + t * direction against triangle (a, b, c): t, or a negative value.
		float TerrainColliderTriangle(const Vec3& origin, const Vec3& direction, const Vec3& a, const Vec3& b, const Vec3& c)
		{
			const Vec3 e1 = b - a;
			const Vec3 e2 = c - a;
			const Vec3 p = direction.Cross(e2);
			const float det = e1.Dot(p);
			// A determinant near 0 means the segment runs parallel to the triangle. The -1 counts
			// as a miss because HitCell rejects anything below low - slack, and RayCast starts low
			// at 0 or more.
			if (std::fabs(det) < 1e-12f) return -1.0f;
			const float inverse = 1.0f / det;
			const Vec3 s = origin - a;
			const float u = s.Dot(p) * inverse;
			if (u < -TerrainColliderEpsilon || u > 1.0f + TerrainColliderEpsilon) return -1.0f;
			const Vec3 q = s.Cross(e1);
			const float v = direction.Dot(q) * inverse;
			// The tolerance lets a segment that runs exactly through the shared diagonal hit at
			// least one triangle instead of slipping between them.
			if (v < -TerrainColliderEpsilon || u + v > 1.0f + TerrainColliderEpsilon) return -1.0f;
			return e2.Dot(q) * inverse;
		}
	}

	Terrain::TerrainCollider::TerrainCollider(const iVec2& size) : resolution(size)
	{
		classname = "TerrainCollider";
		const std::size_t count = std::size_t(size.x + 1) * std::size_t(size.y + 1);
		elevations.assign(count, 0);
		attributes.assign(count, 0);
	}

	void Terrain::TerrainCollider::SetElevation(int32_t x, int32_t y, uint16_t value)
	{
		if (x < 0 || y < 0 || x >= resolution.x || y >= resolution.y) return;
		elevations[Index(x, y)] = value;
		// Edge samples are repeated into the padding. On a 64 x 64 grid, sample (63, 63) also
		// writes (64, 63), (63, 64) and (64, 64).
		const bool lastx = x == resolution.x - 1;
		const bool lasty = y == resolution.y - 1;
		if (lastx) elevations[Index(x + 1, y)] = value;
		if (lasty) elevations[Index(x, y + 1)] = value;
		if (lastx && lasty) elevations[Index(x + 1, y + 1)] = value;
	}

	void Terrain::TerrainCollider::SetAttribute(int32_t x, int32_t y, uint8_t value)
	{
		if (x < 0 || y < 0 || x >= resolution.x || y >= resolution.y) return;
		// No padding copy here: HitCell reads the attribute of a cell's lower corner only, which
		// is never in the extra row or column.
		attributes[Index(x, y)] = value;
	}

	uint16_t Terrain::TerrainCollider::GetElevation(int32_t x, int32_t y) const
	{
		x = std::clamp(x, 0, resolution.x);
		y = std::clamp(y, 0, resolution.y);
		return elevations[Index(x, y)];
	}

	uint8_t Terrain::TerrainCollider::GetAttribute(int32_t x, int32_t y) const
	{
		if (x < 0 || y < 0 || x > resolution.x || y > resolution.y) return 0;
		return attributes[Index(x, y)];
	}

	bool Terrain::TerrainCollider::HitCell(int32_t cx, int32_t cz, const Vec3& origin, const Vec3& direction, float low, float high, Hit& hit) const
	{
		const float h00 = float(elevations[Index(cx, cz)]) * TerrainColliderUnit;
		const float h10 = float(elevations[Index(cx + 1, cz)]) * TerrainColliderUnit;
		const float h11 = float(elevations[Index(cx + 1, cz + 1)]) * TerrainColliderUnit;
		const float h01 = float(elevations[Index(cx, cz + 1)]) * TerrainColliderUnit;
		// Nothing to meet when the segment stays above or below the cell's heights here.
		const float y0 = origin.y + direction.y * low;
		const float y1 = origin.y + direction.y * high;
		const float top = std::max(std::max(h00, h10), std::max(h11, h01));
		const float bottom = std::min(std::min(h00, h10), std::min(h11, h01));
		if (std::min(y0, y1) > top + TerrainColliderEpsilon || std::max(y0, y1) < bottom - TerrainColliderEpsilon) return false;

		const Vec3 a(float(cx), h00, float(cz));
		const Vec3 b(float(cx + 1), h10, float(cz));
		const Vec3 c(float(cx + 1), h11, float(cz + 1));
		const Vec3 d(float(cx), h01, float(cz + 1));
		// Rounding can put a hit on a cell border just outside both neighbours' ranges; the slack
		// lets either cell take it.
		const float slack = 1e-5f;
		float best = std::numeric_limits<float>::infinity();
		Vec3 normal;
		const Vec3* triangles[2][3] = {{&a, &b, &c}, {&a, &d, &c}};
		for (const auto& triangle : triangles)
		{
			const float t = TerrainColliderTriangle(origin, direction, *triangle[0], *triangle[1], *triangle[2]);
			if (t < low - slack || t > high + slack || t >= best) continue;
			best = t;
			normal = (*triangle[1] - *triangle[0]).Cross(*triangle[2] - *triangle[0]);
		}
		if (!std::isfinite(best)) return false;
		// The first triangle's winding gives a downward normal, (1, 0, 0) x (1, 0, 1) = (0, -1, 0)
		// on flat ground, the second's an upward one.
		if (normal.y < 0.0f) normal = -normal;
		hit.fraction = std::clamp(best, 0.0f, 1.0f);
		hit.normal = normal.Normalize();
		hit.cell = iVec2(cx, cz);
		hit.attribute = attributes[Index(cx, cz)];
		return true;
	}

	bool Terrain::TerrainCollider::RayCast(const Vec3& start, const Vec3& end, Hit& hit, bool skipHoles) const
	{
		// Grid space: sample (x, z) at (x, h, z).
		const Vec3 shift(float(resolution.x / 2), 0.0f, float(resolution.y / 2));
		// At resolution 64 the shift is 32, so local x = -32 becomes grid x = 0.
		const Vec3 origin = start + shift;
		const Vec3 direction = end - start;
		const float extent[2] = {float(resolution.x), float(resolution.y)};
		const float o[2] = {origin.x, origin.z};
		const float dir[2] = {direction.x, direction.z};

		// The part of the segment over the grid.
		float t0 = 0.0f;
		float t1 = 1.0f;
		for (int axis = 0; axis < 2; ++axis)
		{
			if (std::fabs(dir[axis]) < 1e-12f)
			{
				if (o[axis] < 0.0f || o[axis] > extent[axis]) return false;
				continue;
			}
			float a = (0.0f - o[axis]) / dir[axis];
			float b = (extent[axis] - o[axis]) / dir[axis];
			// With a negative direction the far border is met first. The clip keeps the later
			// entry and earlier exit: origin -16, direction 64 and extent 64 give 0.25 and 1.25,
			// so t0 = 0.25 and t1 stays 1.
			if (a > b) std::swap(a, b);
			t0 = std::max(t0, a);
			t1 = std::min(t1, b);
		}
		if (t0 > t1) return false;

		// Walk the cells the segment crosses, in order.
		const float middle = t0 + (t1 - t0) * 1e-4f;
		int32_t cell[2];
		int32_t step[2];
		float next[2];
		float delta[2];
		for (int axis = 0; axis < 2; ++axis)
		{
			// Sampled slightly past the entry, so a start on a border picks the cell ahead: going
			// from x = 10 to 6, floor(10) would give cell 10, but 9.9996 gives 9.
			const float at = o[axis] + dir[axis] * std::min(middle, t1);
			cell[axis] = std::clamp(int32_t(std::floor(at)), 0, int32_t(extent[axis]) - 1);
			if (std::fabs(dir[axis]) < 1e-12f)
			{
				step[axis] = 0;
				next[axis] = std::numeric_limits<float>::infinity();
				delta[axis] = std::numeric_limits<float>::infinity();
				continue;
			}
			step[axis] = dir[axis] > 0.0f ? 1 : -1;
			const float boundary = float(cell[axis] + (step[axis] > 0 ? 1 : 0));
			// For the same move from 10 to 6 the first border is 9, so next = 0.25, and each
			// further cell costs delta = 0.25.
			next[axis] = (boundary - o[axis]) / dir[axis];
			delta[axis] = 1.0f / std::fabs(dir[axis]);
		}
		float enter = t0;
		while (true)
		{
			const float leave = std::min(std::min(next[0], next[1]), t1);
			// A skipped hole has already written to hit, so its contents count only when the
			// result is true.
			if (HitCell(cell[0], cell[1], origin, direction, enter, leave, hit) && (!skipHoles || hit.attribute == 0)) return true;
			if (leave >= t1) return false;
			const int axis = next[0] <= next[1] ? 0 : 1;
			cell[axis] += step[axis];
			if (cell[axis] < 0 || cell[axis] >= int32_t(extent[axis])) return false;
			enter = leave;
			next[axis] += delta[axis];
		}
	}
}
