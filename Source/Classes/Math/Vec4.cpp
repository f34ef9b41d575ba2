/*
 * Builds the text form by joining four components, w last.
 */
#include "Vec4.h"

#include "../Core/WString.h"

namespace Orvex
{
	WString Vec4::ToString() const
	{
		return WString(x) + u", " + WString(y) + u", " + WString(z) + u", " + WString(w);
	}
}
