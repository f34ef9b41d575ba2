/*
 * Registers the global script functions for notifications, file requests, timing, sleeping and
 * memory use; the short forms fill in fixed arguments.
 */
#include "Bindings.h"

#include "../../Files/System.h"
#include "../ScriptBinding.h"

namespace Orvex::Script
{
	namespace
	{
		void NotifyText(const WString& text)
		{
			Notify(text, WString(), false);
		}

		void NotifyTitled(const WString& text, const WString& title)
		{
			Notify(text, title, false);
		}

		WString RequestAnyFile(const WString& title)
		{
			return RequestFile(title, WString(), WString(u"All Files:*"), 0, false);
		}
	}

	void BindSystemFunctions(lua_State* L)
	{
		SetFunction<&Notify, &NotifyTitled, &NotifyText>(L, "Notify");
		SetFunction<&RequestAnyFile>(L, "RequestFile");
		SetFunction<&Chr>(L, "Chr");
		SetFunction<&Millisecs>(L, "Millisecs");
		SetFunction<&Sleep>(L, "Sleep");
		SetFunction<&GetMemoryUsage>(L, "GetMemoryUsage");
		// The same function as Millisecs above, so both names read one clock.
		SetFunction<&Millisecs>(L, "CurrentTime");
	}
}
