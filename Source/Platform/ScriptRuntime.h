#pragma once

namespace Orvex::Platform
{
	// Whether the script interpreter is there to be started. It is linked into the engine here,
	// so the answer is always true; the engine asks anyway so the missing case stays testable.
	bool ScriptRuntimeAvailable();
}
