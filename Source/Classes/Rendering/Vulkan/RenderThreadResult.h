#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "../../Core/Object.h"
#include "../../Core/RenderStats.h"
#include "../../Math/Vec3.h"
#include "../../Window/Event.h"

namespace Orvex
{
	class Buffer;
	class Entity;
	class World;
}

namespace Orvex::Render
{
	// What one render cycle hands the main thread (RenderingThreadManager::DeliverResults takes
	// them there): objects and buffers whose last reference must drop on the main thread, events
	// to emit, the world's statistics and the skeletons the culling thread saw. Device failures
	// come back the same way, with an event alone.
	class RenderThreadResult : public Object
	{
	public:
		std::weak_ptr<World> world;
		// Empty when no new visibility list arrived.
		std::shared_ptr<std::set<uint16_t>> visibleSkeletons;
		std::vector<std::weak_ptr<Entity>> entities;
		std::vector<Vec3> positions;
		// Zero unless the world records statistics.
		RenderStats stats;
		// The cycle had a visibility list for its target.
		bool rendered = false;
		std::vector<std::shared_ptr<Buffer>> returnedBuffers;
		std::vector<std::shared_ptr<Object>> releasedObjects;
		std::vector<Event> events;

		RenderThreadResult();
		~RenderThreadResult() override;
	};
}
