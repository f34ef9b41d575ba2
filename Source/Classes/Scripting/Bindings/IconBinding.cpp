#include <lua.hpp>

#include "../../Pixmap/Icon.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	// Icons have no script type; the debugger still shows their size.
	void Icon::debug(lua_State* L) const
	{
		Object::debug(L);
		Script::PushValue(L, m_size);
		lua_setfield(L, -2, "size");
	}
}
