/*
 * Formats a two-component integer vector as text, such as "3, -7".
 */
#include "iVec2.h"

#include "../Core/WString.h"

namespace Orvex
{
	WString iVec2::ToString() const
	{
		return WString(x) + u", " + WString(y);
	}
}
