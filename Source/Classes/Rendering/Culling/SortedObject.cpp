/*
 * Constructs a depth-sorted entry, setting nothing but its class name.
 */
#include "SortedObject.h"

#include "SurfaceBatch.h"

namespace Orvex::Culling
{
	SortedObject::SortedObject()
	{
		classname = "SortedObject";
	}
}
