/*
 * Turns built-in SPIR-V files into shaders and fills the manager's slots for full-screen drawing.
 * Each stage is read whole into a buffer, handed to a module and accepted only if a Vulkan module
 * came of it. PreparePassSources fills only the slots that are empty, so it can be called again,
 * and a source that failed to load is tried anew on the next call.
 */
#include "RenderPassSources.h"

#include <vector>

#include "../../Files/Buffer.h"
#include "../../Files/BuiltinFiles.h"
#include "../../Files/Stream.h"
#include "../Render/GPUGeometry.h"
#include "../Render/RenderMesh.h"
#include "GPUDevice.h"
#include "RenderShader.h"
#include "RenderShaderModule.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	namespace
	{
		std::shared_ptr<RenderShaderModule> PassSourceModule(const std::shared_ptr<RenderingThreadManager>& manager, const WString& name, int32_t stage)
		{
			std::shared_ptr<Stream> stream = ReadBuiltinFile(name);
			if (!stream) return nullptr;
			std::shared_ptr<Buffer> code = CreateBuffer(stream->GetSize());
			// A buffer of another size or a short read fails here, so cut-off code never reaches
			// SetCode.
			if (code->GetSize() != stream->GetSize() || stream->Read(code->GetData(), code->GetSize()) != code->GetSize()) return nullptr;
			auto module = std::make_shared<RenderShaderModule>(manager);
			module->SetPath(name);
			module->SetCode(code, stage);
			return module->module != VK_NULL_HANDLE ? module : nullptr;
		}
	}

	std::shared_ptr<RenderShader> LoadBuiltinShader(const std::shared_ptr<RenderingThreadManager>& manager, const WString& vertex, const WString& fragment)
	{
		if (!manager || !manager->device) return nullptr;
		auto vertexmodule = PassSourceModule(manager, vertex, RenderShaderModule::STAGE_VERTEX);
		auto fragmentmodule = fragment.empty() ? nullptr : PassSourceModule(manager, fragment, RenderShaderModule::STAGE_FRAGMENT);
		// A null fragment module means two things: with an empty name it was not asked for, with a
		// name it failed to load, and only the latter fails the shader.
		if (!vertexmodule || (!fragment.empty() && !fragmentmodule)) return nullptr;
		auto shader = std::make_shared<RenderShader>(manager);
		shader->SetModule(vertexmodule, RenderShaderModule::STAGE_VERTEX);
		if (fragmentmodule) shader->SetModule(fragmentmodule, RenderShaderModule::STAGE_FRAGMENT);
		return shader;
	}

	void PreparePassSources(const std::shared_ptr<RenderingThreadManager>& manager)
	{
		if (!manager || !manager->device) return;
		if (!manager->fullscreenMesh)
		{
			// One triangle whose corners lie in clip space and cover it: (-1, -1), (3, -1), (-1, 3).
			std::vector<GPUVertex> corners(3);
			// The long edge from (3, -1) to (-1, 3) is the line x + y = 2, which passes through
			// the corner (1, 1), so the whole square from -1 to 1 is covered without a seam across
			// it.
			corners[1].position[0] = 3.0f;
			corners[0].position[0] = corners[2].position[0] = -1.0f;
			corners[0].position[1] = corners[1].position[1] = -1.0f;
			corners[2].position[1] = 3.0f;
			auto mesh = std::make_shared<RenderMesh>(manager);
			mesh->SetData(corners, {0, 1, 2}, {});
			manager->fullscreenMesh = mesh;
		}
		// The triangle is made before this return, so it exists on either path.
		if (!manager->device->fullpath) return;
		const WString vertex = u"Shaders/PostEffect.vert.spv";
		if (!manager->cubeFilterSource) manager->cubeFilterSource = LoadBuiltinShader(manager, vertex, u"Shaders/IBLFilter.frag.spv");
		if (!manager->blurSources[0]) manager->blurSources[0] = LoadBuiltinShader(manager, vertex, u"Shaders/PostEffects/BlurHorizontal.frag.spv");
		if (!manager->blurSources[1]) manager->blurSources[1] = LoadBuiltinShader(manager, vertex, u"Shaders/PostEffects/BlurVertical.frag.spv");
	}
}
