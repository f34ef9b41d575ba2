/*
 * Sets the class name; the destructor is defined where Mesh is complete.
 */
#include "Lod.h"

#include "Mesh.h"

namespace Orvex
{
	Lod::Lod()
	{
		classname = "Lod";
	}

	Lod::~Lod() = default;
}
