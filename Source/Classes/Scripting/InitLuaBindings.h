#pragma once

#include <string>
#include <vector>

struct lua_State;

namespace Orvex::Core
{
	// The global script API, registered once in each new script state: the classes' own BindClass
	// first, then the globals, constants and usertypes the engine registers itself. A later
	// registration of a name replaces an earlier one, so the order is part of the API. When log is
	// given, each class's BindClass call appends the class name to it, in call order (for tests).
	void InitLuaBindings(lua_State* L, std::vector<std::string>* log = nullptr);
}
