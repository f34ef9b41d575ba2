#include "Numbers.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace Orvex::Platform
{
	double ParseDouble(const char* text, char** end)
	{
		// Made once and never freed: it is immutable and shared by every thread.
		static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
		if (c == static_cast<locale_t>(0)) return std::strtod(text, end);
		return strtod_l(text, end, c);
	}
}
