#include "Camera.h"

#include "../Entities/World.h"

namespace Orvex
{
	Camera::Camera()
	{
		classname = "Camera";
	}

	Vec3 Camera::GetPosition() const
	{
		const Mat4& m = GetMatrix();
		return Vec3(m.t.x, m.t.y, m.t.z);
	}

	bool Camera::IsCulled(const Entity& entity) const
	{
		if (projectionMode != PROJECTION_PERSPECTIVE) return false;
		const float distance = (entity.bounds.center - GetPosition()).Length();
		const int32_t viewRange = entity.octreeCategory;
		if (viewRange >= 4) return false;
		if (viewRange == 3) return distance > range.y + entity.bounds.radius;
		const auto owner = GetWorld();
		return owner && distance > owner->viewDistances[viewRange];
	}
}
