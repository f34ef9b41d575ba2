#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Asset.h"

namespace Orvex
{
	class Shader;
	class Stream;

	namespace Render
	{
		class RenderPostEffect;
	}

	// A full-screen effect run after a camera's scene is drawn, read from a post-effect file:
	// the images it renders into and the subpasses that draw them, each with a fragment shader,
	// the images it writes and those it samples. Loading fills the render twin on the main
	// thread; a camera that uses the effect hands the twin to the render thread. Shared through
	// the asset cache.
	class PostEffect : public Asset
	{
	public:
		// Per loaded subpass: 0 the single-sample shader, 1 the multisample one; keeps them alive.
		std::vector<std::array<std::shared_ptr<Shader>, 4>> subpassShaders;
		// Where each named parameter sits in parameterValues. Nothing in the file names any.
		std::map<std::string, int32_t> parameterIndices;
		std::array<float, 16> parameterValues{};
		std::shared_ptr<Render::RenderPostEffect> renderEffect;

		PostEffect();
		PostEffect(const PostEffect&) = delete;
		PostEffect& operator=(const PostEffect&) = delete;
		~PostEffect() override;

		// Hands the twin to the render thread for release and starts an empty one; forgets the
		// parameter names and the subpass shaders.
		void Reset() override;
		// Resets, then reads the path.
		bool Reload(int32_t flags) override;
		// The post-effect file reader. False, with a line saying why where the file is at fault,
		// when the document is not an effect or names a module, image or sampler that is not there.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// Refused with "Assert failed.".
		std::shared_ptr<Asset> Copy() override;
		// True when the name is a parameter; the value is stored then.
		virtual bool SetParameter(const std::string& name, float value);
	};

	// Shared by path unless LOAD_UNMANAGED (the only flag looked at). Null for an empty path, and
	// with a warning for a file that cannot be loaded.
	std::shared_ptr<PostEffect> LoadPostEffect(const WString& path, int32_t flags = 0);
}
