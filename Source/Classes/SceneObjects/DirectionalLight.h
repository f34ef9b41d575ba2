#pragma once

#include <array>
#include <memory>

#include "Light.h"

namespace Orvex
{
	class Framebuffer;

	// Parallel rays along the light's forward axis (+z), like the sun. The light a program makes
	// keeps, for every camera of its world, a camera light of its own kind that owns four box
	// lights, the cascades; each frame the world's render fits cascade k to a slice of that
	// camera's depth so that its orthographic shadow map covers the slice.
	class DirectionalLight : public Light
	{
	public:
		static constexpr int32_t CASCADES = 4;

		std::array<int32_t, CASCADES> cascadeLevelSettings{3, 3, 3, 3};
		std::array<Vec2, CASCADES> cascadeShadowBiases{Vec2(400.0f, 3.0f), Vec2(400.0f, 3.0f), Vec2(400.0f, 3.0f), Vec2(400.0f, 3.0f)};
		int32_t cascadeCount = CASCADES;

		DirectionalLight();

		// Makes the camera's camera light, replacing any it had.
		virtual void AddCamera(const std::shared_ptr<Camera>& camera);
		// Run on a camera light: fits its cascades to the camera's view of the framebuffer.
		virtual void UpdateCascades(const std::shared_ptr<Camera>& camera, const std::shared_ptr<Framebuffer>& framebuffer);
		// Cascade 0 to 3; reaches the matching cascade of every camera light.
		virtual void SetCascadeShadowBias(const Vec2& bias, int32_t cascade);
		virtual void SetCascadeLevelSetting(int32_t level, int32_t cascade);

		bool IntersectsSphere(const Vec3& centre, float radius) override;
		using Entity::Copy;
		using Entity::Instantiate;
		std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		const char* SceneKey() const override;

		// One cascade's fit: the slice's centre and its corner at the far depth (world space) give
		// the cascade's width, and the centre snapped to steps of twice that width over the
		// shadow-map size in the light's space keeps the map steady while the camera moves.
		// Returns whether the cascade moved.
		bool FitCascade(Light& cascade, const Vec3& centre, const Vec3& corner, const Quat& turn);
	};

	std::shared_ptr<DirectionalLight> CreateDirectionalLight(const std::shared_ptr<World>& world);
	// A camera's camera light of a directional light: four cascades, linked to the camera's twins.
	std::shared_ptr<DirectionalLight> CreateCascadeLight(const std::shared_ptr<Camera>& camera);
	// The world render's step for its directional lights: camera lights for shown cameras that have
	// none, then every camera light's cascade fit.
	void UpdateDirectionalLights(World& world, const std::shared_ptr<Framebuffer>& framebuffer);
}
