/*
 * Gives a light that reaches equally far in all directions, so its world box depends on position
 * and far range but not on rotation or scale. UpdateBounds computes the local and global boxes
 * itself and posts the global one to the render node. Copy and Instantiate both finish a newly
 * created light through FinishCopy.
 */
#include "PointLight.h"

#include "../Entities/World.h"
#include "../Rendering/Render/RenderNode.h"

namespace Orvex
{
	PointLight::PointLight()
	{
		classname = "PointLight";
		shadowMapSize = 512;
		isRenderable = true;
		renderableCount = 1;
	}

	void PointLight::Refresh() {}

	std::shared_ptr<PointLight> CreatePointLight(const std::shared_ptr<World>& world)
	{
		return std::dynamic_pointer_cast<PointLight>(CreateLightOfKind(world, LIGHT_POINT, false));
	}

	bool PointLight::IntersectsSphere(const Vec3& centre, float radius)
	{
		// Touching exactly is a miss: with farRange 10 and radius 2, a centre 12 away returns
		// false.
		return (GetPosition(true) - centre).Length() < radius + farRange;
	}

	void PointLight::UpdateBounds(int32_t flags)
	{
		const Vec3 reach(farRange, farRange, farRange);
		if ((flags & BOUNDS_LOCAL) != 0)
		{
			localBounds = Aabb(-reach, reach);
			flags &= ~BOUNDS_LOCAL;
		}
		if ((flags & BOUNDS_GLOBAL) != 0)
		{
			InvalidateRecursiveBounds();
			const Vec3 at = GetPosition(true);
			bounds = Aabb(at - reach, at + reach);
			PostRender([node = renderNode, box = bounds] { node->SetBounds(box, 0); });
			flags &= ~BOUNDS_GLOBAL;
		}
		if (flags != 0) Entity::UpdateBounds(flags);
	}

	std::shared_ptr<Entity> PointLight::Copy(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		return FinishCopy(CreatePointLight(where), recursive, callStart, true);
	}

	std::shared_ptr<Entity> PointLight::Instantiate(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		return FinishCopy(CreatePointLight(where), recursive, callStart, false);
	}
}
