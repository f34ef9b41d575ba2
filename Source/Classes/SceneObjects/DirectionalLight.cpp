/*
 * Builds directional lights and the per-camera cascade lights that carry their shadows. AddCamera
 * has CreateCascadeLight make a camera light with four box lights, stores it under the camera and
 * copies the matrix, colour and cascade settings to it. Later changes to a cascade setting travel
 * the same way, from the light to its camera lights and from those to the box lights. FitCascade
 * places a single box light and relies on the caller for the slice's centre, corner and rotation.
 */
#include "DirectionalLight.h"

#include <cmath>

#include "../Core/GameEngine.h"
#include "../Entities/World.h"
#include "../Files/Print.h"
#include "../Math/TransformPoint.h"
#include "../Rendering/Culling/CullingLight.h"
#include "../Rendering/Render/RenderLight.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "BoxLight.h"
#include "Camera.h"
#include "SceneObjectsMessages.h"

namespace Orvex
{
	DirectionalLight::DirectionalLight()
	{
		classname = "DirectionalLight";
		// A negative near range makes the light's depth extend behind its origin as well as ahead
		// of it.
		nearRange = -500.0f;
		farRange = 500.0f;
		fixedRange = true;
	}

	std::shared_ptr<DirectionalLight> CreateDirectionalLight(const std::shared_ptr<World>& world)
	{
		auto light = std::dynamic_pointer_cast<DirectionalLight>(CreateLightOfKind(world, LIGHT_DIRECTIONAL, false));
		light->SetShadowMapSize(2048);
		// The nearest cascade is drawn with the most detail; the last one continues the series.
		light->SetCascadeLevelSetting(4, 0);
		light->SetCascadeLevelSetting(3, 1);
		light->SetCascadeLevelSetting(2, 2);
		light->SetCascadeLevelSetting(1, 3);
		return light;
	}

	std::shared_ptr<DirectionalLight> CreateCascadeLight(const std::shared_ptr<Camera>& camera)
	{
		if (!camera) RuntimeError(SceneObjectsMessages::CameraNull);
		const std::shared_ptr<World> world = camera->GetWorld();
		auto light = std::dynamic_pointer_cast<DirectionalLight>(CreateLightOfKind(world, LIGHT_DIRECTIONAL, true));
		light->SetShadowMapSize(2048);
		// No child lights exist yet, so these calls only fill the level array; AddCamera hands the
		// levels on to the box lights later.
		light->SetCascadeLevelSetting(4, 0);
		light->SetCascadeLevelSetting(3, 1);
		light->SetCascadeLevelSetting(2, 2);
		light->SetCascadeLevelSetting(1, 3);

		// Linked before the batch that carries the twins' first commands is submitted.
		const auto view = std::dynamic_pointer_cast<Render::RenderCamera>(camera->renderNode);
		const auto twin = std::static_pointer_cast<Render::RenderLight>(light->renderNode);
		// Without a render twin on the camera, both links below are set to null.
		const std::shared_ptr<Culling::CullingCamera> viewtwin = view ? view->cullingcamera : nullptr;
		twin->viewCamera = view;
		std::static_pointer_cast<Culling::CullingLight>(twin->cullingTwin)->ownerCamera = viewtwin;
		// Without a world there is nowhere to create the box lights, so the light comes back with
		// no cascades.
		if (!world) return light;

		Core::GameEngine* engine = FindGameEngine();
		for (float z : {0.0f, 11.0f, 22.0f, 33.0f})
		{
			auto cascade = CreateBoxLight(world);
			// Owned by the camera light's view: other cameras neither list nor draw them.
			auto cascadetwin = std::static_pointer_cast<Render::RenderLight>(cascade->renderNode);
			std::static_pointer_cast<Culling::CullingLight>(cascadetwin->cullingTwin)->ownerCamera = viewtwin;
			// A starting pose only; FitCascade sets the position and rotation from the camera's
			// view.
			cascade->SetPosition(0.0f, 4.0f, z, false);
			cascade->SetRotation(90.0f, 0.0f, 0.0f, false);
			cascade->SetColor(1.0f, 0.0f, 1.0f, 1.0f);
			// The depth runs 500 units to either side of the cascade's position, so casters
			// between the light and the slice can still fall inside it.
			cascade->SetRange(-500.0f, 500.0f);
			// The cascades start with the camera light's size, not the box light's own.
			cascade->SetShadowMapSize(light->shadowMapSize);
			// The position in this list is the cascade's index, which the setters and
			// UpdateCascades rely on: the first entry is the nearest slice.
			light->childLights.push_back(cascade);
			if (engine != nullptr && engine->renderingmanager)
				engine->renderingmanager->AddCommand(Core::Command([twin, cascadetwin] { twin->AddCascade(cascadetwin); }));
		}
		return light;
	}

