#include "PhysicsStats.h"

namespace Orvex
{
	void PhysicsStats::Clear()
	{
		*this = PhysicsStats();
	}
}
