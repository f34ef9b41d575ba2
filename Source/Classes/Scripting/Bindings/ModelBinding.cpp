#include <lua.hpp>

#include "../../Entities/World.h"
#include "../../Models/Lod.h"
#include "../../Models/Model.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		std::shared_ptr<Model> ModelBindingCreateIn(std::shared_ptr<World> world)
		{
			return CreateModel(world);
		}

		std::shared_ptr<Model> ModelBindingCreate()
		{
			return CreateModel(nullptr);
		}

		// Nil for anything that is no model.
		std::shared_ptr<Model> ModelBindingCast(std::shared_ptr<Object> object)
		{
			return std::dynamic_pointer_cast<Model>(object);
		}

		std::shared_ptr<Entity> ModelBindingCopy(Model& model)
		{
			return model.Copy();
		}

		std::shared_ptr<Entity> ModelBindingInstantiate(Model& model)
		{
			return model.Instantiate();
		}

		void ModelBindingCollapse(Model& model)
		{
			model.Collapse();
		}

		void ModelBindingClear(Model& model)
		{
			model.Clear();
		}

		// The object's table plus the levels and the skeleton.
		Script::Results ModelBindingDebug(lua_State* L, const Model& model)
		{
			model.debug(L);
			Script::Converter<std::vector<std::shared_ptr<Lod>>>::Push(L, model.lods);
			lua_setfield(L, -2, "lods");
			// No skeleton can be set from a script yet: always nil.
			lua_pushnil(L);
			lua_setfield(L, -2, "skeleton");
			return {1};
		}

		void ModelBindingConstant(lua_State* L, const char* name, int32_t value)
		{
			lua_pushinteger(L, value);
			lua_setglobal(L, name);
		}
	}

	void Model::BindClass(lua_State* L)
	{
		// Models come from CreateModel only: the type has no constructor.
		Script::Usertype<Model> type(L, "ModelClass");
		type.Base<Object>();
		type.Method<&ModelBindingCollapse>("Collapse");
		type.Method<&ModelBindingClear>("Clear");
		type.Method<&ModelBindingCopy>("Copy");
		type.Method<&ModelBindingInstantiate>("Instantiate");
		type.Method<&ModelBindingDebug>("debug");
		type.Field<&Model::lods>("lods");
		Script::SetFunction<&ModelBindingCreateIn, &ModelBindingCreate>(L, "CreateModel");
		Script::SetFunction<&ModelBindingCast>(L, "Model");
		ModelBindingConstant(L, "ANIMATION_LOOP", 0);
		ModelBindingConstant(L, "ANIMATION_ONCE", 1);
		ModelBindingConstant(L, "ANIMATION_STOP", 2);
	}
}
