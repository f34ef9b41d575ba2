/*
 * Holds the fixed texts of the script runtime as compile-time constants, grouped by where they
 * arise. Some are narrow and some UTF-16, so a user may have to convert before joining or raising
 * them.
 */
#pragma once

// Every text the script runtime prints or raises, in one place.
namespace Orvex::ScriptingMessages
{
	inline constexpr const char* NoMatchingFunction = "sol: no matching function call takes this number of arguments and the specified types";
	inline constexpr const char* ReadOnlyVariable = "sol: cannot write to a readonly (const) variable";
	inline constexpr const char* NoNewIndex = "sol: cannot set (new_index) into this object: no defined new_index operation on usertype";
	inline constexpr const char* UnregisteredType = "sol: the type of this value has no registered usertype";
	inline constexpr const char* UnknownException = "caught (...) exception";
	inline constexpr const char* StackSizeError = "Stack size error.";
	// InitLuaState raises this, converted to WString, when the runtime check answers no.
	inline constexpr const char* RuntimeMissing = "lua51.dll is missing.";
	// Has no space after the colon, unlike the error prefixes below.
	inline constexpr const char* CompileErrorPrefix = "Lua:";
	// First argument of the script's debuggee.print; scripts can compare against it, so changing
	// it changes what they receive.
	inline constexpr const char* DebuggerKind = "log";
}

// Running script files and text.
namespace Orvex::ScriptingMessages
{
	// The trailing space is part of the text, so a name can be joined on directly.
	inline constexpr const char16_t* RunningScript = u"Running script ";
	inline constexpr const char16_t* FailedToReadFile = u"Error: Failed to read file ";
	inline constexpr const char16_t* FailedToImport = u"Failed to import file ";
	inline constexpr const char* ScriptErrorPrefix = "Error: ";
	inline constexpr const char* HandlerPrefix = "[sol3] An error occurred and has been passed to an error handler: ";
	inline constexpr const char* RuntimeErrorPrefix = "sol: runtime error: ";
	inline constexpr const char* SyntaxErrorPrefix = "sol: syntax error: ";
}

// Calls from the engine into scripts.
namespace Orvex::ScriptingMessages
{
	inline constexpr const char16_t* LuaException = u"Lua exception occurred.";
	inline constexpr const char* ErrorNotAString = "(error object is not a string)";
	inline constexpr const char* AttachFunction = "__AttachScript__";
}
