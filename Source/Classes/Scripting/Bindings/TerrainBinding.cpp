/*
 * Exposes terrain to scripts: a class with heightmap loading and height writing, plus a global
 * function that creates one in a world. Small wrappers fix the exact argument lists scripts see.
 */
#include <lua.hpp>

#include "../../Entities/World.h"
#include "../../SceneObjects/Terrain.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		// Scripts pass only a path; the second argument of LoadHeightmap is fixed at 0 here.
		bool TerrainBindingLoadHeightmap(Terrain& terrain, const WString& path)
		{
			return terrain.LoadHeightmap(path, 0);
		}

		void TerrainBindingSetHeight(Terrain& terrain, int32_t x, int32_t y, float height)
		{
			terrain.SetHeight(x, y, height);
		}

		std::shared_ptr<Terrain> TerrainBindingCreate(std::shared_ptr<World> world, int32_t x, int32_t y)
		{
			return CreateTerrain(world, x, y);
		}
	}

	void Terrain::BindClass(lua_State* L)
	{
		// Terrains come from CreateTerrain only: the type has no constructor. The entity's
		// property lookup serves the rest.
		Script::Usertype<Terrain> type(L, "TerrainClass");
		type.Base<Entity>().Base<Object>();
		type.Method<&TerrainBindingLoadHeightmap>("LoadHeightmap");
		type.Method<&TerrainBindingSetHeight>("SetHeight");
		Script::SetFunction<&TerrainBindingCreate>(L, "CreateTerrain");
	}
}
