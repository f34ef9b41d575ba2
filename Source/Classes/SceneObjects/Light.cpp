/*
 * Holds a light's settings on the main thread and mirrors them to a render twin through posted
 * commands. Setters typically skip unchanged values, update the descriptor, and post a copy of it,
 * so later edits cannot alter a command already queued. Several also pass the value on to the
 * child lights and camera lights. CreateLightOfKind must attach the twin before the kind's
 * starting values are set, because InvalidateShadow and SetProjectionMode raise without one. JSON
 * saving and loading write and read the range and the cone angles or area, then leave the rest to
 * Entity.
 */
#include "Light.h"

#include <nlohmann/json.hpp>

#include "../Core/GameEngine.h"
#include "../Files/Print.h"
#include "../Math/ConvexHull.h"
#include "../Math/TransformPoint.h"
#include "../Rendering/Culling/CullingNode.h"
#include "../Rendering/Render/RenderLight.h"
#include "../Rendering/Render/RenderWorld.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "../Entities/ActorBase.h"
#include "../Entities/World.h"
#include "BoxLight.h"
#include "Camera.h"
#include "DirectionalLight.h"
#include "SceneObjectsMessages.h"
#include "PointLight.h"
#include "Probe.h"
#include "SpotLight.h"

namespace Orvex
{
	namespace
	{
		// Each element as a float: numbers convert and booleans read as 0 or 1. False for any other
		// element, so the caller skips the key.
		bool LightReadPair(const nlohmann::json& object, const char* key, Vec2& out)
		{
			const auto found = object.find(key);
			if (found == object.end() || !found->is_array() || found->size() != 2) return false;
			float values[2] = {};
			for (size_t i = 0; i < 2; ++i)
			{
				const nlohmann::json& element = (*found)[i];
				if (element.is_boolean())
					values[i] = element.get<bool>() ? 1.0f : 0.0f;
				else if (element.is_number())
					values[i] = element.get<float>();
				else
					return false;
			}
			// Written once both elements have been read, so a false result leaves the caller's
			// value untouched: [2, true] gives (2, 1), while [2, "3"] changes nothing.
			out = Vec2(values[0], values[1]);
			return true;
		}

		bool LightSizeAllowed(int32_t size)
		{
			// A power of two shares no bits with the number below it: 1024 & 1023 is 0, but 1000 &
			// 999 is 992. Zero would pass that test too, hence the lower bound.
			return size >= 1 && size <= 16384 && (size & (size - 1)) == 0;
		}
	}

	Light::Light()
	{
		classname = "Light";
		castShadows = true;
		collisiontype = 0;
		lightCount = 1;
		// A placeholder box; UpdateFrustum moves its eight vertices to the real shape.
		volume = CreateBoxHull(1.0f, 1.0f, 1.0f);
	}

	Light::~Light() = default;

	std::shared_ptr<Render::RenderLight> Light::FindTwin() const
	{
		if (!renderNode) return nullptr;
		auto twin = std::dynamic_pointer_cast<Render::RenderLight>(renderNode);
		if (!twin) RuntimeError(SceneObjectsMessages::AssertFailed);
		return twin;
	}

	std::shared_ptr<Render::RenderLight> Light::RequireTwin() const
	{
		auto twin = FindTwin();
		if (!twin) RuntimeError(SceneObjectsMessages::AssertFailed);
		return twin;
	}

	void Light::CopySettings(const std::shared_ptr<Light>& target, int32_t mode)
	{
		if (!target) return;
		target->coneAngles = coneAngles;
		std::shared_ptr<Entity> entity = target;
		CopyProperties(entity, mode == 1);
		target->halfAngleTangent = halfAngleTangent;
		target->aspect = aspect;
		target->orthographicSize = orthographicSize;
		target->SetProjectionMode(projectionMode);
		// The whole descriptor comes over first. If the target's range differs, SetRange then
		// replaces the range and bounds in it with the target's own; if it is equal, SetRange does
		// nothing for them.
		target->descriptor = descriptor;
		target->SetRange(nearRange, farRange);
		target->SetShadowMapSize(shadowMapSize);
		// The target must already have its twin. This last post sends the finished descriptor
		// after the individual changes above.
		auto twin = target->RequireTwin();
		target->PostRender([twin, d = target->descriptor] { twin->SetDescriptor(d); });
	}

