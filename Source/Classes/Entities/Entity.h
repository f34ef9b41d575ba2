#pragma once

#include "../Core/String.h"
#include "../Math/Mat4.h"

namespace Orvex
{
	// The scene object: so far its global transform and its UUID, what picking and the JSON
	// conversions need of it. Hierarchy, worlds and the rest are not built yet.
	class Entity : public Object
	{
		Mat4 matrix;
		String uuid;

	public:
		// The global transform.
		const Mat4& GetMatrix() const;
		void SetMatrix(const Mat4& matrix);
		// Given a new UUID on first use, which it keeps.
		String GetUuid();
	};
}
