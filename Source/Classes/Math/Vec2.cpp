/*
 * Builds the text form by joining both components in order.
 */
#include "Vec2.h"

#include "../Core/WString.h"

namespace Orvex
{
	WString Vec2::ToString() const
	{
		return WString(x) + u", " + WString(y);
	}
}
