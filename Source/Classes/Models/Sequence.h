#pragma once

#include <vector>

#include "../Core/Object.h"
#include "../Core/WString.h"
#include "KeyFrame.h"

namespace Orvex
{
	// One bone's keys of one animation, at equal time steps over length seconds. Shared by a bone,
	// its copies and its mirror on the animation threads, which read it while a cycle runs: change
	// it only between cycles.
	class Sequence : public Object
	{
	public:
		// Registers the script type.
		static void BindClass(lua_State* L);

		std::vector<KeyFrame> keyframes;
		WString name;
		// The animation's own speed factor; model animation requests multiply theirs by the root
		// bone's.
		float speed = 1.0f;
		// Seconds; the model readers set it.
		float length = 0.0f;

		Sequence();
		Sequence(float speed, std::vector<KeyFrame> keyframes);
		~Sequence() override;

		// The length the keys are timed by: a sequence without a positive one (made by a script)
		// takes sixty keys a second, as legacy model files do.
		double GetTimedLength() const;
	};
}
