/*
 * Stores a box light's width and height in descriptor.coneAngles and derives its local bounds from
 * them. SetArea changes the descriptor, posts it to the render twin, then invalidates the shadow
 * and has the bounds recomputed.
 */
#include "BoxLight.h"

#include "../Math/TransformPoint.h"
#include "../Rendering/Render/RenderLight.h"

namespace Orvex
{
	BoxLight::BoxLight()
	{
		classname = "BoxLight";
		nearRange = 0.0f;
		farRange = 1.0f;
		halfAngleTangent = 5.0f;
		orthographicSize = 0.2f;
		localBounds = Aabb(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f));
		isRenderable = true;
		renderableCount = 1;
	}

	void BoxLight::Refresh() {}

	std::shared_ptr<BoxLight> CreateBoxLight(const std::shared_ptr<World>& world)
	{
		return std::dynamic_pointer_cast<BoxLight>(CreateLightOfKind(world, LIGHT_BOX, false));
	}

	void BoxLight::SetArea(float width, float height)
	{
		if (descriptor.coneAngles == Vec2(width, height)) return;
		descriptor.coneAngles = Vec2(width, height);
		auto twin = RequireTwin();
		// Captured by value, so the render side gets the area as it is now even if the descriptor
		// changes before the command runs.
		PostRender([twin, d = descriptor] { twin->SetDescriptor(d); });
		PostRender([twin] { twin->InvalidateShadow(); });
		UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
	}

	Vec2 BoxLight::GetArea() const
	{
		return descriptor.coneAngles;
	}

	bool BoxLight::IntersectsSphere(const Vec3& centre, float radius)
	{
		const Vec3 local = TransformPoint(centre, Mat4(), matrix);
		return localBounds.IntersectsPoint(local, radius);
	}

	void BoxLight::UpdateBounds(int32_t flags)
	{
		if ((flags & BOUNDS_LOCAL) != 0)
		{
			const Vec2 area = descriptor.coneAngles;
			// The box is centred on x and y but starts at nearRange: an area of 4 by 2 with range
			// 0 to 10 gives (-2, -1, 0) to (2, 1, 10).
			localBounds = Aabb(Vec3(-area.x / 2.0f, -area.y / 2.0f, nearRange), Vec3(area.x / 2.0f, area.y / 2.0f, farRange));
			// Local bounds are settled here, so the base class is asked only for the remaining
			// flags.
			flags &= ~BOUNDS_LOCAL;
		}
		if (flags != 0) Entity::UpdateBounds(flags);
	}

	std::shared_ptr<Entity> BoxLight::Copy(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		return FinishCopy(CreateBoxLight(where), recursive, callStart, true);
	}

	std::shared_ptr<Entity> BoxLight::Instantiate(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		auto made = CreateBoxLight(where);
		if (made) made->SetArea(descriptor.coneAngles.x, descriptor.coneAngles.y);
		return FinishCopy(made, recursive, callStart, false);
	}

	const char* BoxLight::SceneKey() const
	{
		return "boxLight";
	}
}
