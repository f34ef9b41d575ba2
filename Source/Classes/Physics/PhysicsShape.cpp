/*
 * Turns a shape description into kit collisions at a requested scale. BuildCollision takes the
 * shape's lock, looks in the cache and otherwise runs Build, which picks the geometry by kind and
 * goes back through BuildCollision for sub-shapes. Height fields differ: they keep one live grid
 * in kitheightfield, which the two Update methods write to under the same lock and a rebuild reads
 * back. Build and BuildHeightField take no lock of their own, so they must run with it held.
 */
#include "PhysicsShape.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "../Files/Print.h"
#include "../Files/FilesMessages.h"

namespace Orvex::Physics
{
	using Kit = Platform::Kit3D;

	namespace
	{
		// Heron's formula, which is what decides whether a triangle is kept.
		float PhysicsShapeTriangleArea(const Vec3& a, const Vec3& b, const Vec3& c)
		{
			// Sides of 3, 4 and 5 give s = 6 and q = 6 * 3 * 2 * 1 = 36, so an area of 6.
			const double x = (b - a).Length(), y = (c - b).Length(), z = (a - c).Length();
			const double s = (x + y + z) * 0.5;
			const double q = s * (s - x) * (s - y) * (s - z);
			// Rounding can push q just below zero for a sliver, and its square root would be NaN;
			// such a triangle counts as having no area.
			return q > 0 ? float(std::sqrt(q)) : 0.0f;
		}

		// Copies a clipped rectangle of the source into a grid of (columns + 1) vertices a row.
		template <typename T>
		void PhysicsShapeCopyRect(std::span<T> grid, int32_t columns, int32_t rows, int32_t x, int32_t y, int32_t width, int32_t height,
			const std::vector<T>& data)
		{
			for (int32_t i = 0; i < height; ++i)
			{
				// Widened to 64 bits so that a large y plus i cannot overflow before the range
				// check.
				const int64_t row = int64_t(y) + i;
				if (row < 0 || row >= rows) continue;
				for (int32_t j = 0; j < width; ++j)
				{
					const int64_t column = int64_t(x) + j;
					if (column < 0 || column >= columns) continue;
					// The source index counts clipped cells too, so clipping does not shift the
					// rest: with x = -1 and width 3, grid column 0 reads entry 1 of each source
					// row.
					const int64_t s = int64_t(i) * width + j;
					// A grid row is columns + 1 vertices long: with 4 columns, row 2, column 3 is
					// index 2 * 5 + 3 = 13.
					const int64_t d = row * (int64_t(columns) + 1) + column;
					if (s < 0 || s >= int64_t(data.size()) || d >= int64_t(grid.size())) RuntimeError(FilesMessages::AssertFailed);
					grid[size_t(d)] = data[size_t(s)];
				}
			}
		}
	}

	PhysicsShape::PhysicsShape()
	{
		classname = "PhysicsShape";
	}

	PhysicsShape::~PhysicsShape() = default;

	std::shared_ptr<Kit::Collision> PhysicsShape::EmptyCollision()
	{
		return Collision::Compound({});
	}

	std::shared_ptr<Kit::Collision> PhysicsShape::BuildCollision(const std::shared_ptr<PhysicsShape>& shape, const Vec3& scale)
	{
		if (!shape) return EmptyCollision();
		// Held through the build, so a second thread asking for the same scale waits and can then
		// find the finished entry.
		std::lock_guard lock(shape->mutex);
		if (const auto found = shape->cache.find(scale); found != shape->cache.end()) return found->second;
		bool cacheable = true;
		auto collision = shape->Build(scale, cacheable);
		if (!collision)
		{
			// A failed build is stored as an empty collision, even for a kind that is otherwise
			// not cached, so this scale is not tried again until the cache is cleared.
			collision = EmptyCollision();
			cacheable = true;
		}
		if (cacheable) shape->cache[scale] = collision;
		return collision;
	}

