#pragma once

#include <cstdint>
#include <memory>

#include "Framebuffer.h"

namespace Orvex
{
	// An off-screen render target: up to four colour textures and one depth texture of one size,
	// which a camera renders into and which are ordinary textures everywhere else. No window and
	// no swap chain; its render twin is a render buffer holding the device attachments. Main
	// thread only: the twin is built and changed by the render thread in posting order.
	class TextureBuffer : public Framebuffer
	{
	public:
		// Formats of the textures CreateTextureBuffer makes: TEXTURE_RGBA16 and 32-bit float depth.
		int32_t colorformat = 97;
		int32_t depthformat = 126;
		std::shared_ptr<Texture> depthtexture;

		TextureBuffer();
		// Lets go of the attachments; the twin's go on the render thread.
		~TextureBuffer() override;

		iVec2 GetSize() override;
		// False for an index outside 0 to 3, a texture of another size or one made without
		// TEXTURE_RENDERTARGET. The texture already in the slot is true with nothing posted; a null
		// texture empties the slot.
		virtual bool SetColorAttachment(std::shared_ptr<Texture> texture, int32_t index);
		// The same checks as SetColorAttachment.
		virtual bool SetDepthAttachment(std::shared_ptr<Texture> texture);
		// Raises "Index out of range." outside 0 to CountColorAttachments() - 1.
		virtual std::shared_ptr<Texture> GetColorAttachment(int32_t index);
		virtual std::shared_ptr<Texture> GetDepthAttachment();
		// The number of colour slots, 4.
		virtual int32_t CountColorAttachments();

		// "TextureBufferClass" and "CreateTextureBuffer".
		static void BindClass(lua_State* L);

		friend std::shared_ptr<TextureBuffer> CreateTextureBuffer(int32_t width, int32_t height, int32_t colorattachments, bool depthattachment);

	private:
		// A texture that may take a slot: the buffer's size and made to be rendered into.
		bool Fits(const std::shared_ptr<Texture>& texture) const;
	};

	// Null without any attachment, for a colour count outside 0 to 4, or for a size a texture
	// cannot have. The textures are cleared.
	std::shared_ptr<TextureBuffer> CreateTextureBuffer(int32_t width, int32_t height, int32_t colorattachments, bool depthattachment);
}
