#pragma once

#include <cstdint>

#include "../Core/ThreadManager.h"

namespace Orvex::Animation
{
	// Animates its share of the animated skeletons after each batch; results are waited for.
	class AnimationThreadManager : public Core::ThreadManager
	{
	public:
		// Which share of the skeletons this manager animates; the engine numbers its managers 0 to 63.
		int32_t index = 0;

		AnimationThreadManager();
		~AnimationThreadManager() override;

		bool Update(bool wait) override;
	};
}
