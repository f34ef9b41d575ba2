#include "Print.h"

#include <cstdio>
#include <stdexcept>

#include "../Core/Unicode.h"

namespace Orvex
{
	void RuntimeError(const WString& message)
	{
		const std::string text = Utf16ToUtf8(message);
		std::fwrite(text.data(), 1, text.size(), stdout);
		std::fputc('\n', stdout);
		std::fflush(stdout);
		throw std::runtime_error(text);
	}
}
