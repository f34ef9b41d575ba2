#pragma once

#include "../../Core/Object.h"
#include "../Vulkan/RenderPipelineSettings.h"

namespace Orvex::Culling
{
	// The culling thread's copy of a render material's pipeline state, so surfaces can be sorted
	// into draw batches without touching render objects.
	class CullingMaterial : public Object
	{
	public:
		// The batch key of the material's surfaces.
		Render::RenderPipelineSettings settings;
		// Surfaces of this material are drawn one by one in depth order instead of batched.
		bool depthSorted = false;
		// A light's cull leaves out surfaces whose material casts no shadows.
		bool castShadows = true;
		// The render material's record in the material buffer, which each draw's record names
		// for the shaders; -1 for none.
		int32_t materialId = -1;

		CullingMaterial();

		virtual void SetShadows(bool mode);
		virtual void SetDepthSorted(bool mode);
		virtual void SetPipelineSettings(Render::RenderPipelineSettings settings);
	};
}
