/*
 * Sets the class name; destruction drops whatever references the result still holds.
 */
#include "RenderThreadResult.h"

#include "../../Files/Buffer.h"

namespace Orvex::Render
{
	RenderThreadResult::RenderThreadResult()
	{
		classname = "RenderThreadResult";
	}

	RenderThreadResult::~RenderThreadResult() = default;
}
