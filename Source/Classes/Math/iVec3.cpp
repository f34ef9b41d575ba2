/*
 * Formats a three-component integer vector as text, such as "1, -2, 3".
 */
#include "iVec3.h"

#include "../Core/WString.h"

namespace Orvex
{
	WString iVec3::ToString() const
	{
		return WString(x) + u", " + WString(y) + u", " + WString(z);
	}
}
