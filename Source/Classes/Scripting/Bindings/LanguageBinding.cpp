#include "../../Core/Language.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex::Script
{
	namespace
	{
		std::shared_ptr<Language> LanguageBindingLoad(const WString& path)
		{
			return LoadLanguage(path);
		}
	}

	void BindLanguage(lua_State* L)
	{
		// Scripts only hand languages on: the type has no members of its own.
		Usertype<Language> type(L, "Language");
		type.Base<Object>();
		type.Constructors<Language()>();
		SetFunction<&LanguageBindingLoad>(L, "LoadLanguage");
		SetFunction<&SetLanguage>(L, "SetLanguage");
	}
}
