#pragma once

#include <memory>

#include "Entity.h"

struct lua_State;

namespace Orvex
{
	// The plain entity: a transform, a place in the hierarchy, physics settings and scripts, and no
	// geometry. A grouping node, an attachment point, an invisible physics or script object.
	class Pivot : public Entity
	{
	public:
		using Entity::Copy;
		using Entity::Instantiate;

		// Use CreatePivot.
		Pivot();
		~Pivot() override;

		std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;

		// "Pivot" and "CreatePivot".
		static void BindClass(lua_State* L);
	};

	// A pivot in world (none when null), queued for its octree placement, its render node given
	// to the world's render side.
	std::shared_ptr<Pivot> CreatePivot(const std::shared_ptr<World>& world);
}
