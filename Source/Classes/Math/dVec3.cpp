/*
 * Formats the three components as text, separated by commas.
 */
#include "dVec3.h"

#include "../Core/WString.h"

namespace Orvex
{
	WString dVec3::ToString() const
	{
		return WString(x) + u", " + WString(y) + u", " + WString(z);
	}
}
