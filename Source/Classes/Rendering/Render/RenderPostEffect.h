#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "../../Core/Object.h"
#include "../../Math/Vec2.h"

namespace Orvex::Render
{
	class RenderShader;
	class RenderTexture;

	// Built-in images a post-effect subpass can sample, as the post-effect file names them.
	enum PostEffectSampler : int32_t
	{
		POSTEFFECT_NONE = -1,
		POSTEFFECT_PREVPASS = -2,
		POSTEFFECT_NORMAL = -3,
		POSTEFFECT_DEPTH = -4,
		POSTEFFECT_METALLICROUGHNESS = -5,
		POSTEFFECT_ALBEDO = -6,
		POSTEFFECT_TRANSPARENCY = -7,
		POSTEFFECT_TRANSPARENCY_NORMAL = -8,
		POSTEFFECT_ZPOSITION = -9
	};

	// An image a post effect renders into and samples.
	struct PostEffectTexture
	{
		// A fraction of the view's size.
		Vec2 size = Vec2(1.0f, 1.0f);
		int32_t miplevels = 1;
		// A Vulkan format number: R16G16B16A16_SFLOAT unless the file says otherwise.
		int32_t format = 97;
		// Made by the camera that runs the effect.
		std::shared_ptr<RenderTexture> renderTexture;
	};

	// One full-screen pass of a post effect.
	struct PostEffectSubpass
	{
		// 0 single-sample, 1 multisample; 2 and 3 unused.
		std::array<std::shared_ptr<RenderShader>, 4> shaders;
		int32_t mipLevel = 0;
		int32_t reserved = 0;
		// For the render thread's use; loading never sets it.
		std::shared_ptr<Object> target;
		// Indices into the textures; -1 for none.
		std::array<int32_t, 4> colorAttachments{-1, -1, -1, -1};
		// A texture index, a PostEffectSampler code, or -1 for none.
		std::array<int32_t, 8> samplers{-1, -1, -1, -1, -1, -1, -1, -1};
	};

	// The render thread's side of a post effect: its images and passes. The asset fills it while
	// loading, before any camera hands it to the render thread; from then on it is only read.
	class RenderPostEffect : public Object
	{
	public:
		bool deferIndirectLighting = false;
		std::vector<PostEffectTexture> textures;
		std::vector<PostEffectSubpass> subpasses;

		RenderPostEffect();

		// Lets go of the images and passes; posted by the asset when it drops the twin.
		virtual void Clear();
	};
}
