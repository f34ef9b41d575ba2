#pragma once

struct lua_State;

namespace Orvex::Core
{
	// The global script API, registered once in each new script state. Each class's BindClass is called from here.
	void InitLuaBindings(lua_State* L);
}
