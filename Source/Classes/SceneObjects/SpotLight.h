#pragma once

#include "Light.h"

namespace Orvex
{
	// A light that reaches a cone along its forward axis (+z), its cone angles measured from that
	// axis to the cone's edge.
	class SpotLight : public Light
	{
	public:
		SpotLight();

		// Has no effect.
		virtual void Refresh();
		// An inner angle above the outer one is taken as the outer one.
		virtual void SetConeAngles(float outer, float inner);
		virtual Vec2 GetConeAngles() const;

		// Exact for points (radius 0); any sphere of another radius counts as touching.
		bool IntersectsSphere(const Vec3& centre, float radius) override;
		void UpdateBounds(int32_t flags) override;
		using Entity::Copy;
		using Entity::Instantiate;
		std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		const char* SceneKey() const override;
	};

	std::shared_ptr<SpotLight> CreateSpotLight(const std::shared_ptr<World>& world);
}
