/*
 * Builds an off-screen render target whose attachments are kept twice: as shared textures here,
 * and in a render twin changed through posted commands. CreateTextureBuffer makes the twin, posts
 * its setup, then fills the slots through SetColorAttachment and SetDepthAttachment, so the setup
 * is posted before the attachments. Each filled slot holds one count in its texture's bindCount;
 * replacing the texture or destroying the buffer gives it back.
 */
#include "TextureBuffer.h"

#include "../Core/GameEngine.h"
#include "../Files/Print.h"
#include "../Pixmap/Pixmap.h"
#include "../Rendering/Vulkan/RenderBufferCommands.h"
#include "AssetsMessages.h"
#include "Texture.h"

namespace Orvex
{
	TextureBuffer::TextureBuffer()
	{
		classname = "TextureBuffer";
	}

	TextureBuffer::~TextureBuffer()
	{
		// A texture attached to two slots was counted twice, and this loop gives back one count
		// per slot.
		for (const auto& texture : colortextures)
		{
			if (texture) --texture->bindCount;
		}
		if (depthtexture) --depthtexture->bindCount;
		// With an engine the twin is handed on in a posted release; without one the reset below
		// drops it.
		if (twin && FindGameEngine() != nullptr) Render::PostRenderBufferRelease(std::move(twin));
		twin.reset();
	}

	iVec2 TextureBuffer::GetSize()
	{
		return m_size;
	}

	bool TextureBuffer::Fits(const std::shared_ptr<Texture>& texture) const
	{
		// Null fits, which is how a caller empties a slot.
		if (!texture) return true;
		if (texture->GetWidth() != m_size.x || texture->GetHeight() != m_size.y) return false;
		return (texture->flags & TEXTURE_RENDERTARGET) != 0;
	}

	bool TextureBuffer::SetColorAttachment(std::shared_ptr<Texture> texture, int32_t index)
	{
		if (index < 0 || index >= COLORATTACHMENTS) return false;
		if (!Fits(texture)) return false;
		auto& slot = colortextures[size_t(index)];
		// Attaching the same texture again must leave the count at one per slot, so this returns
		// before either change.
		if (slot == texture) return true;
		// A bound texture refuses to reload, which would swap the image under the buffer.
		if (slot) --slot->bindCount;
		if (texture) ++texture->bindCount;
		slot = texture;
		Render::PostRenderBufferColorAttachment(twin, texture ? texture->GetRenderTexture() : nullptr, index);
		return true;
	}

	bool TextureBuffer::SetDepthAttachment(std::shared_ptr<Texture> texture)
	{
		if (!Fits(texture)) return false;
		if (depthtexture == texture) return true;
		if (depthtexture) --depthtexture->bindCount;
		if (texture) ++texture->bindCount;
		depthtexture = texture;
		Render::PostRenderBufferDepthAttachment(twin, texture ? texture->GetRenderTexture() : nullptr);
		return true;
	}

	std::shared_ptr<Texture> TextureBuffer::GetColorAttachment(int32_t index)
	{
		if (index < 0 || index >= CountColorAttachments()) RuntimeError(WString(AssetsMessages::IndexOutOfRange));
		return colortextures[size_t(index)];
	}

	std::shared_ptr<Texture> TextureBuffer::GetDepthAttachment()
	{
		return depthtexture;
	}

	int32_t TextureBuffer::CountColorAttachments()
	{
		return COLORATTACHMENTS;
	}

	std::shared_ptr<TextureBuffer> CreateTextureBuffer(int32_t width, int32_t height, int32_t colorattachments, bool depthattachment)
	{
		if (colorattachments == 0 && !depthattachment) return nullptr;
		if (colorattachments < 0 || colorattachments > Framebuffer::COLORATTACHMENTS) return nullptr;
		// Refused before anything is posted: the render thread cannot make images of no size.
		if (width < 1 || height < 1 || width > MAX_PIXMAP_SIDE || height > MAX_PIXMAP_SIDE) return nullptr;
		auto buffer = std::make_shared<TextureBuffer>();
		buffer->m_size = iVec2(width, height);
		buffer->twin = Render::CreateRenderBufferTwin();
		Render::PostRenderBufferInitialize(buffer->twin, buffer->colorformat, width, height);
		// Makes a render-target texture of the buffer's size from one new pixmap, or null when
		// there is no pixmap.
		const auto make = [&](int32_t format) -> std::shared_ptr<Texture> {
			auto cleared = CreatePixmap(width, height, format);
			if (!cleared) return nullptr;
			return CreateTexture(TEXTURE_2D, width, height, format, {cleared}, 1, TEXTURE_RENDERTARGET, 1, 0);
		};
		for (int32_t i = 0; i < colorattachments; ++i)
		{
			auto texture = make(buffer->colorformat);
			// Returning here destroys the half-built buffer, whose destructor gives back the
			// counts of the slots already filled.
			if (!texture || !buffer->SetColorAttachment(texture, i)) return nullptr;
		}
		if (depthattachment)
		{
			auto texture = make(buffer->depthformat);
			if (!texture || !buffer->SetDepthAttachment(texture)) return nullptr;
		}
		return buffer;
	}
}
