/*
 * Gives Lua the plugin class and LoadPlugin, which passes 0 when the flags are left out. No
 * constructor is registered for the class.
 */
#include "../../Loaders/Plugin.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		std::shared_ptr<Plugin> PluginLoadWithFlags(const WString& path, int32_t flags)
		{
			return LoadPlugin(path, flags);
		}

		std::shared_ptr<Plugin> PluginLoadDefault(const WString& path)
		{
			return LoadPlugin(path, 0);
		}
	}

	void Plugin::BindClass(lua_State* L)
	{
		Script::Usertype<Plugin> type(L, "PluginClass");
		type.Base<Object>();
		Script::SetFunction<&PluginLoadDefault, &PluginLoadWithFlags>(L, "LoadPlugin");
	}
}
