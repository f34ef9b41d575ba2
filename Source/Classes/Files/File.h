#pragma once

#include <memory>

#include "../Core/WString.h"
#include "LoadFlags.h"

namespace Orvex
{
	class Stream;

	// Opens a file for reading wherever it is, trying in order: a URL through the web cache (a URL
	// never goes further), the file on disk, each loaded package (unless LOAD_NO_PACKAGES), the
	// files built into the program. Null when none has it.
	std::shared_ptr<Stream> ReadFile(const WString& path, LoadFlags flags = LOAD_DEFAULT);

	// Creates or truncates a file for writing only; the stream's path is the path as passed.
	std::shared_ptr<Stream> WriteFile(const WString& path);

	// Opens a file for reading and writing without truncating it, creating it empty when missing.
	// The stream's path is left empty.
	std::shared_ptr<Stream> OpenFile(const WString& path);
}
