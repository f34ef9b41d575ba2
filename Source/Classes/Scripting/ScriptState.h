#pragma once

#include <functional>
#include <map>
#include <string>

#include "../Core/Object.h"

struct lua_State;

namespace Orvex
{
	// The one script state of the process: made by its first user on that user's thread (the main
	// thread), which alone may run scripts in it, and never closed at exit.

	// Creates the state, closing an existing one first, and registers the global script API.
	// Fails only through RuntimeError.
	void InitLuaState();
	// Closes the state; the next use creates a new one. Scripts' objects and functions are lost, and
	// engine objects must not hold script values of it any more. Not called at exit.
	void CloseLuaState();
	// The state, created first when there is none.
	lua_State* GetScriptState();
	// The state when it exists; never creates it.
	lua_State* FindScriptState();
	// Whether the calling thread is the one that created the state (false when there is none).
	bool OwnsScriptState();

	// Takes a registry reference to the value at index of the process's state.
	ScriptReference ReferenceScriptValue(lua_State* L, int index);
	// A reference number handed out earlier by L's registry: tied to the open state when L is it,
	// so releasing it later never touches a state closed since.
	ScriptReference ScriptReferenceOf(lua_State* L, int reference);
	// Whether the reference belongs to the state that is open now (not to a closed one).
	bool IsLiveScriptReference(const ScriptReference& reference);
	// Pushes the referenced value, or nil when the reference is empty or its state is gone.
	void PushScriptReference(lua_State* L, const ScriptReference& reference);
	// Removes the reference from its state's registry when that state is still open, and empties it.
	void ReleaseScriptReference(ScriptReference& reference);

	// Script files run by RunScript and import, by lower-cased absolute path. Emptied with each new state.
	std::map<std::u16string, bool>& ImportedScripts();

	// Lines printed where scripts cannot be reached at once, waiting for FlushScriptPrints. Any thread.
	void QueueScriptPrint(const std::string& text);
	// Hands every queued line to the script debugger, in order, and empties the queue. On the
	// state's thread only; elsewhere the lines stay queued.
	void FlushScriptPrints();
	// Calls debuggee.print("log", text) when the script defines it. On another thread than the
	// state's the line is queued instead.
	void SendToScriptDebugger(const std::string& text);
	// Called by the event functions on every poll; nothing to do yet.
	bool ScriptPollHook();
	// Reports an exception that left a bound function as the engine reports runtime errors,
	// without throwing further.
	void ScriptExceptionHandler(const std::string& description);

	// Replaces the platform's answer to "is the interpreter there" (null restores it). For tests.
	void SetScriptRuntimeCheck(std::function<bool()> check);
}
