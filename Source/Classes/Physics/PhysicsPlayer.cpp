#include "PhysicsPlayer.h"

namespace Orvex::Physics
{
	PhysicsPlayer::PhysicsPlayer()
	{
		classname = "PhysicsPlayer";
		character = true;
	}
}
