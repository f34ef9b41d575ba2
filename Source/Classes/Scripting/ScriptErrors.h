#pragma once

// How engine code calls into scripts and what happens when a script fails there. A script error
// never returns to the engine: it is printed on one line and the process ends with exit code 1.
namespace Orvex
{
	// Calls the function below nargs arguments on the state's stack in protected mode, with the
	// handler at handler (0 for none). True with the results on the stack; a script error goes to
	// ReportScriptError. An engine exception leaving the call raises "Lua exception occurred.".
	bool CallLuaFunction(int nargs, int nresults, int handler);
	// Prints the error value on top of the stack as "Error: " and its lines, trimmed and joined
	// with "|", turns printing off and ends the process with exit code 1.
	[[noreturn]] void ReportScriptError();
}
