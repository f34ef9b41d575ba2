#pragma once

#include "../../Core/Object.h"

namespace Orvex::Render
{
	// The render thread's twin of an entity. The culling twin keeps a weak reference to it and
	// lists it when the object is seen.
	class RenderNode : public Object
	{
	public:
		RenderNode();
	};
}
