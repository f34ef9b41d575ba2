#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Math/iVec2.h"

namespace Orvex
{
	class Interface;
	class Texture;
	class Window;

	namespace Render
	{
		class RenderBuffer;
	}

	// What a world renders into: a window paired with its render twin, a render context that owns
	// the window's swap chain on the render thread. The framebuffer holds its window; the window
	// holds the framebuffer weakly, so it lives exactly as long as someone else holds it. Main
	// thread only: every change to the twin is posted to the rendering thread manager.
	class Framebuffer : public Object
	{
	protected:
		iVec2 m_size;
		std::shared_ptr<Render::RenderBuffer> twin;

	public:
		static constexpr int32_t COLORATTACHMENTS = 4;

		// The window's client size at creation; a texture buffer's size.
		const iVec2& size = m_size;
		// A texture buffer's colour attachments by index.
		std::array<std::shared_ptr<Texture>, COLORATTACHMENTS> colortextures;
		std::shared_ptr<Window> window;
		// Interfaces drawn into the framebuffer: the window passes them its events after its own.
		std::vector<std::weak_ptr<Interface>> interfaces;

		Framebuffer();
		Framebuffer(const Framebuffer&) = delete;
		Framebuffer& operator=(const Framebuffer&) = delete;
		// Lets go of the window; the twin's swap chain is torn down on the render thread.
		~Framebuffer() override;

		// The object's script values plus "size" (GetSize) and "window".
		void debug(lua_State* L) const override;
		// The window's client size when there is a window, else the size.
		virtual iVec2 GetSize();
		virtual std::shared_ptr<Window> GetWindow();
		// The render twin, for the render calls and tests.
		std::shared_ptr<Render::RenderBuffer> GetRenderBuffer() const { return twin; }

		// "FramebufferClass" and "CreateFramebuffer".
		static void BindClass(lua_State* L);

		friend std::shared_ptr<Framebuffer> CreateFramebuffer(std::shared_ptr<Window> window);
	};

	// Null for a null window, and (with a printed error) for a resizable window while the renderer
	// runs on threads of its own. The first framebuffer makes the engine's default material.
	std::shared_ptr<Framebuffer> CreateFramebuffer(std::shared_ptr<Window> window);
}
