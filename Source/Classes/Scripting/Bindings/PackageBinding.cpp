/*
 * Puts the package class, its loader and a pair of Base64 functions into a Lua state. LoadPackage
 * takes a path alone or a path with flags.
 */
#include "Bindings.h"

#include "../../Files/Base64.h"
#include "../../Files/Package.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		std::shared_ptr<Package> LoadWithFlags(const WString& path, int32_t flags)
		{
			return LoadPackage(path, static_cast<LoadFlags>(flags));
		}

		std::shared_ptr<Package> LoadDefault(const WString& path)
		{
			return LoadPackage(path, LOAD_DEFAULT);
		}

		std::string ScriptBase64Encode(const std::string& bytes)
		{
			// The encoder takes a 32-bit length, so a longer string gives an empty result instead
			// of a wrapped size: 4294967297 bytes would be cast to 1.
			if (bytes.size() > UINT32_MAX) return std::string();
			return Base64Encode(bytes.data(), uint32_t(bytes.size()));
		}

		std::string ScriptBase64Decode(const std::string& text)
		{
			return Base64Decode(text);
		}
	}

	void Package::BindClass(lua_State* L)
	{
		Script::Usertype<Package> type(L, "PackageClass");
		type.Base<Object>();
		type.Constructors<Package()>();
		Script::SetFunction<&LoadDefault, &LoadWithFlags>(L, "LoadPackage");
	}

	namespace Script
	{
		void BindBase64(lua_State* L)
		{
			SetFunction<&ScriptBase64Encode>(L, "Base64Encode");
			SetFunction<&ScriptBase64Decode>(L, "Base64Decode");
		}
	}
}
