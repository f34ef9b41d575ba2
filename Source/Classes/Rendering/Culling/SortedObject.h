#pragma once

#include <cstdint>
#include <memory>

#include "../../Core/Object.h"

namespace Orvex::Culling
{
	class SurfaceBatch;

	// One surface that must be drawn in depth order.
	class SortedObject : public Object
	{
	public:
		std::shared_ptr<Object> first;
		std::shared_ptr<Object> second;
		float sortKey = 0.0f; // lists sort ascending by it
		std::shared_ptr<SurfaceBatch> batch;
		int32_t order = 0; // position after sorting

		SortedObject();
	};
}
