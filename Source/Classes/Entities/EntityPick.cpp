#include <algorithm>
#include <cmath>

#include "../Core/PickInfo.h"
#include "Entity.h"
#include "EntityTransformFunctions.h"

namespace Orvex
{
	namespace
	{
		// Where the segment from a to b first meets the box, as a fraction of the way, with the
		// outward normal of the face it comes through. A segment starting inside meets it at 0,
		// facing back along the segment.
		bool EntityPickSegmentBox(const Aabb& box, const Vec3& a, const Vec3& b, float& fraction, Vec3& normal)
		{
			const Vec3 d = b - a;
			float enter = 0.0f, leave = 1.0f;
			int32_t axis = -1;
			float side = 0.0f;
			for (int32_t i = 0; i < 3; ++i)
			{
				const float origin = a[i], step = d[i], lo = box.min[i], hi = box.max[i];
				if (step == 0.0f)
				{
					if (origin < lo || origin > hi) return false;
					continue;
				}
				float t0 = (lo - origin) / step, t1 = (hi - origin) / step;
				float facing = -1.0f;
				if (t0 > t1)
				{
					std::swap(t0, t1);
					facing = 1.0f;
				}
				if (t0 > enter)
				{
					enter = t0;
					axis = i;
					side = facing;
				}
				leave = std::min(leave, t1);
				if (enter > leave) return false;
			}
			fraction = enter;
			normal = Vec3();
			if (axis < 0)
				normal = (-d).Normalize();
			else
				normal[axis] = side;
			return true;
		}

		// The same for a sphere.
		bool EntityPickSegmentSphere(const Vec3& centre, float radius, const Vec3& a, const Vec3& b, float& fraction, Vec3& normal)
		{
			const Vec3 d = b - a, m = a - centre;
			const float c = m.Dot(m) - radius * radius;
			if (c <= 0.0f)
			{
				fraction = 0.0f;
				normal = m.Length() > 0.0f ? m.Normalize() : (-d).Normalize();
				return true;
			}
			const float dd = d.Dot(d);
			if (dd == 0.0f) return false;
			const float half = m.Dot(d);
			if (half >= 0.0f) return false;
			const float discriminant = half * half - dd * c;
			if (discriminant < 0.0f) return false;
			const float t = (-half - std::sqrt(discriminant)) / dd;
			if (t > 1.0f) return false;
			fraction = std::max(t, 0.0f);
			normal = (m + d * fraction).Normalize();
			return true;
		}
	}

	bool Entity::Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, bool recursive, PickFilter filter,
		std::shared_ptr<Object> extra)
	{
		const std::shared_ptr<Entity> self = CastTo<Entity>();
		if (filter != nullptr && !filter(self, extra)) return false;
		bool result = false;
		Vec3 e = end;

		// The own test: box mode in the entity's space, sphere mode around its global position.
		const bool boxMode = pickMode == 3 && pickBox.max.x > pickBox.min.x;
		const bool sphereMode = pickMode == 1;
		if (boxMode || sphereMode)
		{
			Vec3 a = start, b = end;
			Aabb box;
			if (boxMode)
			{
				a = TransformPoint(start, nullptr, self);
				b = TransformPoint(end, nullptr, self);
				box = Aabb(pickBox.min - Vec3(radius), pickBox.max + Vec3(radius));
			}
			const Vec3 centre = matrix.GetPosition();
			const float reach = pickRadius + radius;
			float fraction = 0.0f;
			Vec3 normal;
			const bool hit = boxMode ? EntityPickSegmentBox(box, a, b, fraction, normal)
									 : EntityPickSegmentSphere(centre, reach, a, b, fraction, normal);
			if (hit)
			{
				info.hit = true;
				info.entity = self;
				info.matrix = matrix;
				info.mesh.reset();
				info.face = 0;
				// Without closest any hit will do, and where it lies is not worked out.
				if (!closest) return true;
				const Vec3 at = a + (b - a) * fraction;
				if (boxMode)
				{
					info.position = TransformPoint(at, self, nullptr);
					info.normal = TransformNormal(normal, self, nullptr);
				}
				else
				{
					info.position = at;
					info.normal = normal;
				}
				result = true;
				e = info.position;
			}
		}

		if (!recursive) return result;
		// The segment shortens with every hit, so a later kid replaces the record only when nearer.
		const std::vector<std::shared_ptr<Entity>> list = kids;
		for (const std::shared_ptr<Entity>& kid : list)
		{
			if (!kid || kid->hidden) continue;
			if (kid->recursiveBoundsDirty) kid->UpdateBounds(BOUNDS_RECURSIVE);
			if (!kid->recursivebounds.IntersectsLine(start, e, radius)) continue;
			if (!kid->Pick(start, e, info, radius, closest, true, filter, extra)) continue;
			if (!closest) return true;
			result = true;
			e = info.position;
			if (e == start) return true;
		}
		return result;
	}
}
