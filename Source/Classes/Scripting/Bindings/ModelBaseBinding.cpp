#include <lua.hpp>

#include "../../Entities/World.h"
#include "../../Files/LoadFlags.h"
#include "../../Models/LoadModel.h"
#include "../../Models/Model.h"
#include "../../Models/ModelBase.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex
{
	namespace
	{
		std::shared_ptr<Model> ModelBaseBindingLoad(std::shared_ptr<World> world, const WString& path)
		{
			return LoadModel(world, path, LOAD_DEFAULT);
		}

		std::shared_ptr<Model> ModelBaseBindingLoadWithFlags(std::shared_ptr<World> world, const WString& path, int32_t flags)
		{
			return LoadModel(world, path, flags);
		}

		// The object as a model base when it is one, else nil.
		std::shared_ptr<ModelBase> ModelBaseBindingCast(std::shared_ptr<Object> object)
		{
			return object ? object->CastTo<ModelBase>() : nullptr;
		}
	}

	void ModelBase::BindClass(lua_State* L)
	{
		Script::Usertype<ModelBase> type(L, "ModelBase");
		type.Base<Asset>().Base<Object>();
		type.Constructors<ModelBase()>();
		type.Field<&ModelBase::model>("model");
		Script::SetFunction<&ModelBaseBindingCast>(L, "ModelBase");
	}

	namespace Script
	{
		void BindLoadModel(lua_State* L)
		{
			SetFunction<&ModelBaseBindingLoadWithFlags, &ModelBaseBindingLoad>(L, "LoadModel");
		}
	}
}