	std::shared_ptr<Entity> Light::FinishCopy(const std::shared_ptr<Light>& made, bool recursive, bool callStart, bool copy)
	{
		if (!made) return nullptr;
		CopySettings(made, copy ? 1 : 0);
		if (recursive) CopyKids(made, copy ? 1 : 0, callStart);
		// Start runs last, when the settings and any copied kids are in place. The native actor's
		// Start is called here for a copy but not for an instance.
		if (callStart)
		{
			made->CallFunction("Start");
			if (copy)
			{
				if (const auto native = made->actor.lock()) native->Start();
			}
		}
		return made;
	}

	void Light::UpdateFrustum()
	{
		float xn, yn, xf, yf;
		// Mode 1 is a box: near and far share one half size, and aspect is not used. Otherwise the
		// half size grows with distance: with tangent 1 and aspect 1, a range of 0.1 to 10 gives
		// 0.1 at the near end and 10 at the far end.
		if (projectionMode == 1)
		{
			xn = yn = xf = yf = orthographicSize / 2.0f;
		}
		else
		{
			xn = nearRange * aspect * halfAngleTangent;
			yn = nearRange * halfAngleTangent;
			xf = farRange * aspect * halfAngleTangent;
			yf = farRange * halfAngleTangent;
		}
		// Four near corners, then four far ones, both starting at (-x, +y). The index is the hull
		// vertex that gets moved, so this order has to agree with the box hull's.
		const Vec3 local[8] = {{-xn, yn, nearRange}, {xn, yn, nearRange}, {xn, -yn, nearRange}, {-xn, -yn, nearRange}, {-xf, yf, farRange},
			{xf, yf, farRange}, {xf, -yf, farRange}, {-xf, -yf, farRange}};
		if (!volume) volume = CreateBoxHull(1.0f, 1.0f, 1.0f);
		const Mat4 identity;
		// The hull orients its faces outward on update, so a mirrored light needs no turning.
		for (int32_t i = 0; i < 8; ++i) volume->SetVertex(i, TransformPoint(local[i], matrix, identity), false);
		// Runs once after the eighth corner, so the hull is not updated from a half-moved shape.
		volume->Update();
	}

	void Light::InvalidateShadow()
	{
		// Raises without a twin, so code that can run before the twin is attached has to test
		// renderNode first.
		auto twin = RequireTwin();
		PostRender([twin] { twin->InvalidateShadow(); });
	}

	void Light::Show()
	{
		if (hidden) SetHidden(false);
	}

	void Light::SetProjectionMode(int32_t mode)
	{
		projectionMode = mode;
		auto twin = RequireTwin();
		PostRender([twin, mode] { twin->SetProjectionMode(mode); });
	}

	void Light::SendDescriptor()
	{
		auto twin = FindTwin();
		// Returning quietly matters during creation: a directional light updates its bounds, which
		// ends up here, before its twin exists.
		if (!twin) return;
		PostRender([twin, d = descriptor] { twin->SetDescriptor(d); });
	}

	void Light::UpdateLinkedLights()
	{
		// Camera lights take over the full matrix. Child lights take just the global rotation and
		// keep their own positions.
		for (const auto& [camera, light] : cameraLights)
		{
			if (light) light->SetMatrix(matrix, true);
		}
		const Quat turn = GetQuaternion(true);
		for (const auto& child : childLights)
		{
			if (child) child->SetRotation(turn, true);
		}
	}

	void Light::SetShadowBias(float constant, float slope)
	{
		if (descriptor.shadowBias == Vec2(constant, slope)) return;
		descriptor.shadowBias = Vec2(constant, slope);
		auto twin = RequireTwin();
		PostRender([twin, d = descriptor] { twin->SetDescriptor(d); });
		InvalidateShadow();
		for (const auto& child : childLights)
		{
			if (child) child->SetShadowBias(constant, slope);
		}
		for (const auto& [camera, light] : cameraLights)
		{
			// Camera lights that are directional get the bias through their cascade call with
			// index 0; other classes are passed over.
			if (auto sun = std::dynamic_pointer_cast<DirectionalLight>(light)) sun->SetCascadeShadowBias(Vec2(constant, slope), 0);
		}
	}

