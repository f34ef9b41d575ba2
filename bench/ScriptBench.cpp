/*
 * Measures what a method binding adds to a call from Lua. Each benchmark stores an object in the
 * Lua global "object", then RunLoop compiles one script and runs it per iteration, making 1,000
 * calls each time. The global has to be set before RunLoop, which fetches it for every run; only
 * the way the object was bound differs between the two.
 */
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "Classes/Scripting/ScriptBinding.h"
#include "Classes/Scripting/ScriptState.h"

#include "RawLuaUserdata.h"

// A bound method taking three numbers, called from a script loop, against the same method bound by
// hand with the raw interpreter interface.
namespace
{
	class Accumulator : public Orvex::Object
	{
	public:
		double total = 0.0;

		void Add(double x, double y, double z)
		{
			total += x + y + z;
		}
	};

	const char* const RawName = "RawAccumulator";

	int RawAdd(lua_State* L)
	{
		// The userdata holds a shared_ptr. A value of another type raises a Lua error here, and
		// the colon call puts the object at 1, so the numbers start at 2.
		auto* holder = static_cast<std::shared_ptr<Accumulator>*>(luaL_checkudata(L, 1, RawName));
		const double x = luaL_checknumber(L, 2);
		const double y = luaL_checknumber(L, 3);
		const double z = luaL_checknumber(L, 4);
		(*holder)->Add(x, y, z);
		return 0;
	}

	void RunLoop(benchmark::State& state, lua_State* L)
	{
		const char* code = "local o = ... for i = 1, 1000 do o:Add(i, 2, 3.5) end";
		luaL_loadstring(L, code);
		const int chunk = lua_gettop(L);
		for (auto _ : state)
		{
			// lua_pcall pops the function it calls, so a copy is pushed and the compiled chunk
			// stays for the next iteration.
			lua_pushvalue(L, chunk);
			lua_getglobal(L, "object");
			if (lua_pcall(L, 1, 0, 0) != 0)
			{
				state.SkipWithError(lua_tostring(L, -1));
				break;
			}
		}
		lua_settop(L, chunk - 1);
		state.SetItemsProcessed(state.iterations() * 1000);
	}

	void BoundMethod(benchmark::State& state)
	{
		Orvex::InitLuaState();
		lua_State* L = Orvex::GetScriptState();
		Orvex::Script::Usertype<Accumulator> type(L, "Accumulator");
		type.Base<Orvex::Object>();
		type.Method<&Accumulator::Add>("Add");
		auto object = std::make_shared<Accumulator>();
		Orvex::Script::PushShared(L, object);
		lua_setglobal(L, "object");
		RunLoop(state, L);
		benchmark::DoNotOptimize(object->total);
	}

	void RawMethod(benchmark::State& state)
	{
		Orvex::InitLuaState();
		lua_State* L = Orvex::GetScriptState();
		auto object = std::make_shared<Accumulator>();
		RawLuaUserdata::Push(L, object, RawName, "Add", &RawAdd);
		lua_setglobal(L, "object");
		RunLoop(state, L);
		benchmark::DoNotOptimize(object->total);
	}
}

BENCHMARK(BoundMethod);
BENCHMARK(RawMethod);
