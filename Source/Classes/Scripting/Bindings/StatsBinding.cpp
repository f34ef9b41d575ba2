/*
 * Gives Lua the render, physics and animation counters. Each class binds some counters as fields
 * and has a debug method that lists its counters in a table. The debug members gather keys and
 * values in a local array and pass it to one template that builds the table. The field list and
 * the debug list are written separately, so a new counter has to be added to each where it should
 * appear.
 */
#include "../../Core/AnimationStats.h"
#include "../../Core/PhysicsStats.h"
#include "../../Core/RenderStats.h"
#include "../ScriptBinding.h"
#include "VectorBinding.h"

namespace Orvex
{
	namespace
	{
		// One row of a debug table. The key is a bare pointer, here to string literals, which
		// outlive the array.
		struct Entry
		{
			const char* key;
			int32_t value;
		};

		// N comes from the array itself, so the table's size follows the list: 9 entries for
		// rendering, 8 for physics and 4 for animation.
		template <std::size_t N>
		void PushCounters(lua_State* L, const Entry (&entries)[N])
		{
			lua_createtable(L, 0, static_cast<int>(N));
			for (const Entry& entry : entries)
			{
				lua_pushinteger(L, entry.value);
				// Lua makes its own string of the key and pops the value, leaving the table on
				// top.
				lua_setfield(L, -2, entry.key);
			}
		}
	}

	void RenderStats::debug(lua_State* L) const
	{
		// The braces refuse a narrowing conversion, so a counter changed to a floating-point or
		// 64-bit type would stop compiling here.
		const Entry entries[] = {{"vertices", vertices}, {"polygons", polygons}, {"rendertime", rendertime},
			{"cullingtime", cullingtime}, {"meshbatches", meshbatches}, {"pipelines", pipelines}, {"instances", instances},
			{"shadows", shadows}, {"shadowpolygons", shadowpolygons}};
		PushCounters(L, entries);
	}

	void PhysicsStats::debug(lua_State* L) const
	{
		const Entry entries[] = {{"collisions", collisions}, {"activebodies", activebodies}, {"substeps", substeps},
			{"iterations", iterations}, {"physicstime", physicstime}, {"activejoints", activejoints},
			{"particletime", particletime}, {"threads", threads}};
		PushCounters(L, entries);
	}

	void AnimationStats::debug(lua_State* L) const
	{
		const Entry entries[] = {{"time", time}, {"threads", threads}, {"bones", bones}, {"skeletons", skeletons}};
		PushCounters(L, entries);
	}

	void RenderStats::BindClass(lua_State* L)
	{
		Script::Usertype<RenderStats> type(L, "RenderStatsClass");
		// Vertices and pipelines appear in the debug table and not as fields; framerate is a field
		// and not in that table.
		type.Field<&RenderStats::cullingtime>("cullingtime").Field<&RenderStats::rendertime>("rendertime");
		type.Field<&RenderStats::framerate>("framerate").Field<&RenderStats::polygons>("polygons");
		type.Field<&RenderStats::shadowpolygons>("shadowpolygons").Field<&RenderStats::shadows>("shadows");
		type.Field<&RenderStats::meshbatches>("meshbatches").Field<&RenderStats::instances>("instances");
		type.Method<&Script::Vectors::Debug<RenderStats>>("debug");
		type.Constructors<RenderStats()>();
	}

	void PhysicsStats::BindClass(lua_State* L)
	{
		Script::Usertype<PhysicsStats> type(L, "PhysicsStatsClass");
		type.Field<&PhysicsStats::physicstime>("physicstime").Field<&PhysicsStats::particletime>("particletime");
		// The particles count is bound as a field but is not among the debug entries.
		type.Field<&PhysicsStats::particles>("particles").Field<&PhysicsStats::activebodies>("activebodies");
		type.Field<&PhysicsStats::collisions>("collisions").Field<&PhysicsStats::activejoints>("activejoints");
		type.Field<&PhysicsStats::threads>("threads").Field<&PhysicsStats::substeps>("substeps");
		type.Field<&PhysicsStats::iterations>("iterations");
		type.Method<&Script::Vectors::Debug<PhysicsStats>>("debug");
		type.Constructors<PhysicsStats()>();
	}

	void AnimationStats::BindClass(lua_State* L)
	{
		Script::Usertype<AnimationStats> type(L, "AnimationStatsClass");
		// Bones and skeletons can be seen through debug alone.
		type.Field<&AnimationStats::time>("time").Field<&AnimationStats::threads>("threads");
		type.Method<&Script::Vectors::Debug<AnimationStats>>("debug");
		type.Constructors<AnimationStats()>();
	}
}
