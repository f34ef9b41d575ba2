#include <lua.hpp>

#include "../../SceneObjects/Light.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		void LightBindingRangeOne(Light& light, float range)
		{
			light.SetRange(range);
		}

		void LightBindingRangeTwo(Light& light, float nearrange, float farrange)
		{
			light.SetRange(nearrange, farrange);
		}

		void LightBindingShadowMapSize(Light& light, int32_t size)
		{
			light.SetShadowMapSize(size);
		}

		// Nil for anything that is no light.
		std::shared_ptr<Light> LightBindingCast(std::shared_ptr<Object> object)
		{
			return std::dynamic_pointer_cast<Light>(object);
		}
	}

	void Light::BindClass(lua_State* L)
	{
		// Lights come from their kinds' factories only: the type has no constructor.
		Script::Usertype<Light> type(L, "LightClass");
		type.Base<Entity>().Base<Object>();
		type.Method<&LightBindingRangeTwo, &LightBindingRangeOne>("SetRange");
		type.Method<&LightBindingShadowMapSize>("SetShadowMapSize");
		Script::SetFunction<&LightBindingCast>(L, "Light");
	}
}
