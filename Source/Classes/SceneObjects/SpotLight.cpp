/*
 * Gives a cone-shaped light whose outer angle, in degrees, and far range decide its bounds and its
 * point test. SetConeAngles stores the angles in the descriptor and in coneAngles, then refreshes
 * bounds, shadow and octree before posting the descriptor to the twin. UpdateBounds and
 * IntersectsSphere read coneAngles, so it has to be current before they run.
 */
#include "SpotLight.h"

#include <algorithm>
#include <cmath>

#include "../Math/MathFunctions.h"
#include "../Math/TransformPoint.h"
#include "../Rendering/Render/RenderLight.h"

namespace Orvex
{
	namespace
	{
		constexpr float SpotLightRadians = 0.017453292f;
	}

	SpotLight::SpotLight()
	{
		classname = "SpotLight";
		shadowMapSize = 512;
		farRange = 10.0f;
		isRenderable = true;
		renderableCount = 1;
	}

	void SpotLight::Refresh() {}

	std::shared_ptr<SpotLight> CreateSpotLight(const std::shared_ptr<World>& world)
	{
		return std::dynamic_pointer_cast<SpotLight>(CreateLightOfKind(world, LIGHT_SPOT, false));
	}

	void SpotLight::SetConeAngles(float outer, float inner)
	{
		if (inner > outer)
		{
			// One level of recursion: (30, 45) becomes (30, 30), which passes the test above.
			SetConeAngles(outer, outer);
			return;
		}
		if (descriptor.coneAngles == Vec2(outer, inner)) return;
		descriptor.coneAngles = Vec2(outer, inner);
		coneAngles = descriptor.coneAngles;
		UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		InvalidateShadow();
		UpdateOctree(false);
		auto twin = RequireTwin();
		PostRender([twin, d = descriptor] { twin->SetDescriptor(d); });
	}

	Vec2 SpotLight::GetConeAngles() const
	{
		return coneAngles;
	}

	bool SpotLight::IntersectsSphere(const Vec3& centre, float radius)
	{
		if (radius != 0.0f) return true;
		const Vec3 local = TransformPoint(centre, Mat4(), matrix);
		if (local.z > farRange || local.z < 0.0f) return false;
		// The cone's radius grows with depth: at an outer angle of 45 degrees a point at z 5 may
		// be up to 5 off the axis. The inner angle plays no part.
		return std::sqrt(local.x * local.x + local.y * local.y) <= std::tan(coneAngles.x * SpotLightRadians) * local.z;
	}

	void SpotLight::UpdateBounds(int32_t flags)
	{
		// Half-width of the far end: 45 degrees and farRange 10 give about 10.
		const float a = std::tan(coneAngles.x * SpotLightRadians) * farRange;
		if ((flags & BOUNDS_LOCAL) != 0)
		{
			localBounds = Aabb(Vec3(-a, -a, 0.0f), Vec3(a, a, farRange));
			flags &= ~BOUNDS_LOCAL;
		}
		if ((flags & BOUNDS_GLOBAL) != 0)
		{
			InvalidateRecursiveBounds();
			const Vec3 at = GetPosition(true);
			// Starts at the apex; adding the four corners of the far square encloses the whole
			// cone, however it is turned.
			Vec3 low = at, high = at;
			const Mat4 identity;
			const Vec3 corners[4] = {{a, a, farRange}, {-a, a, farRange}, {-a, -a, farRange}, {a, -a, farRange}};
			for (const Vec3& corner : corners)
			{
				const Vec3 p = TransformPoint(corner, matrix, identity);
				low = Min(low, p);
				high = Max(high, p);
			}
			bounds = Aabb(low, high);
			PostRender([node = renderNode, box = bounds] { node->SetBounds(box, 0); });
			flags &= ~BOUNDS_GLOBAL;
		}
		if (flags != 0) Entity::UpdateBounds(flags);
	}

	std::shared_ptr<Entity> SpotLight::Copy(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		return FinishCopy(CreateSpotLight(where), recursive, callStart, true);
	}

	std::shared_ptr<Entity> SpotLight::Instantiate(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		return FinishCopy(CreateSpotLight(where), recursive, callStart, false);
	}

	const char* SpotLight::SceneKey() const
	{
		return "spotLight";
	}
}
