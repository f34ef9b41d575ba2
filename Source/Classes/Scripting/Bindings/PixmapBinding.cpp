/*
 * Gives Lua the pixmap class, the functions that create and load pixmaps, the colour helpers and
 * SaveTexture. Small wrappers with different argument lists share one script name and fill in what
 * the script left out. SaveTexture reads the Lua stack by hand instead, because it takes a table
 * and optional numbers. The debug table is built in place on the stack, on top of what the base
 * class put there.
 */
#include <lua.hpp>

#include <vector>

#include "../../Files/Buffer.h"
#include "../../Pixmap/Pixmap.h"
#include "../../Pixmap/SaveTexture.h"
#include "../ScriptBinding.h"
#include "../ScriptingMessages.h"
#include "Bindings.h"

namespace Orvex
{
	namespace
	{
		Script::Results DebugPixmap(lua_State* L, const Pixmap& pixmap)
		{
			// The member leaves its table on top of the stack, and the 1 reports it as the single
			// result.
			pixmap.debug(L);
			return {1};
		}

		bool SaveToPath(Pixmap& pixmap, const WString& path)
		{
			return pixmap.Save(path, 0);
		}

		bool SaveToPathWithFlags(Pixmap& pixmap, const WString& path, int32_t flags)
		{
			return pixmap.Save(path, flags);
		}

		std::shared_ptr<Pixmap> ConvertTo(Pixmap& pixmap, int32_t format)
		{
			return pixmap.Convert(format, nullptr);
		}

		std::shared_ptr<Pixmap> ConvertInto(Pixmap& pixmap, int32_t format, std::shared_ptr<Pixmap> destination)
		{
			return pixmap.Convert(format, std::move(destination));
		}

		std::shared_ptr<Pixmap> DownsampleScript(Pixmap& pixmap)
		{
			return pixmap.Downsample();
		}

		std::shared_ptr<Buffer> Pixels(const Pixmap& pixmap)
		{
			return pixmap.pixels;
		}

		iVec2 Size(const Pixmap& pixmap)
		{
			return pixmap.size;
		}

		int32_t BlockSize(const Pixmap& pixmap)
		{
			return pixmap.blocksize;
		}

		int32_t Format(const Pixmap& pixmap)
		{
			return pixmap.format;
		}

		std::shared_ptr<Pixmap> CreateSized(int32_t width, int32_t height)
		{
			// A size without a format means TEXTURE_RGBA, here and in CreateFromVector.
			return CreatePixmap(width, height, TEXTURE_RGBA);
		}

		std::shared_ptr<Pixmap> CreateSizedFormat(int32_t width, int32_t height, int32_t format)
		{
			return CreatePixmap(width, height, format);
		}

		std::shared_ptr<Pixmap> CreateFromVector(const iVec2& size)
		{
			return CreatePixmap(size, TEXTURE_RGBA);
		}

		std::shared_ptr<Pixmap> CreateFromVectorFormat(const iVec2& size, int32_t format)
		{
			return CreatePixmap(size, format);
		}

		// Scripts count mip levels and layers from 1.
		std::shared_ptr<Pixmap> LoadFirst(const WString& path)
		{
			return LoadPixmap(path, 0, 0, 0);
		}

		std::shared_ptr<Pixmap> LoadMip(const WString& path, int32_t mip)
		{
			// The loader counts from 0, so a script's mip 1 becomes 0 and asks for the same level
			// as LoadFirst.
			return LoadPixmap(path, mip - 1, 0, 0);
		}

		std::shared_ptr<Pixmap> LoadMipLayer(const WString& path, int32_t mip, int32_t layer)
		{
			// Both indices shift: mip 3 with layer 2 loads level 2 of layer 1 in the loader's
			// count.
			return LoadPixmap(path, mip - 1, layer - 1, 0);
		}

		std::shared_ptr<Pixmap> LoadMipLayerFlags(const WString& path, int32_t mip, int32_t layer, int32_t flags)
		{
			return LoadPixmap(path, mip - 1, layer - 1, flags);
		}

		uint32_t RgbaScript(int32_t r, int32_t g, int32_t b, int32_t a)
		{
			return Rgba(r, g, b, a);
		}

		int32_t RedScript(uint32_t color)
		{
			return Red(color);
		}

		int32_t GreenScript(uint32_t color)
		{
			return Green(color);
		}

		int32_t BlueScript(uint32_t color)
		{
			return Blue(color);
		}

		int32_t AlphaScript(uint32_t color)
		{
			return Alpha(color);
		}

