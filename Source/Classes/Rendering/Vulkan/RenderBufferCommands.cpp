/*
 * Turns calls on render twins into commands for the rendering thread manager, which is looked up
 * through the engine at each call. The Create functions build the twin at once on the calling
 * thread, and the Post functions only queue work on it. A context's initialisation has to be
 * posted before a buffer's, which needs the device, and a buffer's before its colour attachments,
 * which are checked against its size.
 */
#include "RenderBufferCommands.h"

#include <utility>

#include "../../Core/GameEngine.h"
#include "../../Window/Window.h"
#include "../Render/RenderMaterial.h"
#include "RenderBuffer.h"
#include "RenderContext.h"
#include "RenderTexture.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	namespace
	{
		std::shared_ptr<RenderingThreadManager> RenderBufferCommandsManager()
		{
			// Null without an engine, and also when the engine holds no manager; the callers that
			// post check for it.
			auto* engine = FindGameEngine();
			return engine != nullptr ? engine->renderingmanager : nullptr;
		}

		template <typename Call>
		void RenderBufferCommandsPost(Call&& call)
		{
			// Without a manager the call is dropped unrun, together with the references it
			// captured.
			if (auto manager = RenderBufferCommandsManager()) manager->AddCommand(Core::Command(std::forward<Call>(call)));
		}
	}

	std::shared_ptr<RenderBuffer> CreateRenderContextTwin()
	{
		return std::make_shared<RenderContext>(RenderBufferCommandsManager());
	}

	std::shared_ptr<RenderBuffer> CreateRenderBufferTwin()
	{
		return std::make_shared<RenderBuffer>(RenderBufferCommandsManager());
	}

	void PostRenderContextInitialize(const std::shared_ptr<RenderBuffer>& context, std::shared_ptr<Window> window, int32_t width, int32_t height)
	{
		// A null pointer or a plain off-screen buffer fails the cast, and nothing is posted.
		auto twin = std::dynamic_pointer_cast<RenderContext>(context);
		if (!twin) return;
		RenderBufferCommandsPost([twin, window = std::move(window), width, height] { twin->InitializeSurface(window, 0, width, height, false); });
	}

	void PostRenderBufferInitialize(const std::shared_ptr<RenderBuffer>& buffer, int32_t colorformat, int32_t width, int32_t height)
	{
		// A colour count of 0 and no depth make no textures: the command sets the device, the size
		// and the culling twin's size.
		RenderBufferCommandsPost([buffer, colorformat, width, height] { buffer->Initialize(colorformat, width, height, 1, 0, false, 0, false, 1, 0, false); });
	}

	void PostRenderBufferColorAttachment(const std::shared_ptr<RenderBuffer>& buffer, std::shared_ptr<RenderTexture> texture, int32_t index)
	{
		// The index is the colour slot; the sub-view index stays 0. SetColorAttachment's result is
		// not passed back, so the caller does not learn of a texture refused for its size.
		RenderBufferCommandsPost([buffer, texture = std::move(texture), index] { buffer->SetColorAttachment(texture, index, 0, 0, 0); });
	}

	void PostRenderBufferDepthAttachment(const std::shared_ptr<RenderBuffer>& buffer, std::shared_ptr<RenderTexture> texture)
	{
		RenderBufferCommandsPost([buffer, texture = std::move(texture)] { buffer->SetDepthAttachment(texture); });
	}

	void PostRenderBufferRelease(std::shared_ptr<RenderBuffer> buffer)
	{
		auto manager = RenderBufferCommandsManager();
		if (!manager) return;
		// Plain pointer: the command runs in the manager's own batch.
		RenderingThreadManager* owner = manager.get();
		manager->AddCommand([owner, buffer = std::move(buffer)] {
			// A released target drawn again by the next cycle would present through a torn-down
			// swap chain: the frame state lets go of it first.
			if (owner->currentTarget == buffer)
			{
				// Both references go together, so the frame state keeps no context without its
				// target.
				owner->currentTarget.reset();
				owner->currentContext.reset();
			}
			buffer->Release();
		});
	}

	void PostDefaultMaterial(std::shared_ptr<RenderMaterial> material)
	{
		auto manager = RenderBufferCommandsManager();
		if (!manager) return;
		// A shared pointer captured here would have the manager's own queue keep the manager
		// alive.
		RenderingThreadManager* owner = manager.get();
		manager->AddCommand([owner, material = std::move(material)] { owner->defaultMaterial = material; });
	}
}
