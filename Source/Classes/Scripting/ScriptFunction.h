#pragma once

#include <string>

#include "ScriptConvert.h"

namespace Orvex::Script
{
	// Calls the function below nargs arguments on the stack in protected mode, with a handler that adds
	// a traceback to the message. On success the results replace function and arguments; on failure
	// nothing is left and the message goes to error (when given).
	bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string* error = nullptr);

	// A script value (usually a function) held through a registry reference of its state.
	class ScriptFunction
	{
	public:
		ScriptFunction() = default;
		ScriptFunction(lua_State* L, int index);
		ScriptFunction(const ScriptFunction& other);
		ScriptFunction(ScriptFunction&& other) noexcept;
		ScriptFunction& operator=(const ScriptFunction& other);
		ScriptFunction& operator=(ScriptFunction&& other) noexcept;
		~ScriptFunction();

		bool Valid() const;
		lua_State* State() const;
		int Reference() const;
		void Push() const; // nil when empty
		void Reset();

		// Calls the function with the arguments in protected mode, discarding its results.
		template <typename... A>
		bool Call(A&&... args) const
		{
			if (!Valid()) return false;
			Push();
			(Script::Push(state, std::forward<A>(args)), ...);
			return ProtectedCall(state, static_cast<int>(sizeof...(A)), 0, nullptr);
		}

	private:
		lua_State* state = nullptr;
		int reference = ScriptReference::NOREF;
		uint64_t generation = 0;
	};

	template <>
	struct Converter<ScriptFunction>
	{
		static bool Is(lua_State* L, int index);
		static ScriptFunction Get(lua_State* L, int index);
		static void Push(lua_State* L, const ScriptFunction& value);
	};
}
