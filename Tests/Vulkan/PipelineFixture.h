#pragma once

#include "TextureFixture.h"

#include <array>

#include <Classes/Files/BuiltinFiles.h>
#include <Classes/Files/Stream.h>
#include <Classes/Rendering/Vulkan/RenderPipeline.h>
#include <Classes/Rendering/Vulkan/RenderPipelineSettings.h>
#include <Classes/Rendering/Vulkan/RenderShader.h>
#include <Classes/Rendering/Vulkan/RenderShaderModule.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

// Shader modules made from the SPIR-V the build embeds for the test shaders.
class PipelineFixture : public TextureFixture
{
protected:
	// The compiled test shader of that source name, e.g. "PushColor.frag".
	static std::shared_ptr<Orvex::Buffer> Spirv(const std::u16string& source)
	{
		auto stream = Orvex::ReadBuiltinFile(Orvex::WString(u"Shaders/Test/" + source + u".spv"));
		if (!stream) return nullptr;
		auto buffer = Orvex::CreateBuffer(stream->GetSize());
		stream->Read(buffer->GetData(), buffer->GetSize());
		return buffer;
	}

	std::shared_ptr<Orvex::Render::RenderShaderModule> Module(const std::u16string& source, int32_t stage)
	{
		auto module = std::make_shared<Orvex::Render::RenderShaderModule>(manager);
		module->SetPath(Orvex::WString(u"Shaders/Test/" + source));
		module->SetCode(Spirv(source), stage);
		EXPECT_NE(module->module, VK_NULL_HANDLE) << std::string(source.begin(), source.end());
		return module;
	}

	// A shader of the given modules, each put in its own stage's slot.
	std::shared_ptr<Orvex::Render::RenderShader> Shader(std::initializer_list<std::shared_ptr<Orvex::Render::RenderShaderModule>> modules)
	{
		auto shader = std::make_shared<Orvex::Render::RenderShader>(manager);
		for (const auto& module : modules) shader->SetModule(module, module->stage);
		return shader;
	}

	std::shared_ptr<Orvex::Render::RenderShader> PushColorShader()
	{
		return Shader({Module(u"PushColor.vert", Orvex::Render::RenderShaderModule::STAGE_VERTEX), Module(u"PushColor.frag", Orvex::Render::RenderShaderModule::STAGE_FRAGMENT)});
	}
};
