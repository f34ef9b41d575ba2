#include <algorithm>

#include "../Assets/Material.h"
#include "../Core/PickInfo.h"
#include "../Entities/EntityTransformFunctions.h"
#include "../Entities/World.h"
#include "Mesh.h"
#include "Sprite.h"

namespace Orvex
{
	bool Sprite::Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, bool recursive, PickFilter filter,
		std::shared_ptr<Object> extra)
	{
		const std::shared_ptr<Entity> self = CastTo<Entity>();
		if (filter != nullptr && !filter(self, extra)) return false;
		// A collision type picks only where the world lets the type collide with itself; a sprite
		// outside any world has no such answer and is not tested.
		bool allowed = true;
		if (const int32_t type = GetCollisionType(); type >= 1)
		{
			const std::shared_ptr<World> owner = GetWorld();
			allowed = owner && owner->GetCollisionResponse(type, type) == 1;
		}
		// Plain rectangles' material is not pickable; lines (outlines) have no faces to hit.
		const std::shared_ptr<Material> material = mesh ? mesh->GetMaterial() : nullptr;
		if (GetPickMode() == 2 && allowed && mesh && !(material && !material->GetPickMode()))
		{
			const Vec3 a = TransformPoint(start, nullptr, self);
			const Vec3 b = TransformPoint(end, nullptr, self);
			// The radius in the sprite's own units, per axis; a flattened axis cannot be picked.
			const Vec3 scale = matrix.GetScale();
			const bool flat = scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f;
			const Vec3 reach = radius != 0.0f && !flat ? Vec3(radius / scale.x, radius / scale.y, radius / scale.z) : Vec3();
			const float margin = std::max({reach.x, reach.y, reach.z});
			if (!flat && mesh->bounds.IntersectsLine(a, b, margin) && mesh->Pick(a, b, info, reach, closest))
			{
				info.hit = true;
				info.entity = self;
				info.mesh = mesh;
				info.matrix = matrix;
				info.position = TransformPoint(info.position, self, nullptr);
				info.normal = TransformNormal(info.normal, self, nullptr);
				// The kids may lie nearer: they are picked up to the hit, without the filter.
				if (closest && recursive) Entity::Pick(start, info.position, info, radius, true, true, nullptr, extra);
				return true;
			}
		}
		return Entity::Pick(start, end, info, radius, closest, recursive, filter, extra);
	}
}
