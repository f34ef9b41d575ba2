#pragma once

#include <string>

#include "String.h"
#include "WString.h"

namespace Orvex
{
	// Names the system gives (files, folders, paths) need not be UTF-8. These convert like
	// Utf8ToUtf16 and Utf16ToUtf8, except that each byte of a malformed part becomes a lone
	// surrogate U+DC80-U+DCFF, which turns back into that byte on the way out: every name the
	// system lists can be named to it again.
	WString SystemNameToUtf16(std::string_view name);
	String Utf16ToSystemName(std::u16string_view name);
}
