#include <lua.hpp>

#include "../../Entities/Pivot.h"
#include "../../Entities/World.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		std::shared_ptr<Pivot> PivotBindingCreate(std::shared_ptr<World> world)
		{
			return CreatePivot(world);
		}
	}

	void Pivot::BindClass(lua_State* L)
	{
		// Pivots come from CreatePivot only: the type has no constructor.
		Script::Usertype<Pivot> type(L, "Pivot");
		type.Base<Entity>().Base<Object>();
		// "Copy" and "Instantiate" come from the entity's face, with all their forms.
		Script::SetFunction<&PivotBindingCreate>(L, "CreatePivot");
	}
}
