#pragma once

#include <memory>
#include <set>

#include "../../Core/Object.h"

namespace Orvex::Render
{
	class RenderTextureCore;

	// The images a written descriptor set refers to, held so that none is destroyed while the set
	// may still be read: the device keeps the global set's and lets the previous one go only after
	// waiting for the device. Render thread only.
	class RenderTextureSet : public Object
	{
	public:
		std::set<std::shared_ptr<RenderTextureCore>> images;

		RenderTextureSet();
	};
}
