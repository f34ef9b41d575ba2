#pragma once

#include "Light.h"

namespace Orvex
{
	// A light of parallel rays with a rectangular cross-section (its area) in front of it; also the
	// cascades of a directional light.
	class BoxLight : public Light
	{
	public:
		BoxLight();

		// Has no effect.
		virtual void Refresh();
		virtual void SetArea(float width, float height);
		virtual Vec2 GetArea() const;

		bool IntersectsSphere(const Vec3& centre, float radius) override;
		void UpdateBounds(int32_t flags) override;
		using Entity::Copy;
		using Entity::Instantiate;
		std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		const char* SceneKey() const override;
	};

	std::shared_ptr<BoxLight> CreateBoxLight(const std::shared_ptr<World>& world);
}
