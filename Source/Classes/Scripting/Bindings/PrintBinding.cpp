#include "Bindings.h"

#include "../../Files/Print.h"
#include "../../Math/Vec4.h"
#include "../ScriptBinding.h"

namespace Orvex::Script
{
	namespace
	{
		// The wide form, so a script's line also reaches the print event.
		void PrintText(const WString& text)
		{
			Print(text, true);
		}

		// A vector prints its components as one line.
		template <typename V>
		void PrintVector(const V& v)
		{
			Print(v.ToString(), true);
		}

		void DebugLog(const WString&)
		{
		}
	}

	void BindPrintFunctions(lua_State* L)
	{
		SetFunction<static_cast<void (*)(double)>(&Print), &PrintVector<Vec2>, &PrintVector<Vec3>, &PrintVector<Vec4>, &PrintText>(L, "Print");
		SetFunction<&RuntimeError>(L, "RuntimeError");
		SetFunction<&DebugLog>(L, "DebugLog");
		SetFunction<static_cast<void (*)(const WString&)>(&Warn)>(L, "Warn");
		SetFunction<static_cast<void (*)(bool)>(&Assert), static_cast<void (*)(std::shared_ptr<Object>)>(&Assert),
			static_cast<void (*)(std::shared_ptr<Object>, const WString&)>(&Assert), static_cast<void (*)(bool, const WString&)>(&Assert)>(L, "Assert");
	}
}
