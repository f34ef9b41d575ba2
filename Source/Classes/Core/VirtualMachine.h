#pragma once

#include "Object.h"

namespace Orvex::Core
{
	// Marks the span from the engine's start to its teardown; it holds nothing.
	class VirtualMachine : public Object
	{
	public:
		VirtualMachine()
		{
			classname = "VirtualMachine";
		}
	};
}
