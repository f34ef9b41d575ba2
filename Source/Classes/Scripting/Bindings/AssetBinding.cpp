#include <lua.hpp>

#include "../../Assets/Asset.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex
{
	namespace
	{
		WString AssetPath(const Asset& asset)
		{
			return asset.path;
		}

		bool SaveAsset(Asset& asset, const WString& path)
		{
			return asset.Save(path, 0);
		}

		bool SaveAssetWithFlags(Asset& asset, const WString& path, int32_t flags)
		{
			return asset.Save(path, flags);
		}

		Script::Results DebugAsset(lua_State* L, const Asset& asset)
		{
			asset.debug(L);
			return {1};
		}
	}

	// Defined here rather than beside the class: the table is built with the interpreter's own calls.
	void Asset::debug(lua_State* L) const
	{
		Object::debug(L);
		Script::Push(L, m_path);
		lua_setfield(L, -2, "path");
	}

	namespace Script
	{
		void BindAsset(lua_State* L)
		{
			// Assets come from their kinds' load and create functions: no constructor.
			Usertype<Asset> type(L, "Asset");
			type.Base<Object>();
			type.Property<&AssetPath>("path");
			type.Method<&SaveAsset, &SaveAssetWithFlags>("Save");
			type.Method<&DebugAsset>("debug");
		}
	}
}
