#include "RenderThreadResult.h"

namespace Orvex::Render
{
	RenderThreadResult::RenderThreadResult()
	{
		classname = "RenderThreadResult";
	}
}
