#pragma once

#include "../Math/Vec4.h"

namespace Orvex
{
	// One mesh vertex. The position comes first: code that reads vertices as raw data relies on it.
	struct Vertex
	{
		Vec3 position;
		Vec3 normal;
		// Two (u, v) pairs; picking reads the first.
		Vec2 texcoords[2];
		float displacement = 1.0f;
	};
}
