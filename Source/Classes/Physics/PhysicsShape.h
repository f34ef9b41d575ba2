#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "../../Platform/Physics/Kit3D.h"
#include "../Core/Object.h"

namespace Orvex::Physics
{
	// A collision shape as the physics thread sees it: the collider fills the description on the
	// main thread, and bodies turn it into kit collisions, one per scale they are built at.
	class PhysicsShape : public Object
	{
	public:
		using Collision = Platform::Kit3D::Collision;
		struct ScaleOrder
		{
			bool operator()(const Vec3& a, const Vec3& b) const
			{
				if (a.x != b.x) return a.x < b.x;
				if (a.y != b.y) return a.y < b.y;
				return a.z < b.z;
			}
		};

		// The kind; the collider sets exactly one.
		bool polygon2d = false;
		bool circle2d = false;
		bool box2d = false;
		bool box = false;
		bool sphere = false;
		bool cylinder = false;
		bool cone = false;
		bool mesh = false;
		bool hull = false;
		bool compound = false;
		bool heightfield = false;
		// Euler degrees of the primitive's placement.
		Vec3 rotation;
		// Box extents; sphere diameter in x; cylinder and cone diameter in x and height in y.
		Vec3 size;
		Vec3 offset;
		std::shared_ptr<Collision> kitheightfield;
		// One collision per scale, ordered by x, then y, then z.
		std::map<Vec3, std::shared_ptr<Collision>, ScaleOrder> cache;
		// Hull: x, y, z per point; mesh: nine per triangle; planar polygon: x, y per point.
		std::vector<float> points;
		std::vector<std::shared_ptr<PhysicsShape>> subshapes;
		// One placement per sub-shape, kept for the collider; the kit build does not use them.
		std::vector<Mat4> matrices;
		int32_t columns = 0;
		int32_t rows = 0;
		std::shared_ptr<void> heightsource;
		std::vector<uint8_t> attributes;
		std::vector<int32_t> faceids;

		PhysicsShape();
		~PhysicsShape() override;

		// Copy a rectangle of the source, row by row width wide, into the height field's vertices
		// from (x, y); what falls outside the field is clipped, and source data shorter than the
		// rectangle raises "Assert failed.".
		virtual void UpdateAttributes(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<std::vector<uint8_t>> data);
		virtual void UpdateElevation(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<std::vector<uint16_t>> data);
		virtual void ClearCache();

		// The kit collision of the shape at the scale, built once per scale and owned by the shape;
		// an empty collision for no shape or one the kit cannot build.
		static std::shared_ptr<Collision> BuildCollision(const std::shared_ptr<PhysicsShape>& shape, const Vec3& scale);
		// A collision that touches nothing.
		static std::shared_ptr<Collision> EmptyCollision();

	private:
		std::shared_ptr<Collision> Build(const Vec3& scale, bool& cacheable);
		std::shared_ptr<Collision> BuildHeightField(const Vec3& scale);
		// One collider may serve bodies of two worlds, each filling the cache from its own thread.
		std::recursive_mutex mutex;
	};
}
