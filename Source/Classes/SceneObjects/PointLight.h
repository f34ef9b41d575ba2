#pragma once

#include "Light.h"

namespace Orvex
{
	// A light that reaches a sphere of its far range around its position.
	class PointLight : public Light
	{
	public:
		PointLight();

		// Has no effect.
		virtual void Refresh();

		bool IntersectsSphere(const Vec3& centre, float radius) override;
		void UpdateBounds(int32_t flags) override;
		using Entity::Copy;
		using Entity::Instantiate;
		std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
	};

	std::shared_ptr<PointLight> CreatePointLight(const std::shared_ptr<World>& world);
}