	Vec2 Light::GetShadowBias() const
	{
		return descriptor.shadowBias;
	}

	void Light::SetSpareValue(float value)
	{
		spareValue = value;
	}

	float Light::GetSpareValue() const
	{
		return spareValue;
	}

	void Light::SetRange(float nearrange, float farrange)
	{
		if (fixedRange) return;
		if (nearrange != nearRange || farrange != farRange)
		{
			nearRange = nearrange;
			farRange = farrange;
			// The bounds are refreshed before they are copied into the descriptor below.
			// UpdateBounds already sends the descriptor, still with the old range, and the post
			// further down replaces it with the complete one.
			UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
			UpdateOctree(false);
			InvalidateShadow();
			descriptor.range = Vec2(nearrange, farrange);
			descriptor.bounds = bounds;
			if (auto twin = FindTwin())
			{
				PostRender([twin, d = descriptor] { twin->SetDescriptor(d); });
				PostRender([twin, nearrange, farrange] { twin->SetRange(nearrange, farrange); });
				UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
			}
		}
		// Outside the change test on purpose of keeping links in step: linked lights receive the
		// range even when this light's own did not change.
		for (const auto& child : childLights)
		{
			if (child) child->SetRange(nearRange, farRange);
		}
		for (const auto& [camera, light] : cameraLights)
		{
			if (light) light->SetRange(nearRange, farRange);
		}
	}

	void Light::SetRange(float value)
	{
		// The kind comes from the descriptor, so it must be set before this is called. Probes and
		// directional lights fall through to the default and keep their range.
		switch (descriptor.kind)
		{
		case LIGHT_SPOT:
		case LIGHT_POINT:
			SetRange(value * 0.01f, value);
			break;
		case LIGHT_BOX:
			SetRange(0.0f, value);
			break;
		default:
			break;
		}
	}

	Vec2 Light::GetRange() const
	{
		return Vec2(nearRange, farRange);
	}

	void Light::SetShadowMode(int32_t mode)
	{
		if (mode == descriptor.shadowMode) return;
		descriptor.shadowMode = mode;
		auto twin = RequireTwin();
		PostRender([twin, d = descriptor] { twin->SetDescriptor(d); });
	}

	int32_t Light::GetShadowMode() const
	{
		return descriptor.shadowMode;
	}

	void Light::SetShadowMapSize(int32_t size)
	{
		if (size == shadowMapSize) return;
		// Checked before anything is stored, so a bad size leaves the light, its twin and the
		// linked lights as they were.
		if (!LightSizeAllowed(size))
		{
			std::u16string message = SceneObjectsMessages::ShadowMapSizePrefix;
			message += WString(size).c_str();
			message += SceneObjectsMessages::ShadowMapSizeSuffix;
			RuntimeError(WString(message));
		}
		shadowMapSize = size;
		if (auto twin = FindTwin()) PostRender([twin, size] { twin->SetShadowMapSize(size); });
		for (const auto& child : childLights)
		{
			if (child) child->SetShadowMapSize(size);
		}
		for (const auto& [camera, light] : cameraLights)
		{
			if (light) light->SetShadowMapSize(size);
		}
		InvalidateShadow();
	}

	int32_t Light::GetShadowMapSize() const
	{
		return shadowMapSize;
	}

	void Light::SetLevelSetting(int32_t level)
	{
		// Clamped before the comparison, so asking for 9 at level 4 counts as no change and posts
		// nothing.
		level = std::clamp(level, 1, 4);
		if (level == descriptor.levelSetting) return;
		descriptor.levelSetting = level;
		SendDescriptor();
	}

	void Light::SetMatrix(const Mat4& m, bool global)
	{
		// Entity goes first, because the linked lights are given the matrix it has just updated.
		Entity::SetMatrix(m, global);
		UpdateLinkedLights();
	}

