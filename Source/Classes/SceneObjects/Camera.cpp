#include "Camera.h"

#include "../Entities/World.h"

namespace Orvex
{
	Camera::Camera()
	{
		classname = "Camera";
	}

	namespace
	{
		std::shared_ptr<Entity> CameraDuplicate(Camera& source, const std::shared_ptr<World>& world, bool keepOwnUuid, bool recursive, bool callStart)
		{
			auto camera = std::make_shared<Camera>();
			camera->world = world;
			if (world) world->entities.push_back(camera);
			camera->UpdateOctree(false);
			camera->projectionMode = source.projectionMode;
			camera->range = source.range;
			std::shared_ptr<Entity> made = camera;
			source.CopyProperties(made, keepOwnUuid);
			if (recursive) source.CopyKids(made, keepOwnUuid ? 1 : 0, callStart);
			return made;
		}
	}

	std::shared_ptr<Entity> Camera::Copy(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		return CameraDuplicate(*this, where, true, recursive, callStart);
	}

	std::shared_ptr<Entity> Camera::Instantiate(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		return CameraDuplicate(*this, where, false, recursive, callStart);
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
