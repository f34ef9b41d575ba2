#include <lua.hpp>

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
			world.ForEachEntityInArea(area, function, Script::ScriptFunction());
		}
	}

	void World::BindClass(lua_State* L)
	{
		// Worlds come from CreateWorld only: the type has no constructor.
		Script::Usertype<World> type(L, "World");
		type.Base<Object>();
		type.Field<&World::renderstats>("renderstats");
		type.Field<&World::animationstats>("animationstats");
		type.Field<&World::physicsstats>("physicsstats");
		type.Method<static_cast<void (World::*)(const Vec3&)>(&World::SetAmbientLight),
			static_cast<void (World::*)(float, float, float)>(&World::SetAmbientLight)>("SetAmbientLight");
		type.Method<&World::GetTime>("GetTime");
		type.Method<&World::Pause>("Pause");
		type.Method<&World::Resume>("Resume");
		type.Method<&World::SetGravity>("SetGravity");
		type.Method<&World::GetGravity>("GetGravity");
		type.Method<&World::SetSize>("SetSize");
		type.Method<&World::GetEntitiesInArea>("GetEntitiesInArea");
		type.Method<&WorldBindingForEach>("ForEachEntityInArea");
		Script::SetFunction<&WorldBindingCreate>(L, "CreateWorld");
	}
}
