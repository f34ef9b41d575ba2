#include <lua.hpp>

#include "../../Entities/Entity.h"
#include "../../Entities/Scene.h"
#include "../../Entities/World.h"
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

		Script::Results SceneBindingDebug(lua_State* L, const Scene& scene)
		{
			scene.debug(L);
			return {1};
		}
	}

	void Scene::debug(lua_State* L) const
	{
		Object::debug(L);
		Script::Converter<std::vector<std::shared_ptr<Entity>>>::Push(L, entities);
		lua_setfield(L, -2, "entities");
		Script::Converter<WString>::Push(L, path);
		lua_setfield(L, -2, "path");
	}

	void Scene::BindClass(lua_State* L)
	{
		Script::Usertype<Scene> type(L, "Scene");
		type.Base<Object>();
		type.Constructors<Scene()>();
		type.Field<&Scene::entities>("entities");
		type.Method<&SceneBindingSave, &SceneBindingSaveFlags>("Save");
		type.Method<&SceneBindingReload, &SceneBindingReloadFlags>("Reload");
		type.Method<&SceneBindingDebug>("debug");
		Script::SetFunction<&SceneBindingLoad>(L, "LoadScene");
	}
}
