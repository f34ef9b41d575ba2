/*
 * Wraps calls on a texture's render twin in closures and queues them with the engine's rendering
 * thread manager. Each closure holds a shared pointer to the twin, so the twin outlives the
 * caller's own reference until the command has run. Arguments are checked by the twin's methods at
 * that point, so a bad one shows up when the command runs, not when it is posted.
 */
#include "RenderTextureCommands.h"

#include <utility>

#include "../../Core/GameEngine.h"
#include "../../Files/Buffer.h"
#include "../../Pixmap/Pixmap.h"
#include "RenderTexture.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	namespace
	{
		std::shared_ptr<RenderingThreadManager> RenderTextureCommandsManager()
		{
			auto* engine = FindGameEngine();
			return engine != nullptr ? engine->renderingmanager : nullptr;
		}

		template <typename Call>
		void RenderTextureCommandsPost(Call&& call)
		{
			// The manager is looked up anew for each post. Without one the closure is dropped, and
			// what it captured is released on the calling thread.
			if (auto manager = RenderTextureCommandsManager()) manager->AddCommand(Core::Command(std::forward<Call>(call)));
		}
	}

	std::shared_ptr<RenderTexture> CreateRenderTextureTwin()
	{
		return std::make_shared<RenderTexture>(RenderTextureCommandsManager());
	}

	// Writes the fields directly, without the queue, which is why it must come before the first
	// Post. The clamps in the flags of a later Initialize replace these.
	void SetRenderTextureClamp(const std::shared_ptr<RenderTexture>& twin, bool u, bool v, bool w)
	{
		twin->clampu = u;
		twin->clampv = v;
		twin->clampw = w;
	}

	void PostRenderTextureInitialize(const std::shared_ptr<RenderTexture>& twin, int32_t type, int32_t format, int32_t width, int32_t height, int32_t depth, int32_t samples, bool mipmaps, int32_t faces, int32_t flags, int32_t filter, int32_t mipmapcount)
	{
		// Only the bits the twin shares with textures: render target and the three clamps.
		const int32_t twinflags = flags & (RenderTexture::FLAG_ATTACHMENT | RenderTexture::FLAG_CLAMPU | RenderTexture::FLAG_CLAMPV | RenderTexture::FLAG_CLAMPW);
		// Flags 0x45 arrive as 0x05: the storage bit 0x40 is masked out. The bool Initialize
		// returns is dropped, so the caller does not learn of a false.
		RenderTextureCommandsPost([=] { twin->Initialize(type, format, width, height, depth, samples, mipmaps, faces, twinflags, filter, mipmapcount); });
	}

	void PostRenderTextureSampler(const std::shared_ptr<RenderTexture>& twin, bool u, bool v, bool w, int32_t filter)
	{
		RenderTextureCommandsPost([=] { twin->SetSampler(u, v, w, filter); });
	}

	void PostRenderTexturePixels(const std::shared_ptr<RenderTexture>& twin, std::shared_ptr<Buffer> data, int32_t level, int32_t face)
	{
		// Only the pointer moves into the command; the bytes are shared with whoever else holds
		// the buffer.
		RenderTextureCommandsPost([twin, data = std::move(data), level, face] { twin->SetPixels(data, level, face); });
	}

	void PostRenderTextureSubPixels(const std::shared_ptr<RenderTexture>& twin, std::shared_ptr<Pixmap> pixmap, int32_t width, int32_t height, int32_t dstx, int32_t dsty, int32_t level, int32_t face)
	{
		// The source corner is fixed at (0, 0), so the region starts at the pixmap's first texel.
		RenderTextureCommandsPost([twin, pixmap = std::move(pixmap), width, height, dstx, dsty, level, face] { twin->SetSubPixels(pixmap, 0, 0, width, height, dstx, dsty, level, face); });
	}

	void PostRenderTextureMipmaps(const std::shared_ptr<RenderTexture>& twin, int32_t face)
	{
		RenderTextureCommandsPost([twin, face] { twin->QueueMipmaps(face); });
	}

	void PostRenderTextureDiscard(std::shared_ptr<RenderTexture> twin)
	{
		// The caller's reference moves into the closure. If it was the last one, the twin is
		// destroyed together with the command.
		RenderTextureCommandsPost([twin = std::move(twin)] { twin->Invalidate(); });
	}
}
