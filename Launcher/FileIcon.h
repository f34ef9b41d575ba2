#pragma once

#include <cstdint>
#include <memory>

#include "Classes/Core/Object.h"
#include "Classes/Core/WString.h"

namespace Orvex
{
	class Pixmap;
	class Thread;
}

namespace Orvex::Hub
{
	// What a thread making a file's icon is given.
	struct FileIconRequest : public Object
	{
		WString path;
		// Wanted edge length in pixels.
		int32_t size = 0;
	};

	// An RGBA pixmap showing the file: its desktop thumbnail, else the picture itself for an image
	// file, else the icon theme's picture for its type. A picture larger than size either way is
	// shrunk to fit size by size, keeping its shape; a smaller one is not enlarged. Null when the
	// path does not exist or nothing can be drawn.
	std::shared_ptr<Pixmap> MakeFileIcon(const FileIconRequest& request);

	// MakeFileIcon on the calling thread.
	std::shared_ptr<Pixmap> LoadFileIcon(const WString& path, int32_t size);
	// MakeFileIcon on a new thread; the pixmap (or null) is the thread's result.
	std::shared_ptr<Thread> RequestFileIcon(const WString& path, int32_t size);
}