	void Light::UpdateMatrix()
	{
		// The twin is tested here since matrices can change before it is attached, and
		// InvalidateShadow would raise then.
		if (castShadows && renderNode) InvalidateShadow();
		Entity::UpdateMatrix();
		UpdateLinkedLights();
	}

	void Light::UpdateBounds(int32_t flags)
	{
		Entity::UpdateBounds(flags);
		// The descriptor carries the global bounds alone, so a purely local update has nothing to
		// send.
		if ((flags & BOUNDS_GLOBAL) == 0) return;
		descriptor.bounds = bounds;
		SendDescriptor();
	}

	void Light::SetShadows(bool cast)
	{
		Entity::SetShadows(cast);
	}

	void Light::QueueShadowUpdate() {}

	void Light::SetColor(float r, float g, float b, float a, bool recursive)
	{
		Entity::SetColor(r, g, b, a, recursive);
		for (const auto& [camera, light] : cameraLights)
		{
			// Passed without recursion, whatever the caller asked for on this light.
			if (light) light->SetColor(r, g, b, a, false);
		}
	}

	void Light::RefitShadow(const Aabb& box)
	{
		// Directional lights cover everything; their cascades answer for them.
		if (fixedRange || !renderNode) return;
		// The box is tested as a sphere. A change outside the light's volume leaves its shadow map
		// valid, so no redraw is requested.
		if (IntersectsSphere(box.center, box.radius)) InvalidateShadow();
	}

	const char* Light::SceneKey() const
	{
		return "pointLight";
	}

	void Light::Save(nlohmann::json& scene)
	{
		nlohmann::json& object = scene[SceneKey()];
		// A missing key arrives as null and becomes an empty object; an object that is already
		// there keeps its other members.
		if (!object.is_object()) object = nlohmann::json::object();
		object["range"] = {nearRange, farRange};
		if (dynamic_cast<SpotLight*>(this) != nullptr) object["coneAngles"] = {descriptor.coneAngles.x, descriptor.coneAngles.y};
		// A box light has no cone, so the same two descriptor values serve as its area.
		if (dynamic_cast<BoxLight*>(this) != nullptr) object["area"] = {descriptor.coneAngles.x, descriptor.coneAngles.y};
	}

	bool Light::Load(const nlohmann::json& scene)
	{
		const auto found = scene.find(SceneKey());
		if (found == scene.end() || !found->is_object()) return false;
		const nlohmann::json& object = *found;
		Vec2 pair;
		// A key that is absent or malformed is skipped and the current value stays. The setters
		// are used so that bounds and twin follow the loaded values.
		if (LightReadPair(object, "range", pair)) SetRange(pair.x, pair.y);
		if (auto spot = dynamic_cast<SpotLight*>(this); spot != nullptr && LightReadPair(object, "coneAngles", pair)) spot->SetConeAngles(pair.x, pair.y);
		if (auto box = dynamic_cast<BoxLight*>(this); box != nullptr && LightReadPair(object, "area", pair)) box->SetArea(pair.x, pair.y);
		return true;
	}

	bool Light::Save(nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags)
	{
		Save(record);
		return Entity::Save(record, companion, scene, flags);
	}

	bool Light::Load(const nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags)
	{
		// The result is deliberately not the answer: a record without the light's object keeps the
		// current light settings, and Entity's load decides what is returned.
		Load(record);
		return Entity::Load(record, companion, scene, flags);
	}

	namespace
	{
		std::shared_ptr<Light> LightMake(int32_t kind)
		{
			switch (kind)
			{
			case LIGHT_PROBE: return std::make_shared<Probe>();
			case LIGHT_SPOT: return std::make_shared<SpotLight>();
			case LIGHT_BOX: return std::make_shared<BoxLight>();
			case LIGHT_POINT: return std::make_shared<PointLight>();
			case LIGHT_DIRECTIONAL: return std::make_shared<DirectionalLight>();
			default: RuntimeError(SceneObjectsMessages::InvalidLightType);
			}
		}

