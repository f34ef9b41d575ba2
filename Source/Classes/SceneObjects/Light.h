#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "../Entities/Entity.h"
#include "../Math/Vec2.h"
#include "../Rendering/Culling/LightDescriptor.h"

struct lua_State;

namespace Orvex
{
	class Camera;

	namespace Core
	{
		class ConvexHull;
	}

	namespace Render
	{
		class RenderLight;
	}

	// The light kinds; the render and culling threads compare against these values.
	enum LightType : int32_t
	{
		LIGHT_PROBE = 0,
		LIGHT_SPOT = 1,
		LIGHT_BOX = 3,
		LIGHT_POINT = 4,
		LIGHT_DIRECTIONAL = 5
	};

	// The base of every light of a world. It keeps what the renderer needs: the kind, the range,
	// the cone angles (a box light's area), the shadow-map size, the shadow bias and projection, and
	// a descriptor that carries most of them, by copy, to the render twin (a RenderLight), which
	// hands them on to its culling twin. A light draws nothing on the main thread.
	class Light : public Entity
	{
	public:
		using CameraLights = std::map<std::weak_ptr<Camera>, std::shared_ptr<Light>, std::owner_less<std::weak_ptr<Camera>>>;

		int32_t projectionMode = 2;
		float halfAngleTangent = 1.0f;
		float aspect = 1.0f;
		float orthographicSize = 1.0f;
		float nearRange = 0.1f;
		float farRange = 5.0f;
		// The light's volume in world space, rebuilt by UpdateFrustum.
		std::shared_ptr<Core::ConvexHull> volume;
		// Outer and inner, in degrees from the forward axis.
		Vec2 coneAngles{45.0f, 35.0f};
		int32_t shadowMapSize = 1024;
		float spareValue = 0.0f;
		Core::LightDescriptor descriptor;
		// Lights that follow this one: a directional light's camera light keeps its cascades here.
		std::vector<std::shared_ptr<Light>> childLights;
		// One light per camera; only a directional light fills it.
		CameraLights cameraLights;

		Light();
		~Light() override;

		// Whether the light's volume touches a sphere in world space; the world refreshes the
		// shadows of the lights that answer true.
		virtual bool IntersectsSphere(const Vec3& centre, float radius) = 0;
		// Copies this light's settings into another light of its class (mode 1 for a copy, 0 for
		// an instance).
		virtual void CopySettings(const std::shared_ptr<Light>& target, int32_t mode);
		virtual void UpdateFrustum();
		virtual void InvalidateShadow();
		virtual void Show();
		virtual void SetProjectionMode(int32_t mode);
		virtual void SendDescriptor();
		virtual void UpdateLinkedLights();
		virtual void SetShadowBias(float constant, float slope);
		virtual Vec2 GetShadowBias() const;
		virtual void SetSpareValue(float value);
		virtual float GetSpareValue() const;
		// Directional lights ignore it; the others pass it on to their child and camera lights.
		virtual void SetRange(float nearrange, float farrange);
		// Spot and point lights take (range / 100, range), box lights (0, range).
		virtual void SetRange(float range);
		virtual void SetShadowMode(int32_t mode);
		virtual int32_t GetShadowMode() const;
		// Powers of two from 1 to 16384; any other size raises and changes nothing.
		virtual void SetShadowMapSize(int32_t size);
		virtual int32_t GetShadowMapSize() const;
		// Clamped to 1..4.
		virtual void SetLevelSetting(int32_t level);
		virtual Vec2 GetRange() const;

		void SetMatrix(const Mat4& matrix, bool global = false) override;
		void UpdateMatrix() override;
		void UpdateBounds(int32_t flags) override;
		void SetShadows(bool cast) override;
		void QueueShadowUpdate() override;
		// Colour changes reach the camera lights too.
		void SetColor(float r, float g, float b, float a = 1.0f, bool recursive = false) override;
		using Entity::SetColor;
		void RefitShadow(const Aabb& box) override;

		// The scene record under the class's key ("pointLight", "spotLight", "boxLight",
		// "directionalLight"): false unless the key holds an object.
		virtual void Save(nlohmann::json& scene);
		virtual bool Load(const nlohmann::json& scene);
		// The scene record: the light's object, then the entity's members.
		bool Save(nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags) override;
		bool Load(const nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags) override;
		// The scene key of the light's class.
		virtual const char* SceneKey() const;

		// "LightClass" and the global "Light".
		static void BindClass(lua_State* L);

	protected:
		// The render twin, or "Assert failed." when there is none.
		std::shared_ptr<Render::RenderLight> RequireTwin() const;
		// The twin when the light has one, null otherwise; "Assert failed." for a node of another kind.
		std::shared_ptr<Render::RenderLight> FindTwin() const;
		// The rest of a kind's Copy (copy true) or Instantiate after its factory made the new light.
		std::shared_ptr<Entity> FinishCopy(const std::shared_ptr<Light>& made, bool recursive, bool callStart, bool copy);
		// Set by the kinds whose range is fixed at construction (directional lights).
		bool fixedRange = false;
	};

	// Kinds 0, 1, 3, 4 and 5; "Invalid light type" otherwise.
	std::shared_ptr<Light> CreateLight(const std::shared_ptr<World>& world, int32_t kind);
	// What CreateLight and the kinds' factories share; a camera light of a directional light stays
	// out of its world's list of directional lights.
	std::shared_ptr<Light> CreateLightOfKind(const std::shared_ptr<World>& world, int32_t kind, bool cameraLight);
}