		// SaveTexture (path, type, table [, layers [, flags]]): the table's pixmaps in traversal
		// order, anything else in it skipped.
		int SaveTextureScript(lua_State* L)
		{
			const int count = lua_gettop(L);
			// lua_type is compared directly, so a numeric string such as "2" is refused as the
			// type, where lua_isnumber would accept it.
			bool matches = count >= 3 && count <= 5 && Script::ConverterOf<WString>::Is(L, 1) && lua_type(L, 2) == LUA_TNUMBER && lua_istable(L, 3);
			// Layers and flags may be absent, but an explicit nil still counts in lua_gettop and
			// fails this test.
			for (int i = 4; matches && i <= count; ++i) matches = lua_type(L, i) == LUA_TNUMBER;
			if (!matches)
			{
				lua_pushstring(L, ScriptingMessages::NoMatchingFunction);
				// Raised before path and chain exist, so leaving through lua_error skips no
				// destructor of theirs.
				return lua_error(L);
			}
			const auto number = [L](int index) { return static_cast<int32_t>(Script::Detail::RoundSigned(lua_tonumber(L, index), INT32_MIN, INT32_MAX)); };
			const WString path = Script::ConverterOf<WString>::Get(L, 1);
			const int32_t type = number(2);
			const int32_t layers = count >= 4 ? number(4) : 1;
			const int32_t flags = count >= 5 ? number(5) : 0;
			std::vector<std::shared_ptr<Pixmap>> chain;
			// A nil key starts the traversal. After each lua_next the value is on top with its key
			// below.
			lua_pushnil(L);
			while (lua_next(L, 3) != 0)
			{
				if (auto pixmap = Script::ObjectShared<Pixmap>(L, -1)) chain.push_back(std::move(pixmap));
				// Pops just the value: the key must stay, as the next lua_next continues from it.
				lua_pop(L, 1);
			}
			// With no pixmap in the table SaveTexture is not called and the script gets false.
			const bool saved = !chain.empty() && SaveTexture(path, type, chain, layers, flags);
			lua_pushboolean(L, saved);
			return 1;
		}
	}

	void Pixmap::debug(lua_State* L) const
	{
		// Must come first: it supplies the table that the fields go into. Each push puts a value
		// above it, so the table is at -2, and lua_setfield pops the value again.
		Asset::debug(L);
		Script::PushValue(L, m_size);
		lua_setfield(L, -2, "size");
		lua_pushinteger(L, m_format);
		lua_setfield(L, -2, "format");
		lua_pushinteger(L, m_blocksize);
		lua_setfield(L, -2, "blocksize");
		Script::PushValue(L, m_blocks);
		lua_setfield(L, -2, "blocks");
		Script::PushShared(L, m_pixels);
		lua_setfield(L, -2, "pixels");
	}

	void Pixmap::BindClass(lua_State* L)
	{
		Script::Usertype<Pixmap> type(L, "PixmapClass");
		type.Base<Asset>().Base<Object>();
		type.Constructors<Pixmap()>();
		type.Method<&SaveToPath, &SaveToPathWithFlags>("Save");
		type.Method<&Pixmap::WritePixel>("WritePixel");
		type.Method<&Pixmap::ReadPixel>("ReadPixel");
		type.Method<&Pixmap::CopyRect>("CopyRect");
		type.Method<&ConvertTo, &ConvertInto>("Convert");
		type.Method<&DownsampleScript>("Downsample");
		type.Method<&DebugPixmap>("debug");
		// These four have a getter and no setter, so scripts are given no way to assign them.
		type.Property<&Pixels>("pixels");
		type.Property<&Size>("size");
		type.Property<&BlockSize>("blocksize");
		type.Property<&Format>("format");
		Script::SetFunction<&RgbaScript>(L, "Rgba");
		Script::SetFunction<&RedScript>(L, "Red");
		Script::SetFunction<&GreenScript>(L, "Green");
		Script::SetFunction<&BlueScript>(L, "Blue");
		Script::SetFunction<&AlphaScript>(L, "Alpha");
		Script::SetFunction<&LoadFirst, &LoadMip, &LoadMipLayer, &LoadMipLayerFlags>(L, "LoadPixmap");
		// The two-argument forms differ by their first argument: a number for width and height, a
		// vector for size and format.
		Script::SetFunction<&CreateSized, &CreateSizedFormat, &CreateFromVector, &CreateFromVectorFormat>(L, "CreatePixmap");
	}

	namespace Script
	{
		void BindSaveTexture(lua_State* L)
		{
			SetGlobalFunction(L, "SaveTexture", &SaveTextureScript);
		}
	}
}
