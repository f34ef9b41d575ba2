/*
 * Splits each shown camera's depth into slices and fits one cascade to each.
 * UpdateDirectionalLights drops expired lights, adds missing camera lights and then runs
 * UpdateCascades on them, so a new camera gets its fit in the same pass.
 */
#include "DirectionalLight.h"

#include "../Entities/World.h"
#include "../Math/TransformPoint.h"
#include "Camera.h"

// Fitting a camera light's cascades to its camera's view, each frame of the world's render.

namespace Orvex
{
	void DirectionalLight::UpdateCascades(const std::shared_ptr<Camera>& camera, const std::shared_ptr<Framebuffer>& framebuffer)
	{
		if (!camera) return;
		const Quat turn = GetQuaternion(true);
		const Mat4 identity;
		// Slices of 10, 20, 40 and 80 units from the camera's near range on.
		float a = camera->GetRange().x;
		float b = 10.0f;
		for (const std::shared_ptr<Light>& cascade : childLights)
		{
			// From a near range of 0.1 the slices end at 10.1, 30.1, 70.1 and 150.1.
			const float c = a + b;
			if (cascade)
			{
				const Vec3 centre = TransformPoint(Vec3(0.0f, 0.0f, a + (c - a) * 0.5f), camera->GetMatrix(true), identity);
				// The top left of the screen at the slice's far depth; its distance from the
				// centre becomes the cascade's radius.
				const Vec3 corner = camera->UnProject(Vec3(0.0f, 0.0f, c), framebuffer);
				FitCascade(*cascade, centre, corner, turn);
			}
			// Outside the null check, so a missing cascade does not shift the slices after it.
			b *= 2.0f;
			a = c;
		}
	}

	void UpdateDirectionalLights(World& world, const std::shared_ptr<Framebuffer>& framebuffer)
	{
		for (auto entry = world.directionalLights.begin(); entry != world.directionalLights.end();)
		{
			const auto sun = std::dynamic_pointer_cast<DirectionalLight>(entry->lock());
			if (!sun)
			{
				entry = world.directionalLights.erase(entry);
				continue;
			}
			// Advanced before the hidden check, whose continue would otherwise visit the same
			// light forever.
			++entry;
			if (sun->GetHidden()) continue;
			for (const std::weak_ptr<Camera>& weak : world.cameras)
			{
				const std::shared_ptr<Camera> camera = weak.lock();
				if (!camera || camera->GetHidden()) continue;
				if (sun->cameraLights.find(camera) == sun->cameraLights.end()) sun->AddCamera(camera);
			}
			for (const auto& [weak, light] : sun->cameraLights)
			{
				const std::shared_ptr<Camera> camera = weak.lock();
				// UnProject raises an error for projection mode 0, so such cameras are not fitted.
				if (!camera || camera->GetHidden() || camera->GetProjectionMode() == 0) continue;
				if (auto cameralight = std::dynamic_pointer_cast<DirectionalLight>(light)) cameralight->UpdateCascades(camera, framebuffer);
			}
		}
	}
}
