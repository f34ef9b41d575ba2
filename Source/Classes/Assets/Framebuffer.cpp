/*
 * Pairs a window with a render context that lives on the rendering side. CreateFramebuffer links
 * the two, posts the context's setup with the window's client size and makes the default material
 * if the engine has none yet. The destructor lets go of the window and posts the twin's release.
 */
#include "Framebuffer.h"

#include "../Core/GameEngine.h"
#include "../Files/Print.h"
#include "../Rendering/Vulkan/RenderBufferCommands.h"
#include "../Window/Window.h"
#include "AssetsMessages.h"
#include "Material.h"

namespace Orvex
{
	Framebuffer::Framebuffer()
	{
		classname = "Framebuffer";
	}

	Framebuffer::~Framebuffer()
	{
		window.reset();
		// The posted release takes over this reference to the twin. Without an engine nothing is
		// posted, and the reference is simply dropped below.
		if (twin && FindGameEngine() != nullptr) Render::PostRenderBufferRelease(std::move(twin));
		twin.reset();
	}

	iVec2 Framebuffer::GetSize()
	{
		// Asks the window each time, so the result can differ from m_size, which CreateFramebuffer
		// fills once.
		if (window) return window->ClientSize();
		return m_size;
	}

	std::shared_ptr<Window> Framebuffer::GetWindow()
	{
		return window;
	}

	std::shared_ptr<Framebuffer> CreateFramebuffer(std::shared_ptr<Window> window)
	{
		if (!window) return nullptr;
		Core::GameEngine* engine = GetGameEngine();
		// The main thread must not resize a swap chain the render thread is presenting.
		if ((window->style & WINDOW_RESIZABLE) != 0 && engine != nullptr && engine->multithreaded)
		{
			Print(WString(AssetsMessages::ResizableFramebuffer));
			return nullptr;
		}
		auto framebuffer = std::make_shared<Framebuffer>();
		framebuffer->twin = Render::CreateRenderContextTwin();
		framebuffer->window = window;
		window->framebuffer = framebuffer;
		framebuffer->m_size = window->ClientSize();
		Render::PostRenderContextInitialize(framebuffer->twin, window, framebuffer->m_size.x, framebuffer->m_size.y);
		if (engine != nullptr && !engine->defaultmaterial)
		{
			// CreateMaterial gives it the engine's standard shader family already.
			auto material = CreateMaterial();
			material->SetColor(0.5f, 0.5f, 0.5f, 1.0f);
			engine->defaultmaterial = material;
			Render::PostDefaultMaterial(material->GetRenderMaterial());
		}
		return framebuffer;
	}
}
