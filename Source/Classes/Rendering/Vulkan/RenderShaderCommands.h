#pragma once

#include <cstdint>
#include <memory>

#include "../../Core/WString.h"

namespace Orvex
{
	class Buffer;
}

namespace Orvex::Render
{
	class RenderPostEffect;
	class RenderShader;
	class RenderShaderFamily;
	class RenderShaderModule;

	// The main thread's only way to the render twins of shader modules, shaders, shader families
	// and post effects: each Post call hands one command, holding copies of its arguments, to the
	// engine's rendering thread manager, which runs them on the render thread in posting order.
	// Without an engine or manager nothing is posted. Keeps the Vulkan headers out of the asset code.

	// Twins that reach the device through the engine's rendering thread manager.
	std::shared_ptr<RenderShaderModule> CreateRenderShaderModuleTwin();
	std::shared_ptr<RenderShader> CreateRenderShaderTwin();

	void PostRenderShaderModuleCode(const std::shared_ptr<RenderShaderModule>& twin, std::shared_ptr<Buffer> code, int32_t stage);
	void PostRenderShaderModulePath(const std::shared_ptr<RenderShaderModule>& twin, const WString& path);
	void PostRenderShaderModule(const std::shared_ptr<RenderShader>& twin, std::shared_ptr<RenderShaderModule> module, int32_t stage);
	void PostRenderShaderFamilyShader(const std::shared_ptr<RenderShaderFamily>& twin, std::shared_ptr<RenderShader> shader, bool masked, int32_t kind, int32_t pass, int32_t feature, int32_t mode, int32_t fallback);
	// Hands the last reference to a twin over to the render thread, where Vulkan objects it holds
	// (modules, pipelines) are destroyed in step with the frames that use them.
	void PostRenderRelease(std::shared_ptr<RenderShaderModule> twin);
	void PostRenderRelease(std::shared_ptr<RenderShader> twin);
	void PostRenderRelease(std::shared_ptr<RenderShaderFamily> twin);
	void PostRenderRelease(std::shared_ptr<RenderPostEffect> twin);
	// The twin is emptied on the render thread and goes with the command's last reference.
	void PostRenderPostEffectClear(std::shared_ptr<RenderPostEffect> twin);
}
