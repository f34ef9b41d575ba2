/*
 * Turns calls from the asset side into commands for the render thread. Each Post function captures
 * its arguments in a lambda and passes it through one helper, which looks up the engine's manager
 * at that moment. A twin captured by a command stays alive until that command is destroyed, so
 * work and release can be posted back to back.
 */
#include "RenderShaderCommands.h"

#include <utility>

#include "../../Core/GameEngine.h"
#include "../../Files/Buffer.h"
#include "../Render/RenderPostEffect.h"
#include "../Render/RenderShaderFamily.h"
#include "RenderShader.h"
#include "RenderShaderModule.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	namespace
	{
		std::shared_ptr<RenderingThreadManager> RenderShaderCommandsManager()
		{
			auto* engine = FindGameEngine();
			return engine != nullptr ? engine->renderingmanager : nullptr;
		}

		template <typename Call>
		void RenderShaderCommandsPost(Call&& call)
		{
			// Without a manager the callable is not run, and what it captured is released with it
			// on the calling thread.
			if (auto manager = RenderShaderCommandsManager()) manager->AddCommand(Core::Command(std::forward<Call>(call)));
		}

		// The command holds the reference; it goes when the render thread is done with the command.
		void RenderShaderCommandsRelease(std::shared_ptr<Object> twin)
		{
			RenderShaderCommandsPost([twin = std::move(twin)] {});
		}
	}

	std::shared_ptr<RenderShaderModule> CreateRenderShaderModuleTwin()
	{
		// The manager may be null here; a module made that way refuses code, since Create finds no
		// device.
		return std::make_shared<RenderShaderModule>(RenderShaderCommandsManager());
	}

	std::shared_ptr<RenderShader> CreateRenderShaderTwin()
	{
		return std::make_shared<RenderShader>(RenderShaderCommandsManager());
	}

	void PostRenderShaderModuleCode(const std::shared_ptr<RenderShaderModule>& twin, std::shared_ptr<Buffer> code, int32_t stage)
	{
		// Only the pointer is copied, so the buffer's bytes must not change between posting and
		// running.
		RenderShaderCommandsPost([twin, code = std::move(code), stage] { twin->SetCode(code, stage); });
	}

	void PostRenderShaderModulePath(const std::shared_ptr<RenderShaderModule>& twin, const WString& path)
	{
		// The text is copied into the command: the asset may change its path before it runs.
		auto text = std::make_shared<WString>(path);
		RenderShaderCommandsPost([twin, text] { twin->SetPath(*text); });
	}

	void PostRenderShaderModule(const std::shared_ptr<RenderShader>& twin, std::shared_ptr<RenderShaderModule> module, int32_t stage)
	{
		RenderShaderCommandsPost([twin, module = std::move(module), stage] { twin->SetModule(module, stage); });
	}

	void PostRenderShaderFamilyShader(const std::shared_ptr<RenderShaderFamily>& twin, std::shared_ptr<RenderShader> shader, bool masked, int32_t kind, int32_t pass, int32_t feature, int32_t mode, int32_t fallback)
	{
		// Held weakly, so a command still waiting to run does not keep the manager alive.
		std::weak_ptr<RenderingThreadManager> manager = RenderShaderCommandsManager();
		RenderShaderCommandsPost([twin, shader = std::move(shader), masked, kind, pass, feature, mode, fallback, manager]
		{
			twin->SetShader(shader, masked, kind, pass, feature, mode, fallback);
			if (const auto owner = manager.lock()) owner->NoteShaderFamily(twin);
		});
	}

	void PostRenderRelease(std::shared_ptr<RenderShaderModule> twin)
	{
		// The caller has to move its reference in; a copy it keeps could outlive the command and
		// be the last.
		RenderShaderCommandsRelease(std::move(twin));
	}

	void PostRenderRelease(std::shared_ptr<RenderShader> twin)
	{
		RenderShaderCommandsRelease(std::move(twin));
	}

	void PostRenderRelease(std::shared_ptr<RenderShaderFamily> twin)
	{
		RenderShaderCommandsRelease(std::move(twin));
	}

	void PostRenderRelease(std::shared_ptr<RenderPostEffect> twin)
	{
		RenderShaderCommandsRelease(std::move(twin));
	}

	void PostRenderPostEffectClear(std::shared_ptr<RenderPostEffect> twin)
	{
		// Clear runs even while others still hold the twin, unlike a release, which only drops one
		// reference.
		RenderShaderCommandsPost([twin = std::move(twin)] { twin->Clear(); });
	}
}
