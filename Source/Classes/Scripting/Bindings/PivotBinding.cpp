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

		std::shared_ptr<Entity> PivotBindingCopy(Pivot& pivot)
		{
			return pivot.Copy();
		}

		std::shared_ptr<Entity> PivotBindingInstantiate(Pivot& pivot)
		{
			return pivot.Instantiate();
		}
	}

	void Pivot::BindClass(lua_State* L)
	{
		// Pivots come from CreatePivot only: the type has no constructor.
		Script::Usertype<Pivot> type(L, "Pivot");
		type.Base<Entity>().Base<Object>();
		type.Method<&PivotBindingCopy>("Copy");
		type.Method<&PivotBindingInstantiate>("Instantiate");
		Script::SetFunction<&PivotBindingCreate>(L, "CreatePivot");
	}
}
