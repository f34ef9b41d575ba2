/*
 * Stores a width and height for culling code to read.
 */
#include "CullingBuffer.h"

namespace Orvex::Culling
{
	CullingBuffer::CullingBuffer()
	{
		classname = "CullingBuffer";
	}

	void CullingBuffer::SetSize(int32_t w, int32_t h)
	{
		width = w;
		height = h;
	}
}
