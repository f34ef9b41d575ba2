#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "../Core/Object.h"

namespace Orvex
{
	class ShaderModule;

	namespace Render
	{
		class RenderShader;
	}

	// One pipeline program: a module per stage (0 vertex, 1 tessellation control, 2 tessellation
	// evaluation, 3 geometry, 4 fragment, 5 compute). Made by shader families and post effects
	// from the modules they loaded; its render twin receives each stage's module twin. Holds its
	// modules for its whole life. Main thread only.
	class Shader : public Object
	{
		std::shared_ptr<Render::RenderShader> twin;
		std::array<std::shared_ptr<ShaderModule>, 6> m_modules;
		// A module went to the twin: it may make pipelines, which must go on the render thread.
		bool handedover = false;

	public:
		// The module of each stage; null where none is set.
		const std::array<std::shared_ptr<ShaderModule>, 6>& modules = m_modules;

		Shader();
		Shader(const Shader&) = delete;
		Shader& operator=(const Shader&) = delete;
		// Hands the twin to the render thread, which destroys its pipelines.
		~Shader() override;

		// Stores the module (null empties the stage) and posts it to the twin; setting the module
		// a stage already holds posts nothing. A stage outside 0 to 5 raises "Assert failed.".
		virtual void SetModule(std::shared_ptr<ShaderModule> module, int32_t stage);

		const std::shared_ptr<Render::RenderShader>& GetRenderShader() const;
	};

	std::shared_ptr<Shader> CreateShader();
}
