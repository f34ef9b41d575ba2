#pragma once

#include "../Core/Object.h"

namespace Orvex
{
	// A piece of native behaviour an actor holds. Started once, by its actor.
	class ComponentBase : public Object
	{
	public:
		bool started = false;

		// Marks the component started; components add their own start-up.
		virtual void Start();
	};
}
