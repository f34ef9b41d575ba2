#pragma once

#include <cstdint>
#include <memory>

#include "../Entities/Entity.h"
#include "../Math/Vec2.h"

namespace Orvex
{
	enum CameraProjectionMode : int32_t
	{
		PROJECTION_ORTHOGRAPHIC = 1,
		PROJECTION_PERSPECTIVE = 2
	};

	// The entity a world is seen through. So far what the octree's visibility walk asks of it:
	// its projection, its range, a count of the cells it visited, and its test of how far it sees
	// each view range. The frustum and the render twin are not built yet.
	class Camera : public Entity
	{
	public:
		// 0 for none.
		int32_t projectionMode = PROJECTION_PERSPECTIVE;
		// Near and far.
		Vec2 range{0.1f, 1000.0f};
		// Cells of the octree the visibility walks visited.
		int32_t octreeNodesVisited = 0;

		using Entity::Copy;
		using Entity::Instantiate;

		Camera();

		// A camera of the same projection and range in world, carrying this one's state.
		std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;

		// The global position.
		Vec3 GetPosition() const;
		// True when the camera cannot see the entity. A perspective camera sees view ranges 0 to 2
		// as far as its world's view distances, range 3 to its far range plus the entity's
		// radius, range 4 without limit; the distance is taken to the centre of the bounds.
		virtual bool IsCulled(const Entity& entity) const;
	};
}
