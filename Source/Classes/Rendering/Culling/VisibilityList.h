#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "../../Core/Object.h"
#include "../../Core/RenderStats.h"
#include "DrawCommand.h"

namespace Orvex
{
	namespace Render
	{
		class RenderCamera;
	}

	namespace Culling
	{
		class CameraVisibilityList;
		class CullingBuffer;

		// The whole result of one culling cycle: a list per camera and light view, the cycle's
		// counters and the flat arrays the render thread uploads. Never changed once handed over.
		class VisibilityList : public Object
		{
		public:
			std::shared_ptr<std::set<uint16_t>> usedIds;
			RenderStats stats;
			bool cullEnabled = true;
			std::shared_ptr<CullingBuffer> buffer;
			std::map<std::shared_ptr<Render::RenderCamera>, std::shared_ptr<CameraVisibilityList>> cameraLists;
			// Per-draw records and instance ids, in draw order; a multiple of 4 after Finalize.
			std::vector<uint16_t> drawData;
			std::vector<uint32_t> cellTables;
			std::vector<uint32_t> gridData;
			std::vector<DrawCommand> drawCommands;

			VisibilityList();
			~VisibilityList() override;

			virtual void Reset();
			// Builds every camera list into draw batches, in key order.
			virtual void Finalize();
		};
	}
}
