/*
 * Gives Lua the scene class and LoadScene. Save and Reload each have a form without flags that
 * passes 0. One helper turns the entity list into a Lua array, and both the entities property and
 * the debug table use it, so a change there shows in both.
 */
#include <lua.hpp>

#include "../../Entities/Entity.h"
#include "../../Entities/Scene.h"
#include "../../Entities/World.h"
#include "../../Core/String.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		// Scripts pass no load flags.
		std::shared_ptr<Scene> SceneBindingLoad(std::shared_ptr<World> world, const WString& path)
		{
			return LoadScene(world, path, 0);
		}

		bool SceneBindingSave(Scene& scene, const WString& path)
		{
			return scene.Save(path, 0);
		}

		bool SceneBindingSaveFlags(Scene& scene, const WString& path, int32_t flags)
		{
			return scene.Save(path, flags);
		}

		bool SceneBindingReload(Scene& scene, const WString& path)
		{
			return scene.Reload(path, 0);
		}

		bool SceneBindingReloadFlags(Scene& scene, const WString& path, int32_t flags)
		{
			return scene.Reload(path, flags);
		}

		// Each entity as its own kind: a light reaches scripts as a light, not as a bare entity.
		void SceneBindingPushEntities(lua_State* L, const std::vector<std::shared_ptr<Entity>>& entities)
		{
			lua_createtable(L, int(entities.size()), 0);
			// Lua arrays start at 1, so entity 0 goes to slot 1 and three entities fill slots 1 to
			// 3. An empty list gives an empty table, not nil.
			for (std::size_t n = 0; n < entities.size(); ++n)
			{
				Script::PushKind(L, entities[n]);
				lua_rawseti(L, -2, int(n + 1));
			}
		}

		Script::Results SceneBindingGetEntities(lua_State* L, const Scene& scene)
		{
			// Every read builds a new table. A script that adds to it changes its own table, and
			// the scene sees the change when the table is assigned back to entities.
			SceneBindingPushEntities(L, scene.entities);
			return {1};
		}

		void SceneBindingSetEntities(Scene& scene, const std::vector<std::shared_ptr<Entity>>& entities)
		{
			scene.entities = entities;
		}

		// "Scene: 0x..." with the scene object's address.
		String SceneBindingText(const Scene& scene)
		{
			return String("Scene: ") + Hex(reinterpret_cast<uintptr_t>(&scene));
		}

		Script::Results SceneBindingDebug(lua_State* L, const Scene& scene)
		{
			scene.debug(L);
			return {1};
		}
	}

	void Scene::debug(lua_State* L) const
	{
		// Supplies the table that the two fields below are added to, so it has to run before them.
		Object::debug(L);
		SceneBindingPushEntities(L, entities);
		lua_setfield(L, -2, "entities");
		Script::Converter<WString>::Push(L, path);
		lua_setfield(L, -2, "path");
	}

	void Scene::BindClass(lua_State* L)
	{
		Script::Usertype<Scene> type(L, "Scene");
		type.Base<Object>();
		type.Constructors<Scene()>();
		// Getter and setter differ in kind: the getter pushes its table by hand to keep each
		// entity's kind, the setter takes a converted vector.
		type.Property<&SceneBindingGetEntities, &SceneBindingSetEntities>("entities");
		type.Method<&SceneBindingSave, &SceneBindingSaveFlags>("Save");
		type.Method<&SceneBindingReload, &SceneBindingReloadFlags>("Reload");
		type.Method<&SceneBindingDebug>("debug");
		type.Meta<&SceneBindingText>("__tostring");
		Script::SetFunction<&SceneBindingLoad>(L, "LoadScene");
	}
}
