/*
 * Stores a material's pipeline settings and the shadow and depth-sort flags that culling models
 * test when batching surfaces.
 */
#include "CullingMaterial.h"

namespace Orvex::Culling
{
	CullingMaterial::CullingMaterial()
	{
		classname = "CullingMaterial";
	}

	void CullingMaterial::SetShadows(bool mode)
	{
		castShadows = mode;
	}

	void CullingMaterial::SetDepthSorted(bool mode)
	{
		depthSorted = mode;
	}

	void CullingMaterial::SetPipelineSettings(Render::RenderPipelineSettings value)
	{
		settings = std::move(value);
	}
}
