#pragma once

#include <cstdint>

#include "../../Core/Object.h"

namespace Orvex::Culling
{
	// The pixel size of a render target as the culling thread sees it. The culling world
	// overwrites it with a camera's viewport for that camera's cull and restores it afterwards.
	class CullingBuffer : public Object
	{
	public:
		int32_t width = 0;
		int32_t height = 0;

		CullingBuffer();

		// Stored as given, 0 included: cameras then cull with that size.
		virtual void SetSize(int32_t width, int32_t height);
	};
}