		// The twin counts the light as renderable before any other thread sees it.
		std::shared_ptr<Render::RenderLight> LightMakeTwin()
		{
			auto twin = std::make_shared<Render::RenderLight>();
			if (!twin) RuntimeError(SceneObjectsMessages::AssertFailed);
			twin->twinValue = 1;
			if (twin->cullingTwin) twin->cullingTwin->activeCount = 1;
			return twin;
		}

		void LightPostStart(Light& light, const std::shared_ptr<World>& world, int32_t kind)
		{
			Core::GameEngine* engine = FindGameEngine();
			// Without an engine or a rendering manager nothing is posted, and the twin stays
			// uninitialised.
			if (engine == nullptr || !engine->renderingmanager) return;
			auto twin = std::static_pointer_cast<Render::RenderLight>(light.renderNode);
			// The command owns a reference to the twin, which keeps it alive until the command
			// runs even if the light is released first.
			engine->renderingmanager->AddCommand(Core::Command([twin, renderworld = world->renderWorld, kind] { twin->Initialize(renderworld, kind); }));
		}
	}

	std::shared_ptr<Light> CreateLightOfKind(const std::shared_ptr<World>& world, int32_t kind, bool cameraLight)
	{
		std::shared_ptr<Light> light = LightMake(kind);
		if (world) world->entities.push_back(light);
		if (kind == LIGHT_DIRECTIONAL)
		{
			// Bounds and octree are set up before the twin exists; the descriptor they fill is
			// sent further down, after Initialize has been posted.
			light->UpdateFrustum();
			light->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
			light->world = world;
			light->UpdateOctree(false);
			light->renderNode = LightMakeTwin();
			if (world)
			{
				light->descriptor.kind = kind;
				light->descriptor.range = Vec2(light->nearRange, light->farRange);
				light->descriptor.coneAngles = light->coneAngles;
				LightPostStart(*light, world, kind);
				light->UpdateOctree(false);
				light->SendDescriptor();
				if (!cameraLight) world->directionalLights.push_back(light);
			}
			return light;
		}

		// The size below is assigned to the twin directly, because SetShadowMapSize returns early
		// for a size the light already has. It happens before Initialize is posted, while no
		// command refers to the twin yet.
		light->renderNode = LightMakeTwin();
		// The kinds' own sizes: the twin would otherwise draw maps of its default size.
		std::static_pointer_cast<Render::RenderLight>(light->renderNode)->shadowMapSize = iVec2(light->shadowMapSize, light->shadowMapSize);
		light->world = world;
		light->descriptor.kind = kind;
		light->descriptor.range = Vec2(light->nearRange, light->farRange);
		light->descriptor.coneAngles = light->coneAngles;
		if (world)
		{
			// Initialize is posted ahead of the descriptor, so the twin is set up before settings
			// reach it.
			LightPostStart(*light, world, kind);
			light->SendDescriptor();
		}
		// Starting values go through the setters, which update the light, descriptor and twin
		// together; that is why the twin and the kind are assigned above.
		switch (kind)
		{
		case LIGHT_PROBE:
			light->SetRange(0.1f, 5.01f);
			light->SetShadowMapSize(256);
			break;
		case LIGHT_SPOT:
			light->SetRange(0.1f, 10.0f);
			break;
		case LIGHT_BOX:
			// Mode 1 makes UpdateFrustum build a straight box from orthographicSize instead of a
			// widening frustum.
			light->SetProjectionMode(1);
			std::static_pointer_cast<BoxLight>(light)->SetArea(10.0f, 10.0f);
			light->SetRange(0.0f, 10.0f);
			break;
		case LIGHT_POINT:
			light->SetRange(0.05f, 5.0f);
			break;
		default:
			break;
		}
		// Repeated here because SetRange skips its own bounds update when a kind already starts
		// with these values.
		light->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		light->UpdateOctree(false);
		return light;
	}

	std::shared_ptr<Light> CreateLight(const std::shared_ptr<World>& world, int32_t kind)
	{
		// Passing false puts a directional light in its world's list of directional lights.
		return CreateLightOfKind(world, kind, false);
	}
}
