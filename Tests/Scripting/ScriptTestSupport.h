#pragma once

#include <lua.hpp>

#include <string>

#include "Classes/Scripting/ScriptState.h"

namespace Orvex::Testing
{
	// A fresh script state per test, so globals and registrations never leak between cases.
	class ScriptTest : public ::testing::Test
	{
	protected:
		lua_State* L = nullptr;

		void SetUp() override
		{
			InitLuaState();
			L = GetScriptState();
			// Lines earlier cases left queued go nowhere.
			FlushScriptPrints();
		}

		void TearDown() override
		{
			CloseLuaState();
		}

		// Runs a chunk; returns its error message, or empty text when it ran.
		std::string Run(const std::string& code)
		{
			const int top = lua_gettop(L);
			std::string error;
			if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0 || lua_pcall(L, 0, 0, 0) != 0)
			{
				const char* text = lua_tostring(L, -1);
				error = text != nullptr ? text : "?";
			}
			lua_settop(L, top);
			return error;
		}

		// The value of a Lua expression as text (tostring).
		std::string Eval(const std::string& expression)
		{
			const std::string error = Run("__result = tostring(" + expression + ")");
			if (!error.empty()) return "error: " + error;
			lua_getglobal(L, "__result");
			std::string text = lua_tostring(L, -1);
			lua_pop(L, 1);
			return text;
		}
	};
}