	void DirectionalLight::AddCamera(const std::shared_ptr<Camera>& camera)
	{
		auto light = CreateCascadeLight(camera);
		cameraLights[camera] = light;
		// Applied as a global matrix, so the camera light takes this light's direction in the
		// world whatever parent this light has.
		light->SetMatrix(matrix, true);
		light->SetColor(color, false);
		for (int32_t k = 0; k < cascadeCount; ++k)
		{
			// Here the new light already has its box lights, so each value reaches both its arrays
			// and the matching cascade.
			light->SetCascadeShadowBias(cascadeShadowBiases[size_t(k)], k);
			light->SetCascadeLevelSetting(cascadeLevelSettings[size_t(k)], k);
		}
	}

	void DirectionalLight::SetCascadeShadowBias(const Vec2& bias, int32_t cascade)
	{
		// The value is kept on this light too, because AddCamera reads it for cameras that join
		// later. An index out of range changes nothing.
		if (cascade >= 0 && cascade < cascadeCount && cascade < CASCADES) cascadeShadowBiases[size_t(cascade)] = bias;
		if (cascade >= 0 && size_t(cascade) < childLights.size() && childLights[size_t(cascade)]) childLights[size_t(cascade)]->SetShadowBias(bias.x, bias.y);
		for (const auto& [camera, light] : cameraLights)
		{
			if (auto sun = std::dynamic_pointer_cast<DirectionalLight>(light)) sun->SetCascadeShadowBias(bias, cascade);
		}
	}

	void DirectionalLight::SetCascadeLevelSetting(int32_t level, int32_t cascade)
	{
		if (cascade >= 0 && cascade < cascadeCount && cascade < CASCADES) cascadeLevelSettings[size_t(cascade)] = level;
		if (cascade >= 0 && size_t(cascade) < childLights.size() && childLights[size_t(cascade)]) childLights[size_t(cascade)]->SetLevelSetting(level);
		for (const auto& [camera, light] : cameraLights)
		{
			if (auto sun = std::dynamic_pointer_cast<DirectionalLight>(light)) sun->SetCascadeLevelSetting(level, cascade);
		}
	}

	bool DirectionalLight::FitCascade(Light& cascade, const Vec3& centre, const Vec3& corner, const Quat& turn)
	{
		const float r = (corner - centre).Length();
		const float h = 2.0f * r;
		// With a radius of 64 and a 2048 map, h is 128 and the step 0.125, so a local x of 10.07
		// snaps to 10.125.
		const float step = (h + h) / float(shadowMapSize);
		Mat4 space = matrix.Normalize();
		// Dropping the translation ties the snapping grid to the world's origin, so moving the
		// light does not shift it.
		space.t = Vec4(0.0f, 0.0f, 0.0f, 1.0f);
		const Mat4 identity;
		Vec3 local = TransformPoint(centre, identity, space);
		// A zero step, from a corner that coincides with the centre, would divide by zero.
		if (step > 0.0f)
		{
			local.x = std::round(local.x / step) * step;
			local.y = std::round(local.y / step) * step;
		}
		local.z = std::round(local.z * 1000.0f) * 0.001f;
		const Vec3 snapped = TransformPoint(local, space, identity);
		// The cascade stays put until the snapped centre is more than eight steps away, 1 unit in
		// the example above; the rotation is applied either way.
		if ((cascade.GetPosition(true) - snapped).Length() > 8.0f * step)
		{
			cascade.SetPosition(snapped, true);
			cascade.SetRotation(turn, false);
			if (auto box = dynamic_cast<BoxLight*>(&cascade)) box->SetArea(h, h);
			if (const auto owner = cascade.GetWorld()) owner->transformDirty.insert(std::static_pointer_cast<Entity>(cascade.SharedFromThis()));
			return true;
		}
		cascade.SetRotation(turn, false);
		return false;
	}

	bool DirectionalLight::IntersectsSphere(const Vec3&, float)
	{
		// Parallel rays have no position or reach that could exclude a sphere.
		return true;
	}

	std::shared_ptr<Entity> DirectionalLight::Copy(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		return FinishCopy(CreateDirectionalLight(where), recursive, callStart, true);
	}

	std::shared_ptr<Entity> DirectionalLight::Instantiate(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		return FinishCopy(CreateDirectionalLight(where), recursive, callStart, false);
	}

	const char* DirectionalLight::SceneKey() const
	{
		return "directionalLight";
	}
}
