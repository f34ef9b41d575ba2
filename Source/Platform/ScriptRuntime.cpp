/*
 * Gives a constant answer, with no state or start-up needed.
 */
#include "ScriptRuntime.h"

namespace Orvex::Platform
{
	bool ScriptRuntimeAvailable()
	{
		return true;
	}
}
