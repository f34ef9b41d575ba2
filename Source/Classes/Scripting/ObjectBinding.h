#pragma once

#include <string>

struct lua_State;

namespace Orvex
{
	class Object;

	// The script type "Object": debug, # (number of script values) and == (same object).
	void BindObjectClass(lua_State* L);
	// The object's text form (class name and address), for the types whose string conversion it is.
	std::string ObjectText(const Object& object);
}