	// The kinds are tested in a fixed order and the first match wins. cacheable arrives true and
	// is cleared for results that must be built afresh on the next request.
	std::shared_ptr<Kit::Collision> PhysicsShape::Build(const Vec3& scale, bool& cacheable)
	{
		// The kit's cylinders and cones lie along X; ours stand along Y.
		Mat4 placement(Vec3(), rotation, Vec3(1.0f));
		if (cylinder || cone)
		{
			Mat4 upright;
			upright.MakeRotationZ(90.0f);
			placement = placement * upright;
		}
		// The offset scales with the shape: an offset of 1 at scale 2 lies 2 units away.
		placement.t = Vec4(offset * scale, 1.0f);
		const bool placed = placement != Mat4();
		const auto place = [&](const std::shared_ptr<Collision>& c) { return placed ? Collision::Instance(c, placement) : c; };

		if (hull)
		{
			// A solid needs four points of three floats each; 11 floats hold only three whole
			// points and give an empty collision.
			if (points.size() / 3 < 4) return EmptyCollision();
			std::vector<Vec3> corners;
			corners.reserve(points.size() / 3);
			for (size_t n = 0; n + 2 < points.size(); n += 3) corners.push_back(Vec3(points[n], points[n + 1], points[n + 2]) * scale);
			return Collision::ConvexHull(corners);
		}
		// A mesh with less than one whole triangle falls through to the uncached empty result, so
		// points supplied later are still picked up.
		if (mesh && points.size() >= 9)
		{
			const size_t triangles = points.size() / 9;
			const bool ids = faceids.size() == triangles;
			Kit::TreeBuilder builder;
			for (size_t t = 0; t < triangles; ++t)
			{
				Vec3 corners[3];
				for (size_t c = 0; c < 3; ++c)
				{
					const float* p = &points[t * 9 + c * 3];
					corners[c] = Vec3(p[0], p[1], p[2]) * scale;
				}
				// The area is measured after scaling, so a small scale drops more triangles: legs
				// of 0.1 give 0.005 and are kept, but at scale 0.1 they give 0.00005. Later
				// triangles keep their own index as face id.
				if (PhysicsShapeTriangleArea(corners[0], corners[1], corners[2]) < 0.001f) continue;
				builder.AddFace(corners, 3, ids ? faceids[t] : int32_t(t));
			}
			return builder.End(false);
		}
		if (box) return place(Collision::Box(size * scale));
		// Only the x scale counts, as a sphere stays round: diameter 2 at x scale 3 gives radius
		// 3.
		if (sphere) return place(Collision::Sphere(size.x * 0.5f * scale.x));
		if (cone) return place(Collision::Cone(size.x * 0.5f * scale.x, size.y * scale.y));
		if (cylinder) return place(Collision::Cylinder(size.x * 0.5f * scale.x, size.y * scale.y));
		if (heightfield && !compound)
		{
			// Each build replaces kitheightfield, so a cached collision could wrap a grid that the
			// Update methods no longer write to.
			cacheable = false;
			return BuildHeightField(scale);
		}
		if (compound)
		{
			if (subshapes.empty())
			{
				cacheable = false;
				return EmptyCollision();
			}
			if (subshapes.size() == 1) return BuildCollision(subshapes[0], scale);
			std::vector<std::pair<std::shared_ptr<Collision>, Mat4>> parts;
			parts.reserve(subshapes.size());
			for (const auto& sub : subshapes) parts.emplace_back(BuildCollision(sub, scale), Mat4());
			return Collision::Compound(parts);
		}
		cacheable = false;
		return EmptyCollision();
	}

	std::shared_ptr<Kit::Collision> PhysicsShape::BuildHeightField(const Vec3& scale)
	{
		const size_t n = size_t(columns + 1) * size_t(rows + 1);
		std::vector<uint16_t> elevations(n, 0);
		// A rebuild at another scale keeps what the terrain has written, holes included.
		if (kitheightfield)
		{
			const auto old = kitheightfield->Elevations();
			// The smaller count bounds the copy when the grid size has changed; extra vertices
			// stay at elevation 0.
			std::copy_n(old.begin(), std::min(n, old.size()), elevations.begin());
			const auto marks = kitheightfield->Attributes();
			attributes.assign(marks.begin(), marks.begin() + ptrdiff_t(std::min(n, marks.size())));
			kitheightfield.reset();
		}
		attributes.resize(n, 0);
		// The kit's grid holds the whole 16-bit range inside its bounds, so edits never outgrow them.
		kitheightfield = Collision::HeightField(columns + 1, rows + 1, elevations, attributes, scale.y / 65535.0f, Vec2(1.0f, 1.0f));
		if (!kitheightfield) return nullptr;
		Mat4 centred;
		// Integer division shifts by whole cells: 5 columns move the grid by -2, not -2.5.
		centred.MakeTranslation(-float(columns / 2), 0.0f, -float(rows / 2));
		return Collision::Instance(kitheightfield, centred);
	}

	// Writes straight into the live kit grid, and does nothing while no height field has been
	// built.
	void PhysicsShape::UpdateAttributes(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<std::vector<uint8_t>> data)
	{
		std::lock_guard lock(mutex);
		if (!kitheightfield || !data) return;
		PhysicsShapeCopyRect(kitheightfield->Attributes(), columns, rows, x, y, width, height, *data);
	}

	void PhysicsShape::UpdateElevation(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<std::vector<uint16_t>> data)
	{
		std::lock_guard lock(mutex);
		if (!kitheightfield || !data) return;
		PhysicsShapeCopyRect(kitheightfield->Elevations(), columns, rows, x, y, width, height, *data);
	}

	// Bodies holding a collision keep it alive through their own pointer. Written elevations go
	// with the grid, so the next build starts from zero.
	void PhysicsShape::ClearCache()
	{
		std::lock_guard lock(mutex);
		cache.clear();
		kitheightfield.reset();
	}
}
