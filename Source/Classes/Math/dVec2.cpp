/*
 * Formats the two components as text, separated by a comma.
 */
#include "dVec2.h"

#include "../Core/WString.h"

namespace Orvex
{
	WString dVec2::ToString() const
	{
		return WString(x) + u", " + WString(y);
	}
}
