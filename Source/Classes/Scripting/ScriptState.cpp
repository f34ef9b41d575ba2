/*
 * Keeps a single Lua interpreter for the process, with the bookkeeping that lets other code hold
 * values in it and print to it. The static object behind Runtime() is shared by all functions
 * here. GetScriptState opens the interpreter on first use through InitLuaState, which loads the
 * libraries and bindings and then hooks the engine's print and pump callbacks. Printed text goes
 * straight to the script's debuggee table on the owning thread and waits in a queue on other
 * threads until FlushScriptPrints runs. References remember which opening of the state they came
 * from, so they go dead when it closes.
 */
#include "ScriptState.h"

#include <lua.hpp>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "../../Platform/ScriptRuntime.h"
#include "../Core/GameEngine.h"
#include "../Core/Mutex.h"
#include "../Core/Unicode.h"
#include "../Files/Print.h"
#include "InitLuaBindings.h"
#include "ScriptBinding.h"
#include "ScriptFunction.h"
#include "ScriptingMessages.h"

namespace Orvex
{
	namespace
	{
		// Process-wide by nature: the one interpreter and the lines waiting for it.
		// The queue and its lock would sit on the engine singleton beside the print lock.
		struct ScriptRuntime
		{
			lua_State* state = nullptr;
			// Counts the states opened so far; references carry the one they were made in.
			uint64_t generation = 0;
			// The thread that ran InitLuaState last; OwnsScriptState compares the caller with it.
			std::thread::id owner;
			std::map<std::u16string, bool> imported;
			// Guards the queue below and nothing else in this struct.
			std::recursive_mutex printlock;
			std::vector<std::string> queued;
			// When empty, InitLuaState asks the platform instead.
			std::function<bool()> runtimecheck;
		};

		// Never destroyed: the state outlives static destruction, and threads that outlive main may still print.
		ScriptRuntime& Runtime()
		{
			static ScriptRuntime* runtime = new ScriptRuntime;
			return *runtime;
		}

		// An error raised where no protected call waits would end the process; make it a C++ exception instead.
		int Panic(lua_State* L)
		{
			const char* text = lua_tostring(L, -1);
			// Copied before the pop, because Lua may collect the string once it has left the
			// stack. lua_tostring gives null for an error value that is neither a string nor a
			// number, hence the fallback text.
			std::string message = text != nullptr ? text : "unprotected error in call to Lua API";
			lua_pop(L, 1);
			throw std::runtime_error(message);
		}

		// Each opener runs as a Lua call with its library name as the argument, the way Lua 5.1
		// expects; luaopen_package in particular sets its function environment and cannot be
		// called as a plain C function.
		void OpenLibraries(lua_State* L)
		{
			const luaL_Reg libraries[] = {
				{"", luaopen_base},
				{LUA_TABLIBNAME, luaopen_table},
				{LUA_STRLIBNAME, luaopen_string},
				{LUA_MATHLIBNAME, luaopen_math},
				{LUA_DBLIBNAME, luaopen_debug},
				{LUA_LOADLIBNAME, luaopen_package},
				{LUA_OSLIBNAME, luaopen_os},
				{LUA_IOLIBNAME, luaopen_io},
			};
			for (const luaL_Reg& library : libraries)
			{
				lua_pushcfunction(L, library.func);
				lua_pushstring(L, library.name);
				lua_call(L, 1, 0);
			}
		}

		// Runs inside lua_cpcall from SendToScriptDebugger, which passes the address of the text
		// as light userdata in slot 1. A script without a debuggee table, or without a print
		// function in it, simply gets no line.
		int Bridge(lua_State* L)
		{
			const std::string& text = *static_cast<const std::string*>(lua_touserdata(L, 1));
			lua_getglobal(L, "debuggee");
			if (!lua_istable(L, -1)) return 0;
			lua_getfield(L, -1, "print");
			if (!lua_isfunction(L, -1)) return 0;
			lua_pushstring(L, ScriptingMessages::DebuggerKind);
			// Pushed with its length, so text containing zero bytes arrives whole.
			lua_pushlstring(L, text.data(), text.size());
			Script::ProtectedCall(L, 2, 0);
			return 0;
		}

		void ConnectEngine()
		{
			Core::GameEngine* engine = GetGameEngine();
			if (engine == nullptr) return;
			MutexLock guard(*engine->printlock);
			engine->scriptprint = [](const std::string& text, bool immediate)
			{
				if (immediate)
					SendToScriptDebugger(text);
				else
					QueueScriptPrint(text);
			};
			engine->pumphook = []
			{
				ScriptPollHook();
			};
		}
	}

	void SetScriptRuntimeCheck(std::function<bool()> check)
	{
		Runtime().runtimecheck = std::move(check);
	}

