/*
 * Gives Lua the pick record as a usertype with three fields and one method, and a global function
 * that returns a default-built record by value.
 */
#include "../../Core/PickInfo.h"
#include "../../Entities/Entity.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex::Script
{
	namespace
	{
		PickInfo PickInfoBindingMake()
		{
			return PickInfo();
		}
	}

	void BindPickInfo(lua_State* L)
	{
		Usertype<PickInfo> type(L, "PickInfo");
		type.Field<&PickInfo::entity>("entity").Field<&PickInfo::position>("position").Field<&PickInfo::normal>("normal");
		type.Method<&PickInfo::GetTexCoords>("GetTexCoords");
		// The global names the maker, not the usertype.
		SetFunction<&PickInfoBindingMake>(L, "PickInfo");
	}
}
