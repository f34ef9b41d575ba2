#pragma once

#include <memory>
#include <vector>

#include "../Core/WString.h"

namespace Orvex
{
	class Buffer;
	class Stream;

	// Files the engine cannot run without are compiled into the program (the default font, the
	// lighting lookup table and its side file, the logos, the terrain patch meshes); code may
	// register more at run time. ReadFile turns to them last, so a file on disk or in a package
	// always wins.

	// A memory stream with an empty path over the file of that path (relative paths resolve
	// against the current directory; the comparison is exact, letter case included), or null.
	// A registered file's stream shares its buffer; a compiled-in file is copied for each call.
	std::shared_ptr<Stream> ReadBuiltinFile(const WString& path);

	// Registers the buffer under the name as passed, replacing an earlier one. A null buffer
	// raises "Buffer cannot be NULL".
	void AddBuiltinFile(const WString& name, std::shared_ptr<Buffer> buffer);

	namespace Core
	{
		// The names compiled into the program, in the order they are tested.
		std::vector<WString> BuiltinFileNames();
	}
}
