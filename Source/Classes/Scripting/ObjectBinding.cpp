#include "ObjectBinding.h"

#include "ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		Script::Results Debug(lua_State* L, const Object& object)
		{
			object.debug(L);
			return {1};
		}

		double Length(const Object& object)
		{
			return object.scriptproperties ? static_cast<double>(object.scriptproperties->size()) : 0.0;
		}
	}

	std::string ObjectText(const Object& object)
	{
		return object.ToString();
	}

	void BindObjectClass(lua_State* L)
	{
		Script::Usertype<Object> type(L, "Object");
		type.Method<&Debug>("debug");
		type.Meta<&Length>("__len");
		// Equality is the identity test every engine type shares, so an object pushed as two different types still compares equal.
	}
}
