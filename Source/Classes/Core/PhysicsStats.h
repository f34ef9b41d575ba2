#pragma once

#include <cstdint>

struct lua_State;

namespace Orvex
{
	// Figures of the last physics step, filled on the physics thread.
	struct PhysicsStats
	{
		int32_t physicstime = 0; // milliseconds
		int32_t substeps = 0;
		int32_t iterations = 0;
		int32_t collisions = 0;
		int32_t activebodies = 0;
		int32_t activejoints = 0;
		int32_t particletime = 0;
		int32_t particles = 0; // scripts may set it; nothing else fills it
		int32_t threads = 0;

		void Clear();

		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
