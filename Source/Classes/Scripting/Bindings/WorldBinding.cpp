/*
 * Registers the World type with Lua, along with the global CreateWorld function. World methods
 * that take several arguments are wrapped in families of functions, one for each argument count,
 * since C++ default arguments are not part of a function pointer. Each wrapper fills in what the
 * script left out and forwards to the one full World call. World::debug builds a table of the
 * world's state on the Lua stack, and WorldBindingDebug returns it to the script.
 */
#include <lua.hpp>

#include "../../Assets/Framebuffer.h"
#include "../../Assets/Texture.h"
#include "../../Entities/Entity.h"
#include "../../Entities/World.h"
#include "../ScriptBinding.h"
#include "../ScriptFunction.h"

namespace Orvex
{
	namespace
	{
		std::shared_ptr<World> WorldBindingCreate()
		{
			return CreateWorld();
		}

		void WorldBindingForEach(World& world, const Aabb& area, const Script::ScriptFunction& function)
		{
			// The third argument is a default-constructed ScriptFunction, so a script passes just
			// the area and its own function.
			world.ForEachEntityInArea(area, function, Script::ScriptFunction());
		}

		Script::Results WorldBindingDebug(lua_State* L, const World& world)
		{
			world.debug(L);
			return {1};
		}

		void WorldBindingRender(World& world, const std::shared_ptr<Framebuffer>& framebuffer, bool vsync, int32_t limit)
		{
			world.Render(framebuffer, vsync, limit);
		}

		void WorldBindingRenderSynced(World& world, const std::shared_ptr<Framebuffer>& framebuffer, bool vsync)
		{
			world.Render(framebuffer, vsync, 0);
		}

		// With only a framebuffer given, vsync is on and the limit is 0. The two-argument form
		// keeps the same limit but lets the script choose vsync.
		void WorldBindingRenderDefault(World& world, const std::shared_ptr<Framebuffer>& framebuffer)
		{
			world.Render(framebuffer, true, 0);
		}

		// Omitted arguments: 60 updates a second, no extra threads, one iteration, one substep.
		void WorldBindingUpdate0(World& world)
		{
			world.Update(60, 0, 1, 1);
		}

		void WorldBindingUpdate1(World& world, int32_t frequency)
		{
			world.Update(frequency, 0, 1, 1);
		}

		// Arguments are filled from the left: Update(30, 2) in a script becomes Update(30, 2, 1,
		// 1) here. To set a later one, the script must pass all those before it.
		void WorldBindingUpdate2(World& world, int32_t frequency, int32_t threads)
		{
			world.Update(frequency, threads, 1, 1);
		}

		void WorldBindingUpdate3(World& world, int32_t frequency, int32_t threads, int32_t iterations)
		{
			world.Update(frequency, threads, iterations, 1);
		}

		void WorldBindingUpdate4(World& world, int32_t frequency, int32_t threads, int32_t iterations, int32_t substeps)
		{
			world.Update(frequency, threads, iterations, substeps);
		}
	}

	void World::debug(lua_State* L) const
	{
		Object::debug(L);
		// Builds a nested table on top of the object's table. The loop fills it, and the
		// lua_setfield after the loop pops it into the outer table as "skybox".
		lua_createtable(L, 2, 0);
		for (int32_t slot = 0; slot < 2; ++slot)
		{
			Script::PushShared(L, environmentMaps[std::size_t(slot)]);
			// Lua arrays start at 1, so slot 0 is stored at index 1 and slot 1 at index 2.
			lua_rawseti(L, -2, slot + 1);
		}
		lua_setfield(L, -2, "skybox");
		Script::PushValue(L, gravity);
		lua_setfield(L, -2, "gravity");
		Script::PushValue(L, renderstats);
		lua_setfield(L, -2, "renderstats");
		Script::PushValue(L, physicsstats);
		lua_setfield(L, -2, "physicsstats");
		Script::PushValue(L, animationstats);
		lua_setfield(L, -2, "animationstats");
	}

	void World::BindClass(lua_State* L)
	{
		// Worlds come from CreateWorld only: the type has no constructor.
		Script::Usertype<World> type(L, "World");
		type.Base<Object>();
		type.Field<&World::renderstats>("renderstats");
		type.Field<&World::animationstats>("animationstats");
		type.Field<&World::physicsstats>("physicsstats");
		// SetAmbientLight is overloaded, so its bare address would be ambiguous as a template
		// argument. Each cast names the exact signature, and both end up under one script name.
		type.Method<static_cast<void (World::*)(const Vec3&)>(&World::SetAmbientLight),
			static_cast<void (World::*)(float, float, float)>(&World::SetAmbientLight)>("SetAmbientLight");
		type.Method<static_cast<Vec3 (World::*)() const>(&World::GetAmbientLight)>("GetAmbientLight");
		type.Method<&World::SetEnvironmentMap>("SetEnvironmentMap");
		type.Method<&World::GetEnvironmentMap>("GetEnvironmentMap");
		type.Method<&World::SetRenderParameter>("SetRenderParameter");
		type.Method<&World::SetShadowQuality>("SetShadowQuality");
		type.Method<&World::GetShadowQuality>("GetShadowQuality");
		type.Method<&World::RecordStats>("RecordStats");
		type.Method<&WorldBindingRenderDefault, &WorldBindingRenderSynced, &WorldBindingRender>("Render");
		type.Method<&WorldBindingDebug>("debug");
		type.Method<&World::GetTime>("GetTime");
		type.Method<&World::Pause>("Pause");
		type.Method<&World::Resume>("Resume");
		// Covers zero to four arguments. A changed default must be changed in each shorter wrapper
		// that supplies it.
		type.Method<&WorldBindingUpdate0, &WorldBindingUpdate1, &WorldBindingUpdate2, &WorldBindingUpdate3, &WorldBindingUpdate4>("Update");
		type.Method<&World::SetGravity>("SetGravity");
		type.Method<&World::GetGravity>("GetGravity");
		type.Method<&World::SetSize>("SetSize");
		type.Method<&World::GetEntitiesInArea>("GetEntitiesInArea");
		type.Method<&WorldBindingForEach>("ForEachEntityInArea");
		Script::SetFunction<&WorldBindingCreate>(L, "CreateWorld");
	}
}
