#include "Display.h"

namespace Orvex::Platform
{
	std::unique_ptr<DisplayBackend> CreateX11DisplayBackend(const char* name)
	{
		return nullptr;
	}
}
