#pragma once

#include "CullingBuffer.h"

namespace Orvex::Culling
{
	// The pixel size of a window's render context; sized exactly as a buffer is.
	class CullingContext : public CullingBuffer
	{
	public:
		CullingContext();
	};
}
