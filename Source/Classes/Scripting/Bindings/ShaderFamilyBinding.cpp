/*
 * Gives Lua the shader family class and LoadShaderFamily, which uses LOAD_DEFAULT when the script
 * passes no flags.
 */
#include "../../Assets/ShaderFamily.h"
#include "../../Files/LoadFlags.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		std::shared_ptr<ShaderFamily> LoadShaderFamilyScript(const WString& path)
		{
			return LoadShaderFamily(path, LOAD_DEFAULT);
		}

		std::shared_ptr<ShaderFamily> LoadShaderFamilyWithFlags(const WString& path, int32_t flags)
		{
			return LoadShaderFamily(path, flags);
		}

		Script::Results DebugShaderFamily(lua_State* L, const ShaderFamily& family)
		{
			// Has to leave exactly its table on top, since the wrapper reports one result.
			family.debug(L);
			return {1};
		}
	}

	void ShaderFamily::BindClass(lua_State* L)
	{
		// Families come only from files: the type has no constructor of its own.
		Script::Usertype<ShaderFamily> type(L, "ShaderFamilyClass");
		type.Base<Asset>().Base<Object>();
		type.Method<&DebugShaderFamily>("debug");
		// The two forms differ by the presence of the flags argument.
		Script::SetFunction<&LoadShaderFamilyWithFlags, &LoadShaderFamilyScript>(L, "LoadShaderFamily");
	}
}
