/*
 * Gives a CullingBuffer its own class name and adds nothing else.
 */
#include "CullingContext.h"

namespace Orvex::Culling
{
	CullingContext::CullingContext()
	{
		classname = "CullingContext";
	}
}
