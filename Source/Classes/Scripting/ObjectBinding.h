#pragma once

struct lua_State;

namespace Orvex
{
	// The script type "Object": debug, # (number of script values) and == (same object).
	void BindObjectClass(lua_State* L);
}
