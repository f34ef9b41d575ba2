#pragma once

#include <cstdint>
#include <memory>

namespace Orvex
{
	class Buffer;
	class Pixmap;
}

namespace Orvex::Render
{
	class RenderTexture;

	// The main thread's only way to a texture's render twin: each Post call hands one command,
	// holding copies of its arguments, to the engine's rendering thread manager, which runs them
	// on the render thread in posting order. Without an engine or manager nothing is posted.
	// Keeps the Vulkan headers out of the asset code.

	// A twin owned by the engine's rendering thread manager (none yet: a twin whose commands
	// cannot run anyway).
	std::shared_ptr<RenderTexture> CreateRenderTextureTwin();
	// Only on a twin no command has reached yet, while no other thread knows it.
	void SetRenderTextureClamp(const std::shared_ptr<RenderTexture>& twin, bool u, bool v, bool w);
	void PostRenderTextureInitialize(const std::shared_ptr<RenderTexture>& twin, int32_t type, int32_t format, int32_t width, int32_t height, int32_t depth, int32_t samples, bool mipmaps, int32_t faces, int32_t flags, int32_t filter, int32_t mipmapcount);
	void PostRenderTextureSampler(const std::shared_ptr<RenderTexture>& twin, bool u, bool v, bool w, int32_t filter);
	void PostRenderTexturePixels(const std::shared_ptr<RenderTexture>& twin, std::shared_ptr<Buffer> data, int32_t level, int32_t face);
	void PostRenderTextureSubPixels(const std::shared_ptr<RenderTexture>& twin, std::shared_ptr<Pixmap> pixmap, int32_t width, int32_t height, int32_t dstx, int32_t dsty, int32_t level, int32_t face);
	void PostRenderTextureMipmaps(const std::shared_ptr<RenderTexture>& twin, int32_t face);
	// The twin leaves the texture tables; its image goes with the command's reference.
	void PostRenderTextureDiscard(std::shared_ptr<RenderTexture> twin);
}
