#include <lua.hpp>

#include "../../Assets/Asset.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	// Defined here rather than beside the class: the table is built with the interpreter's own calls.
	void Asset::debug(lua_State* L) const
	{
		Object::debug(L);
		Script::Push(L, m_path);
		lua_setfield(L, -2, "path");
	}
}
