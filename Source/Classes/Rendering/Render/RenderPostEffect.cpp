/*
 * Empties a post effect's image and pass lists, releasing the references they hold.
 */
#include "RenderPostEffect.h"

#include "../Vulkan/RenderShader.h"
#include "../Vulkan/RenderTexture.h"

namespace Orvex::Render
{
	RenderPostEffect::RenderPostEffect()
	{
		classname = "RenderPostEffect";
	}

	void RenderPostEffect::Clear()
	{
		textures.clear();
		subpasses.clear();
	}
}
