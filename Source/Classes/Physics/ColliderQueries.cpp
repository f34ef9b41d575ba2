/*
 * Answers geometric questions about colliders: swept-sphere and ray picks, point containment,
 * nearest points, and contacts between two placed shapes. For picks and containment, planar kinds
 * are worked out in the XY plane, while the others go to the kit's collision shape. Pair contacts
 * share one kit world, and the size of the caller's record vector sets how many contacts are
 * sought before the results are copied into it.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include "../Core/PickInfo.h"
#include "../Math/MathFunctions.h"
#include "../Models/Mesh.h"
#include "Collider.h"
#include "Collision.h"
#include "MeshCollider.h"
#include "PhysicsShape.h"

namespace Orvex
{
	namespace
	{
		// The kit world the colliders' pair queries run in: made on first need, on the main
		// thread, and apart from every world the physics threads step.
		Platform::Kit3D& ColliderQueryKit()
		{
			static Platform::Kit3D kit;
			return kit;
		}

		bool ColliderIsPlanar(int32_t kind)
		{
			return kind == COLLIDER_BOX2D || kind == COLLIDER_CIRCLE2D || kind == COLLIDER_POLYGON2D;
		}

		// The box around the eight corners of the box carried by the placement.
		Aabb ColliderPlacedBounds(const Aabb& box, const Mat4& placement)
		{
			Aabb placed;
			for (int n = 0; n < 8; ++n)
			{
				// The bits of n choose min or max on x, y and z: n = 5 takes max x, min y, max z.
				const Vec3 corner((n & 1) ? box.max.x : box.min.x, (n & 2) ? box.max.y : box.min.y, (n & 4) ? box.max.z : box.min.z);
				const Vec3 p = placement * corner;
				if (n == 0) placed.min = placed.max = p;
				placed.min = Vec3(std::min(placed.min.x, p.x), std::min(placed.min.y, p.y), std::min(placed.min.z, p.z));
				placed.max = Vec3(std::max(placed.max.x, p.x), std::max(placed.max.y, p.y), std::max(placed.max.z, p.z));
			}
			placed.Update();
			return placed;
		}

		// IntersectsPoint reads a failed nearest-point search as being inside, so kinds for which
		// that reading would not hold are turned away here first.
		bool ColliderHasSurface(Collider& collider)
		{
			return collider.GetKitCollision() != Collider::NullShape() && !ColliderIsPlanar(collider.kind) &&
				collider.kind != COLLIDER_NONE && collider.kind != COLLIDER_HEIGHTFIELD;
		}
	}

	namespace
	{
		// The outline stood up from z -1 to 1, its walls and caps facing out.
		std::shared_ptr<Mesh> ColliderOutlinePrism(const std::vector<float>& points)
		{
			std::vector<Vec2> outline;
			for (size_t n = 0; n + 1 < points.size(); n += 2) outline.push_back(Vec2(points[n], points[n + 1]));
			auto prism = CreateMesh(3, {}, {});
			if (outline.size() < 3) return prism;
			// Twice the signed area: (0,0), (1,0), (1,1) sums to 1, counter-clockwise, and is
			// kept. A negative sum is clockwise and gets reversed, because the triangle orders
			// below face outward for counter-clockwise outlines.
			float area = 0.0f;
			for (size_t n = 0; n < outline.size(); ++n)
			{
				const Vec2 a = outline[n], b = outline[(n + 1) % outline.size()];
				area += a.x * b.y - b.x * a.y;
			}
			if (area < 0.0f) std::reverse(outline.begin(), outline.end());
			const uint32_t count = uint32_t(outline.size());
			for (const Vec2& p : outline) prism->AddVertex(p.x, p.y, -1.0f);
			for (const Vec2& p : outline) prism->AddVertex(p.x, p.y, 1.0f);
			for (uint32_t n = 0; n < count; ++n)
			{
				const uint32_t m = (n + 1) % count;
				// The modulo closes the ring: with three points, n = 2 gives m = 0 and triangles
				// (2, 0, 3) and (2, 3, 5).
				prism->AddPrimitive(n, m, count + m, 0);
				prism->AddPrimitive(n, count + m, count + n, 0);
			}
			for (uint32_t n = 1; n + 1 < count; ++n)
			{
				prism->AddPrimitive(count, count + n, count + n + 1, 0);
				// The lower cap winds the other way to face down: (0, 2, 1) beneath (4, 5, 6) for
				// four points.
				prism->AddPrimitive(0, n + 1, n, 0);
			}
			return prism;
		}
	}

	// Writes to pick on a hit alone; its distance is a fraction of the way from start to end, not
	// a length.
	bool Collider::Pick(const Vec3& start, const Vec3& end, float radius, PickInfo& pick)
	{
		if (ColliderIsPlanar(kind))
		{
			// Planar shapes are picked in the XY plane.
			const Vec3 from(start.x, start.y, 0.0f), to(end.x, end.y, 0.0f);
			const MeshCollider::Segment segment{from, to - from};
			MeshCollider::Hit hit;
			bool found = false;
			if (kind == COLLIDER_CIRCLE2D)
			{
				// The offset is the low corner of the circle's square and size.x its diameter:
				// offset 2 and size 4 give radius 2, centre 4.
				const float r = size.x * 0.5f;
				found = MeshCollider::SweepSphereSphere(segment, radius, Vec3(offset.x + r, offset.y + r, 0.0f), r, hit);
			}
			else if (kind == COLLIDER_BOX2D)
			{
				// The box reaches far along z so that a sweep at z 0 meets its sides, not its z
				// faces.
				found = MeshCollider::SweepSphereBox(segment, radius, Vec3(offset.x, offset.y, -1000.0f), Vec3(offset.x + size.x, offset.y + size.y, 1000.0f), hit);
			}
			else
			{
				// The prism is built on the first pick and kept, so whatever changes points must
				// also clear outlineMesh.
				if (!outlineMesh) outlineMesh = ColliderOutlinePrism(points);
				PickInfo through;
				found = outlineMesh->Pick(from, to, through, Vec3(radius), true);
				if (found)
				{
					hit.t = through.distance;
					hit.normal = through.normal;
					hit.triangle = through.face;
				}
			}
			if (!found) return false;
			pick.hit = true;
			pick.distance = hit.t;
			pick.position = Vec3(start.x + (end.x - start.x) * hit.t, start.y + (end.y - start.y) * hit.t, 0.0f);
			const Vec3 flat(hit.normal.x, hit.normal.y, 0.0f);
			pick.normal = flat.Length() > 0.0f ? flat.Normalize() : flat;
			pick.face = kind == COLLIDER_POLYGON2D ? hit.triangle : 0;
			return true;
		}
		// Cast a little past the end, so a shape touched exactly there counts.
		constexpr float ColliderReach = 1.001f;
		const Vec3 direction = end - start;
		float fraction = 0.0f;
		Vec3 normal;
		int32_t face = 0;
		if (!GetKitCollision()->RayCast(Mat4(), start, start + direction * ColliderReach, fraction, normal, face)) return false;
		// The kit's fraction is of the lengthened ray: 0.999 becomes 0.999999 and counts, while
		// 1.0 becomes 1.001 and is refused below.
		const float t = fraction * ColliderReach;
		if (t > 1.0f) return false;
		pick.hit = true;
		pick.normal = normal;
		pick.face = face;
		pick.distance = t;
		pick.position = start + direction * t;
		return true;
	}

	bool Collider::IntersectsPoint(float x, float y, float z)
	{
		return IntersectsPoint(Vec3(x, y, z));
	}

	bool Collider::IntersectsPoint(const Vec3& point)
	{
		if (ColliderIsPlanar(kind))
		{
			const ColliderShape2D* shape = GetShape2D();
			// The 2D shape works at a tenth of the collider's units: (50, 20) is tested as (5, 2).
			return shape && shape->TestPoint(Vec2(point.x, point.y) * 0.1f);
		}
		const Aabb box = GetBounds();
		if (point.x < box.min.x || point.y < box.min.y || point.z < box.min.z || point.x > box.max.x || point.y > box.max.y || point.z > box.max.z)
			return false;
		if (!ColliderHasSurface(*this)) return false;
		Vec3 closest, normal;
		// The kit finds no nearest surface point for a point inside a solid.
		return !GetKitCollision()->ClosestPoint(Mat4(), point, closest, normal);
	}

	Vec3 Collider::GetClosestPoint(float x, float y, float z)
	{
		const Vec3 point(x, y, z);
		Vec3 closest, normal;
		if (GetKitCollision()->ClosestPoint(Mat4(), point, closest, normal)) return closest;
		return point;
	}

	Vec3 Collider::GetClosestPoint(const Vec3& point)
	{
		return GetClosestPoint(point.x, point.y, point.z);
	}

	Vec3 Collider::GetRandomPoint()
	{
		const Aabb box = GetBounds();
		const Vec3 q(Random(box.min.x, box.max.x), Random(box.min.y, box.max.y), Random(box.min.z, box.max.z));
		// A draw that falls outside the shape is moved to its closest point instead of being drawn
		// again.
		return IntersectsPoint(q) ? q : GetClosestPoint(q);
	}

	bool Collider::GetClosestPoints(const std::shared_ptr<Collider>& other, const Mat4& placement, const Mat4& otherPlacement, Vec3& point,
		Vec3& otherPoint)
	{
		if (!other) return false;
		return GetKitCollision()->Distance(placement, *other->GetKitCollision(), otherPlacement, point, otherPoint);
	}

	namespace
	{
		// Returns the number of contacts found, not written: with empty records ColliderSought
		// still asks for one, so a touch can return 1 with nothing filled. Records past the count
		// keep their old contents.
		int32_t ColliderFill(const std::vector<Platform::Kit3D::ShapeContact>& contacts, std::vector<Collision>& records, float time)
		{
			for (size_t n = 0; n < contacts.size() && n < records.size(); ++n)
			{
				Collision& record = records[n];
				record.position = contacts[n].point;
				record.normal = contacts[n].normal;
				record.depth = contacts[n].penetration;
				record.faces[0] = contacts[n].firstFace;
				record.faces[1] = contacts[n].face;
				record.time = time;
			}
			return int32_t(contacts.size());
		}

		int32_t ColliderSought(const std::vector<Collision>& records)
		{
			return int32_t(std::clamp<size_t>(records.size(), 1, size_t(Collider::MAXCONTACTS)));
		}
	}

	int32_t Collider::Collide(const std::shared_ptr<Collider>& other, const Mat4& placement, const Mat4& otherPlacement, std::vector<Collision>& records)
	{
		if (!other) return 0;
		if (!ColliderPlacedBounds(GetBounds(), placement).IntersectsAabb(ColliderPlacedBounds(other->GetBounds(), otherPlacement))) return 0;
		const auto contacts = ColliderQueryKit().Collide(GetKitCollision(), placement, other->GetKitCollision(), otherPlacement, ColliderSought(records));
		return ColliderFill(contacts, records, 0.0f);
	}

	int32_t Collider::CollideContinuous(const std::shared_ptr<Collider>& other, const Mat4& placement, const Mat4& otherPlacement, const Vec3& velocity,
		const Vec3& otherVelocity, const Vec3& omega, const Vec3& otherOmega, float timestep, std::vector<Collision>& records)
	{
		if (!other) return 0;
		float time = 0.0f;
		// There is no bounds test here, since shapes apart at the start may meet during the
		// timestep. The one time of impact goes into each record filled.
		const auto contacts = ColliderQueryKit().CollideContinuous(GetKitCollision(), placement, velocity, omega, other->GetKitCollision(), otherPlacement,
			otherVelocity, otherOmega, timestep, ColliderSought(records), time);
		return ColliderFill(contacts, records, time);
	}
}