	void InitLuaState()
	{
		ScriptRuntime& runtime = Runtime();
		const bool available = runtime.runtimecheck ? runtime.runtimecheck() : Platform::ScriptRuntimeAvailable();
		if (!available) RuntimeError(WString(ScriptingMessages::RuntimeMissing));
		CloseLuaState();
		lua_State* L = Script::NewState();
		if (L == nullptr) throw std::bad_alloc();
		lua_atpanic(L, &Panic);
		// State, generation and owner are set before the bindings run: GetScriptState called from
		// there finds this state instead of opening a second one, and references made there are
		// live.
		runtime.state = L;
		++runtime.generation;
		runtime.owner = std::this_thread::get_id();
		try
		{
			OpenLibraries(L);
			Core::InitLuaBindings(L);
			lua_pushboolean(L, 0);
			lua_setglobal(L, "DEBUG");
		}
		catch (...)
		{
			runtime.state = nullptr;
			Script::CloseState(L);
			throw;
		}
		ConnectEngine();
	}

	void CloseLuaState()
	{
		ScriptRuntime& runtime = Runtime();
		runtime.imported.clear();
		if (runtime.state == nullptr) return;
		lua_State* old = runtime.state;
		// Cleared before closing, because closing runs finalizers. One that releases a reference
		// then finds it dead and does not touch the registry being torn down.
		runtime.state = nullptr;
		Script::CloseState(old);
	}

	lua_State* GetScriptState()
	{
		if (Runtime().state == nullptr) InitLuaState();
		return Runtime().state;
	}

	lua_State* FindScriptState()
	{
		return Runtime().state;
	}

	ScriptReference ReferenceScriptValue(lua_State* L, int index)
	{
		// luaL_ref pops the value it stores, so a copy is pushed first and the caller's stack ends
		// as it began.
		lua_pushvalue(L, index);
		ScriptReference reference;
		reference.ref = luaL_ref(L, LUA_REGISTRYINDEX);
		reference.state = L;
		// Generation 0 never belongs to an open state, since InitLuaState counts up before
		// anything uses the number.
		reference.generation = L == Runtime().state ? Runtime().generation : 0;
		return reference;
	}

	ScriptReference ScriptReferenceOf(lua_State* L, int reference)
	{
		ScriptReference made;
		made.ref = reference;
		made.state = L;
		made.generation = L != nullptr && L == Runtime().state ? Runtime().generation : 0;
		return made;
	}

	bool IsLiveScriptReference(const ScriptReference& reference)
	{
		const ScriptRuntime& runtime = Runtime();
		// The address alone is not enough: a new state may be allocated where the old one was. A
		// reference from generation 1 then still fails against generation 2.
		return reference.state != nullptr && reference.ref != ScriptReference::NOREF && reference.state == runtime.state &&
			reference.generation == runtime.generation;
	}

	void PushScriptReference(lua_State* L, const ScriptReference& reference)
	{
		if (reference.state == L && IsLiveScriptReference(reference))
			lua_rawgeti(L, LUA_REGISTRYINDEX, reference.ref);
		else
			lua_pushnil(L);
	}

	void ReleaseScriptReference(ScriptReference& reference)
	{
		if (IsLiveScriptReference(reference)) luaL_unref(reference.state, LUA_REGISTRYINDEX, reference.ref);
		reference = ScriptReference();
	}

	bool OwnsScriptState()
	{
		const ScriptRuntime& runtime = Runtime();
		return runtime.state != nullptr && runtime.owner == std::this_thread::get_id();
	}

	std::map<std::u16string, bool>& ImportedScripts()
	{
		return Runtime().imported;
	}

	void QueueScriptPrint(const std::string& text)
	{
		if (GetGameEngine() == nullptr) return;
		ScriptRuntime& runtime = Runtime();
		std::lock_guard<std::recursive_mutex> guard(runtime.printlock);
		runtime.queued.push_back(text);
	}

	void FlushScriptPrints()
	{
		if (GetGameEngine() == nullptr) return;
		ScriptRuntime& runtime = Runtime();
		// With a state open, another thread leaves the queue alone. With none open, the lines are
		// taken and SendToScriptDebugger drops them.
		if (runtime.state != nullptr && !OwnsScriptState()) return;
		std::vector<std::string> lines;
		{
			std::lock_guard<std::recursive_mutex> guard(runtime.printlock);
			// The lock is released before any script code runs, so lines queued during delivery
			// wait for the next flush.
			lines.swap(runtime.queued);
		}
		for (const std::string& line : lines) SendToScriptDebugger(line);
	}

	void SendToScriptDebugger(const std::string& text)
	{
		lua_State* L = FindScriptState();
		if (L == nullptr) return;
		if (!OwnsScriptState())
		{
			QueueScriptPrint(text);
			return;
		}
		const int top = lua_gettop(L);
		// Every step protected: a debuggee that misbehaves costs its line, never the caller.
		lua_cpcall(L, &Bridge, const_cast<std::string*>(&text));
		// A failed lua_cpcall leaves its error message on the stack; this discards it.
		lua_settop(L, top);
	}

	bool ScriptPollHook()
	{
		return false;
	}

	void ScriptExceptionHandler(const std::string& description)
	{
		try
		{
			RuntimeError(Utf8ToUtf16(description));
		}
		catch (const RuntimeErrorException&)
		{
		}
	}
}
