#include <lua.hpp>

#include "../../Files/Buffer.h"
#include "../../Pixmap/Pixmap.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	void Pixmap::debug(lua_State* L) const
	{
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
}
