#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Core/PhysicsStats.h"
#include "CollisionRecord.h"

namespace Orvex::Physics
{
	class PhysicsDescription;

	// One step's outcome, handed to the main thread whole. Descriptions come planar bodies first,
	// then planar joints, moved bodies by node identity, then moved joints by kit thread.
	class PhysicsThreadResult : public Object
	{
	public:
		std::vector<std::shared_ptr<PhysicsDescription>> descriptions;
		std::vector<CollisionRecord> collisions;
		PhysicsStats stats;
		// The world's render-frame count when the step was asked for: older results do not move
		// entities placed since.
		int64_t frame = 0;
	};
}
