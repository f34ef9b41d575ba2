#pragma once

#include "../Math/Quat.h"
#include "../Math/Vec3.h"

struct lua_State;

namespace Orvex
{
	// One bone's local pose at one key of a sequence.
	struct KeyFrame
	{
		Vec3 position;
		float scale = 1.0f;
		Quat rotation;

		// A table of "position", "rotation" (the quaternion) and "scale".
		void debug(lua_State* L) const;
		// "KeyFrame".
		static void BindClass(lua_State* L);
	};
}
