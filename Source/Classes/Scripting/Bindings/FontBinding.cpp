#include "../../Assets/Font.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex::Script
{
	namespace
	{
		std::shared_ptr<Font> LoadFontScript(const WString& path)
		{
			return LoadFont(path, LOAD_DEFAULT);
		}

		std::shared_ptr<Font> LoadFontWithFlags(const WString& path, int32_t flags)
		{
			return LoadFont(path, static_cast<LoadFlags>(flags));
		}
	}

	void BindFont(lua_State* L)
	{
		// Fonts come only from files: the type has no constructor of its own.
		Usertype<Font> type(L, "Font");
		type.Base<Asset>().Base<Object>();
		type.Method<&Font::GetHeight>("GetHeight");
		SetFunction<&LoadFontWithFlags, &LoadFontScript>(L, "LoadFont");
	}
}
