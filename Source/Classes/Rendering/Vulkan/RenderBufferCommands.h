#pragma once

#include <cstdint>
#include <memory>

namespace Orvex
{
	class Window;
}

namespace Orvex::Render
{
	class RenderBuffer;
	class RenderMaterial;
	class RenderTexture;

	// The main thread's way to the render twins of framebuffers and texture buffers: each Post call
	// hands one command, holding copies of its arguments, to the engine's rendering thread manager,
	// which runs them on the render thread in posting order. Without an engine nothing is posted.
	// Keeps the Vulkan headers out of the asset code.

	// A window's render context, owned by the engine's rendering thread manager.
	std::shared_ptr<RenderBuffer> CreateRenderContextTwin();
	// An off-screen buffer owned by the engine's rendering thread manager.
	std::shared_ptr<RenderBuffer> CreateRenderBufferTwin();
	// The context makes the window's surface and swap chain (and the device, the first time).
	void PostRenderContextInitialize(const std::shared_ptr<RenderBuffer>& context, std::shared_ptr<Window> window, int32_t width, int32_t height);
	// A buffer of the size without attachments of its own.
	void PostRenderBufferInitialize(const std::shared_ptr<RenderBuffer>& buffer, int32_t colorformat, int32_t width, int32_t height);
	void PostRenderBufferColorAttachment(const std::shared_ptr<RenderBuffer>& buffer, std::shared_ptr<RenderTexture> texture, int32_t index);
	void PostRenderBufferDepthAttachment(const std::shared_ptr<RenderBuffer>& buffer, std::shared_ptr<RenderTexture> texture);
	// A context tears down its swap chain; a buffer lets go of its attachments. The twin goes
	// with the command.
	void PostRenderBufferRelease(std::shared_ptr<RenderBuffer> buffer);
	// The material drawn where a surface has none of its own.
	void PostDefaultMaterial(std::shared_ptr<RenderMaterial> material);
}
