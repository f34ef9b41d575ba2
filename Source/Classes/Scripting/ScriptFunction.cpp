/*
 * Keeps script values alive in the Lua registry and calls them in protected mode with a traceback
 * added to the error message. A ScriptFunction owns one registry slot, remembered with its state
 * and generation. Pushing, copying and releasing go through Valid first, so a reference that is no
 * longer live is not looked up in the registry.
 */
#include "ScriptFunction.h"

#include "ScriptState.h"

#include <lua.hpp>

namespace Orvex::Script
{
	namespace
	{
		// Error handler: the message followed by debug.traceback's account of where it happened.
		int Traceback(lua_State* L)
		{
			// Error values that are neither string nor number pass through unchanged.
			if (!lua_isstring(L, 1)) return 1;
			lua_getfield(L, LUA_GLOBALSINDEX, "debug");
			if (!lua_istable(L, -1))
			{
				lua_pop(L, 1);
				return 1;
			}
			lua_getfield(L, -1, "traceback");
			if (!lua_isfunction(L, -1))
			{
				lua_pop(L, 2);
				return 1;
			}
			lua_pushvalue(L, 1);
			// Level 2 leaves this handler's own frame out, so the trace starts at the function
			// that called it.
			lua_pushinteger(L, 2);
			lua_call(L, 2, 1);
			return 1;
		}
	}

	bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string* error)
	{
		// With 5 values on the stack and 2 arguments the function sits at 3. The handler goes in
		// at 3 and moves the function to 4, so the same index then names the handler.
		const int function = lua_gettop(L) - nargs;
		lua_pushcfunction(L, &Traceback);
		lua_insert(L, function);
		const int status = lua_pcall(L, nargs, nresults, function);
		// The handler lies below the results or the error message and has to go in both cases.
		lua_remove(L, function);
		if (status == 0) return true;
		if (error != nullptr)
		{
			const char* text = lua_tostring(L, -1);
			*error = text != nullptr ? text : "(error object is not a string)";
		}
		lua_pop(L, 1);
		return false;
	}

	ScriptFunction::ScriptFunction(lua_State* L, int index)
	{
		const ScriptReference made = ReferenceScriptValue(L, index);
		state = made.state;
		reference = made.ref;
		generation = made.generation;
	}

	// Each copy takes a registry slot of its own, so releasing one leaves the other usable.
	// Copying an invalid function gives an empty one.
	ScriptFunction::ScriptFunction(const ScriptFunction& other)
	{
		if (other.Valid())
		{
			other.Push();
			const ScriptReference made = ReferenceScriptValue(other.state, -1);
			lua_pop(other.state, 1);
			state = made.state;
			reference = made.ref;
			generation = made.generation;
		}
	}

	ScriptFunction::ScriptFunction(ScriptFunction&& other) noexcept : state(other.state), reference(other.reference), generation(other.generation)
	{
		other.state = nullptr;
		other.reference = ScriptReference::NOREF;
	}

	ScriptFunction& ScriptFunction::operator=(const ScriptFunction& other)
	{
		if (this != &other)
		{
			ScriptFunction copy(other);
			*this = std::move(copy);
		}
		return *this;
	}

	ScriptFunction& ScriptFunction::operator=(ScriptFunction&& other) noexcept
	{
		if (this != &other)
		{
			// Frees the slot held so far before its number is overwritten, as nothing else
			// remembers it.
			Reset();
			state = other.state;
			reference = other.reference;
			generation = other.generation;
			other.state = nullptr;
			other.reference = ScriptReference::NOREF;
		}
		return *this;
	}

	ScriptFunction::~ScriptFunction()
	{
		Reset();
	}

	bool ScriptFunction::Valid() const
	{
		// luaL_ref hands out LUA_REFNIL for nil, so a reference to nil counts as empty.
		return reference != LUA_REFNIL && IsLiveScriptReference(ScriptReference{reference, state, generation});
	}

	lua_State* ScriptFunction::State() const
	{
		return state;
	}

	int ScriptFunction::Reference() const
	{
		return reference;
	}

	void ScriptFunction::Push() const
	{
		// Pushes nothing at all when the state is null or not the current one, as such a pointer
		// must not be used.
		if (Valid())
			lua_rawgeti(state, LUA_REGISTRYINDEX, reference);
		else if (state != nullptr && state == FindScriptState())
			lua_pushnil(state);
	}

	void ScriptFunction::Reset()
	{
		if (Valid()) luaL_unref(state, LUA_REGISTRYINDEX, reference);
		state = nullptr;
		generation = 0;
		reference = ScriptReference::NOREF;
	}

	bool Converter<ScriptFunction>::Is(lua_State* L, int index)
	{
		return lua_isfunction(L, index);
	}

	ScriptFunction Converter<ScriptFunction>::Get(lua_State* L, int index)
	{
		return ScriptFunction(L, index);
	}

	void Converter<ScriptFunction>::Push(lua_State* L, const ScriptFunction& value)
	{
		// A reference made under another lua_State pointer becomes nil, so L still receives
		// exactly one value.
		if (value.Valid() && value.State() == L)
			value.Push();
		else
			lua_pushnil(L);
	}
}
