/*
 * Exposes textures to scripts: read-only size and format, pixel writes from a pixmap, a debug
 * table and a global loader. SetSubPixels and LoadTexture come in forms of different length, whose
 * wrappers fill the arguments a script leaves out. The debug table is built in two layers, the
 * asset's part first and the texture's own values on top.
 */
#include <lua.hpp>

#include "../../Assets/Texture.h"
#include "../../Files/LoadFlags.h"
#include "../../Pixmap/Pixmap.h"
#include "../ObjectBinding.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex
{
	namespace
	{
		iVec3 TextureSize(const Texture& texture)
		{
			return texture.size;
		}

		int32_t TextureFormatOf(const Texture& texture)
		{
			return texture.GetFormat();
		}

		// Level and face are both 0 in this shortest form.
		void SubPixels(Texture& texture, std::shared_ptr<Pixmap> pixmap, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dstx, int32_t dsty)
		{
			texture.SetSubPixels(std::move(pixmap), x, y, width, height, dstx, dsty, 0, 0);
		}

		void SubPixelsLevel(Texture& texture, std::shared_ptr<Pixmap> pixmap, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dstx, int32_t dsty, int32_t level)
		{
			texture.SetSubPixels(std::move(pixmap), x, y, width, height, dstx, dsty, level, 0);
		}

		void SubPixelsFace(Texture& texture, std::shared_ptr<Pixmap> pixmap, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dstx, int32_t dsty, int32_t level, int32_t face)
		{
			texture.SetSubPixels(std::move(pixmap), x, y, width, height, dstx, dsty, level, face);
		}

		Script::Results DebugTexture(lua_State* L, const Texture& texture)
		{
			texture.debug(L);
			// One result: the table that debug leaves on top of the stack.
			return {1};
		}

		std::shared_ptr<Texture> LoadTextureScript(const WString& path)
		{
			return LoadTexture(path, LOAD_DEFAULT);
		}

		std::shared_ptr<Texture> LoadTextureWithFlags(const WString& path, int32_t flags)
		{
			return LoadTexture(path, flags);
		}
	}

	void Texture::debug(lua_State* L) const
	{
		// Asset::debug must leave its table on top of the Lua stack: each value is pushed above
		// it, and lua_setfield at -2 stores and pops that value, so the table is on top again at
		// the end.
		Asset::debug(L);
		Script::PushValue(L, m_size);
		lua_setfield(L, -2, "size");
		const std::pair<const char*, int32_t> values[] = {{"format", m_format}, {"flags", flags}, {"type", type}, {"faces", m_faces}, {"samples", m_samples}};
		for (const auto& [name, value] : values)
		{
			lua_pushinteger(L, value);
			lua_setfield(L, -2, name);
		}
	}

	namespace Script
	{
		void BindTexture(lua_State* L)
		{
			Usertype<Texture> type(L, "TextureClass");
			type.Base<Asset>().Base<Object>();
			type.Property<&TextureSize>("size");
			type.Property<&TextureFormatOf>("format");
			type.Method<&SubPixelsFace, &SubPixelsLevel, &SubPixels>("SetSubPixels");
			type.Method<&DebugTexture>("debug");
			type.Meta<&ObjectText>("__tostring");
			SetFunction<&LoadTextureWithFlags, &LoadTextureScript>(L, "LoadTexture");
		}
	}
}
