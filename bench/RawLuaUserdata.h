#pragma once

#include <lua.hpp>

#include <memory>
#include <new>
#include <utility>

// The hand-written side of a binding benchmark: an object pushed to the interpreter as a bare
// userdata holding a shared pointer, under a metatable of one C method and a collector that lets
// the pointer go, as one would bind it without the engine's binding layer.
namespace RawLuaUserdata
{
	template <class T>
	int Collect(lua_State* L)
	{
		using Holder = std::shared_ptr<T>;
		// Only userdata of this metatable reach its collector.
		static_cast<Holder*>(lua_touserdata(L, 1))->~Holder();
		return 0;
	}

	// Pushes object under the metatable registered as metatableName, made at the first push with
	// method as its only method, named methodName.
	template <class T>
	void Push(lua_State* L, std::shared_ptr<T> object, const char* metatableName, const char* methodName, lua_CFunction method)
	{
		void* memory = lua_newuserdata(L, sizeof(std::shared_ptr<T>));
		new (memory) std::shared_ptr<T>(std::move(object));
		if (luaL_newmetatable(L, metatableName))
		{
			lua_newtable(L);
			lua_pushcfunction(L, method);
			lua_setfield(L, -2, methodName);
			lua_setfield(L, -2, "__index");
			lua_pushcfunction(L, &Collect<T>);
			lua_setfield(L, -2, "__gc");
		}
		lua_setmetatable(L, -2);
	}
}
