#pragma once

#include "Light.h"

namespace Orvex
{
	class Texture;

	// An environment probe: the unit cube of its own space, which its position, rotation and scale
	// place and size, lit from an environment cube map instead of from a point. Its six parameters
	// travel in the descriptor.
	class Probe : public Light
	{
	public:
		Probe();
		~Probe() override;

		// Stores the cube map, replacing any earlier one, and hands its render texture to the twin,
		// which filters its own maps from it; null posts an empty texture.
		virtual void SetEnvironmentMap(std::shared_ptr<Texture> texture, int32_t index = 0);
		virtual std::shared_ptr<Texture> GetEnvironmentMap() const;

		// Index 0 to 5; stored and sent only when the value changes.
		virtual void SetProbeParam(float value, int32_t index);
		virtual float GetProbeParam(int32_t index) const;

		// Tested in the probe's own space: the radius is not scaled with the probe.
		bool IntersectsSphere(const Vec3& centre, float radius) override;
		void UpdateBounds(int32_t flags) override;
		using Entity::Copy;
		using Entity::Instantiate;
		std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		// "probe": under the point lights' key a saved probe came back as a point light.
		const char* SceneKey() const override;

	private:
		// Not carried by copies: a copy has none until it is given one.
		std::shared_ptr<Texture> environmentMap;
	};

	std::shared_ptr<Probe> CreateProbe(const std::shared_ptr<World>& world);
}
