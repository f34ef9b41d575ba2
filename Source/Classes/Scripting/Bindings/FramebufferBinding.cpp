/*
 * Exposes framebuffers and texture buffers to scripts: their classes, the functions that create
 * them and the table a debugger reads. The free helpers adapt members to forms the binding
 * templates accept, and both BindClass methods share the two size helpers, since a TextureBuffer
 * is also a Framebuffer.
 */
#include <lua.hpp>

#include "../../Assets/Framebuffer.h"
#include "../../Assets/Texture.h"
#include "../../Assets/TextureBuffer.h"
#include "../../Window/Window.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		iVec2 FramebufferSize(const Framebuffer& framebuffer)
		{
			// Reads the stored member as it stands, whereas the GetSize method below asks the
			// window.
			return framebuffer.size;
		}

		std::shared_ptr<Window> FramebufferWindow(const Framebuffer& framebuffer)
		{
			return framebuffer.window;
		}

		iVec2 FramebufferGetSize(Framebuffer& framebuffer)
		{
			return framebuffer.GetSize();
		}

		Script::Results DebugFramebuffer(lua_State* L, const Framebuffer& framebuffer)
		{
			// The member leaves its table on top of the stack, and the count of one returned next
			// hands that table to the script.
			framebuffer.debug(L);
			return {1};
		}

		// Counted from 1; an index past the attachments there are reads nil.
		std::shared_ptr<Texture> TextureBufferColorAttachment(TextureBuffer& buffer, int32_t index)
		{
			// With two attachments, 1 and 2 pass and become 0 and 1 in the engine's count, while
			// 0, 3 and negative numbers give null.
			if (index < 1 || index > buffer.CountColorAttachments()) return nullptr;
			return buffer.GetColorAttachment(index - 1);
		}

		// The short forms: one colour texture and a depth texture unless told otherwise.
		std::shared_ptr<TextureBuffer> TextureBufferCreateColors(int32_t width, int32_t height, int32_t colors)
		{
			return CreateTextureBuffer(width, height, colors, true);
		}

		std::shared_ptr<TextureBuffer> TextureBufferCreateSized(int32_t width, int32_t height)
		{
			return CreateTextureBuffer(width, height, 1, true);
		}

		std::shared_ptr<Texture> TextureBufferFirstColorAttachment(TextureBuffer& buffer)
		{
			return TextureBufferColorAttachment(buffer, 1);
		}
	}

	void Framebuffer::debug(lua_State* L) const
	{
		// The base's table has to be on top of the stack afterwards, because both fields below are
		// written into it at index -2.
		Object::debug(L);
		// GetSize asks the window, which a const framebuffer still may.
		Script::PushValue(L, const_cast<Framebuffer*>(this)->GetSize());
		lua_setfield(L, -2, "size");
		if (window)
			Script::PushShared(L, window);
		else
			lua_pushnil(L);
		// Storing nil adds no key, so the table of a framebuffer without a window has no "window"
		// entry.
		lua_setfield(L, -2, "window");
	}

	void Framebuffer::BindClass(lua_State* L)
	{
		Script::Usertype<Framebuffer> type(L, "FramebufferClass");
		type.Base<Object>();
		type.Property<&FramebufferSize>("size");
		type.Property<&FramebufferWindow>("window");
		type.Method<&FramebufferGetSize>("GetSize");
		type.Method<&DebugFramebuffer>("debug");
		Script::SetFunction<&CreateFramebuffer>(L, "CreateFramebuffer");
	}

	void TextureBuffer::BindClass(lua_State* L)
	{
		Script::Usertype<TextureBuffer> type(L, "TextureBufferClass");
		type.Base<Framebuffer>().Base<Object>();
		type.Property<&FramebufferSize>("size");
		type.Method<&FramebufferGetSize>("GetSize");
		type.Method<&TextureBufferColorAttachment, &TextureBufferFirstColorAttachment>("GetColorAttachment");
		Script::SetFunction<&CreateTextureBuffer, &TextureBufferCreateColors, &TextureBufferCreateSized>(L, "CreateTextureBuffer");
	}
}
