#pragma once

#include <cstdint>

struct lua_State;

namespace Orvex
{
	// Figures of the last animation update, summed over the animation threads.
	struct AnimationStats
	{
		float smoothedtime = 0.0f; // kept across Clear
		int32_t time = 0; // milliseconds
		int32_t threads = 0;
		int32_t skeletons = 0;
		int32_t bones = 0;

		void Clear();
		// Adds the other record's time only.
		void Accumulate(const AnimationStats& other);

		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
