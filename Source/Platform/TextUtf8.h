#pragma once

#include <string>
#include <string_view>

namespace Orvex::Platform
{
	// The text with every malformed UTF-8 sequence (and every zero byte) replaced by U+FFFD. The
	// drawing library refuses a malformed string and then keeps refusing the font it was given to.
	std::string ValidUtf8(std::string_view text);
}
