// The engine's calls into scripts (a flowgraph link invoking a target's method, an entity calling its
// own script function by name) against the same call made straight through lua_pcall on the C API.
// All three call one Lua method that adds to a field of its table; the raw form finds the function
// the same way (the target's field by name) and passes the same self.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/World.h"
#include "Classes/Files/Print.h"
#include "Classes/Scripting/Connection.h"
#include "Classes/Scripting/ScriptStack.h"
#include "Classes/Scripting/ScriptState.h"

using namespace Orvex;

namespace
{
	struct ScriptCallBenchSetup
	{
		lua_State* L;
		std::shared_ptr<World> world;
		std::shared_ptr<Pivot> target;
		std::shared_ptr<Pivot> source;

		ScriptCallBenchSetup()
		{
			SetPrintEnabled(false);
			InitLuaState();
			L = GetScriptState();
			world = CreateWorld();
			target = CreatePivot(world);
			source = CreatePivot(world);
			PushLuaEntity(target);
			lua_setglobal(L, "target");
			const char* code = "count = 0 function target:Open() count = count + 1 end plain = {} function plain:Open() count = count + 1 end";
			luaL_loadstring(L, code);
			lua_pcall(L, 0, 0, 0);
		}
	};

	ScriptCallBenchSetup& ScriptCallBenchState()
	{
		static ScriptCallBenchSetup setup;
		return setup;
	}

	void ConnectionInvoke(benchmark::State& state)
	{
		auto& setup = ScriptCallBenchState();
		Connection link(setup.target);
		link.source = setup.source;
		link.method = "Open";
		for (auto _ : state) benchmark::DoNotOptimize(link.Invoke());
	}
	BENCHMARK(ConnectionInvoke);

	void EntityCallFunction(benchmark::State& state)
	{
		auto& setup = ScriptCallBenchState();
		for (auto _ : state) benchmark::DoNotOptimize(setup.target->CallFunction("Open"));
	}
	BENCHMARK(EntityCallFunction);

	// Looks up the script global's method "Open" and calls it with lua_getfield and lua_pcall.
	void RawPcallOn(benchmark::State& state, const char* global)
	{
		auto& setup = ScriptCallBenchState();
		lua_State* L = setup.L;
		lua_getglobal(L, global);
		const int self = lua_gettop(L);
		for (auto _ : state)
		{
			lua_getfield(L, self, "Open");
			lua_pushvalue(L, self);
			benchmark::DoNotOptimize(lua_pcall(L, 1, 0, 0));
		}
		lua_settop(L, self - 1);
	}

	// The same method of the same entity value, called through the raw Lua API.
	void RawPcallOnEntity(benchmark::State& state)
	{
		RawPcallOn(state, "target");
	}
	BENCHMARK(RawPcallOnEntity);

	// The floor: a method of a plain Lua table, no engine object involved.
	void RawPcallOnTable(benchmark::State& state)
	{
		RawPcallOn(state, "plain");
	}
	BENCHMARK(RawPcallOnTable);
}
