/*
 * Keeps a shader's modules by stage on the main thread and mirrors each change in a render twin.
 */
#include "Shader.h"

#include "../Files/Print.h"
#include "../Rendering/Vulkan/RenderShaderCommands.h"
#include "ShaderModule.h"

namespace Orvex
{
	Shader::Shader()
	{
		classname = "Shader";
		twin = Render::CreateRenderShaderTwin();
	}

	Shader::~Shader()
	{
		// The twin may hold pipelines: they go on the render thread.
		if (handedover && twin) Render::PostRenderRelease(std::move(twin));
	}

	void Shader::SetModule(std::shared_ptr<ShaderModule> module, int32_t stage)
	{
		Assert(stage >= 0 && stage < int32_t(m_modules.size()));
		auto& slot = m_modules[size_t(stage)];
		// Setting the same module again posts nothing.
		if (slot == module) return;
		std::shared_ptr<Render::RenderShaderModule> moduletwin = module ? module->GetRenderShaderModule() : nullptr;
		slot = std::move(module);
		// From here on the render thread may know the twin, so the destructor posts its release. A
		// twin never posted is simply dropped there.
		handedover = true;
		Render::PostRenderShaderModule(twin, std::move(moduletwin), stage);
	}

	const std::shared_ptr<Render::RenderShader>& Shader::GetRenderShader() const
	{
		return twin;
	}

	std::shared_ptr<Shader> CreateShader()
	{
		return std::make_shared<Shader>();
	}
}
