#pragma once

#include "../Core/WString.h"

namespace Orvex
{
	// Prints the message, then throws std::runtime_error carrying it.
	[[noreturn]] void RuntimeError(const WString& message);
}
