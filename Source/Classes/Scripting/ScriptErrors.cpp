/*
 * Runs script calls in protected mode and turns a failing status into one printed line and the end
 * of the process.
 */
#include "ScriptErrors.h"

#include <lua.hpp>

#include <cstdlib>
#include <exception>

#include "../Core/String.h"
#include "../Files/Print.h"
#include "ScriptState.h"
#include "ScriptingMessages.h"

namespace Orvex
{
	bool CallLuaFunction(int nargs, int nresults, int handler)
	{
		lua_State* L = GetScriptState();
		int status = 0;
		try
		{
			status = lua_pcall(L, nargs, nresults, handler);
		}
		catch (const std::exception&)
		{
			RuntimeError(ScriptingMessages::LuaException);
		}
		if (status != 0) ReportScriptError();
		return true;
	}

	void ReportScriptError()
	{
		lua_State* L = GetScriptState();
		// Any other error value (a table a script raised) still ends the run, as every script error does.
		std::string text = ScriptingMessages::ErrorNotAString;
		if (lua_isstring(L, -1))
		{
			std::size_t size = 0;
			// lua_tolstring turns a number into a string in place, so a copy is converted and the
			// error value stays as raised.
			lua_pushvalue(L, -1);
			const char* data = lua_tolstring(L, -1, &size);
			text.assign(data, size);
			lua_pop(L, 1);
		}
		std::string joined;
		for (std::size_t start = 0;;)
		{
			// Takes one line per pass: "a", a line break and "  b" give "a|b". Blank lines at the
			// start add no bar, since joined is still empty then.
			const std::size_t end = text.find('\n', start);
			const String line = String(text.substr(start, end == std::string::npos ? std::string::npos : end - start)).Trim();
			if (!joined.empty()) joined += '|';
			joined += line;
			if (end == std::string::npos) break;
			start = end + 1;
		}
		Print(ScriptingMessages::ScriptErrorPrefix + joined);
		SetPrintEnabled(false);
		std::exit(1);
	}
}
