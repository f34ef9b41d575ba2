#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/World.h"
#include "Classes/Scripting/ScriptConvert.h"
#include "Classes/Scripting/ScriptState.h"

#include "RawLuaUserdata.h"

// A million entity:SetPosition(x, y, z) calls from a script loop through the entity's script face,
// against a hand-written C function making the same call on the same kind of entity. The entity
// lives in a world, as a game's does (argument 1), or in none (argument 0), where the move itself
// costs less and the binding's share shows more.
namespace
{
	constexpr int ScriptEntityBenchCalls = 1000000;
	const char* const ScriptEntityBenchRawName = "RawEntity";

	int ScriptEntityBenchRawSetPosition(lua_State* L)
	{
		auto* holder = static_cast<std::shared_ptr<Orvex::Entity>*>(luaL_checkudata(L, 1, ScriptEntityBenchRawName));
		const float x = static_cast<float>(luaL_checknumber(L, 2));
		const float y = static_cast<float>(luaL_checknumber(L, 3));
		const float z = static_cast<float>(luaL_checknumber(L, 4));
		(*holder)->SetPosition(x, y, z, false);
		return 0;
	}

	void ScriptEntityBenchLoop(benchmark::State& state, lua_State* L)
	{
		const char* code = "local e, n = ... for i = 1, n do e:SetPosition(i, 2, 3.5) end";
		luaL_loadstring(L, code);
		const int chunk = lua_gettop(L);
		for (auto _ : state)
		{
			lua_pushvalue(L, chunk);
			lua_getglobal(L, "e");
			lua_pushinteger(L, ScriptEntityBenchCalls);
			if (lua_pcall(L, 2, 0, 0) != 0)
			{
				state.SkipWithError(lua_tostring(L, -1));
				break;
			}
		}
		lua_settop(L, chunk - 1);
		state.SetItemsProcessed(state.iterations() * ScriptEntityBenchCalls);
	}

	void BoundSetPosition(benchmark::State& state)
	{
		Orvex::InitLuaState();
		lua_State* L = Orvex::GetScriptState();
		auto world = state.range(0) != 0 ? Orvex::CreateWorld() : nullptr;
		auto entity = Orvex::CreatePivot(world);
		Orvex::Script::PushKind<Orvex::Entity>(L, entity);
		lua_setglobal(L, "e");
		ScriptEntityBenchLoop(state, L);
		benchmark::DoNotOptimize(entity->GetPosition().x);
		Orvex::CloseLuaState();
	}

	void RawSetPosition(benchmark::State& state)
	{
		Orvex::InitLuaState();
		lua_State* L = Orvex::GetScriptState();
		auto world = state.range(0) != 0 ? Orvex::CreateWorld() : nullptr;
		auto entity = Orvex::CreatePivot(world);
		RawLuaUserdata::Push<Orvex::Entity>(L, entity, ScriptEntityBenchRawName, "SetPosition", &ScriptEntityBenchRawSetPosition);
		lua_setglobal(L, "e");
		ScriptEntityBenchLoop(state, L);
		benchmark::DoNotOptimize(entity->GetPosition().x);
		Orvex::CloseLuaState();
	}
}

BENCHMARK(BoundSetPosition)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(RawSetPosition)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
