#pragma once

#include <string>

// Zip archives unpacked in-process.
namespace Orvex::Platform
{
	enum class ZipExtractResult
	{
		Done,
		Unreadable, // no archive there, or not a zip archive: nothing was written
		Refused, // an entry would land outside the folder or is no plain file or folder: nothing was written
		Failed // an entry could not be read (damaged, encrypted) or written; part may be written
	};

	// Unpacks every entry below folder (UTF-8 paths; the folder must exist and should be empty).
	// Every entry is checked before anything is written: an absolute name, a drive letter, a ".."
	// piece, a backslash, or a link, device, pipe or socket refuses the whole archive. Files are
	// created new (never through an existing name), so nothing outside the folder is touched.
	ZipExtractResult ExtractZip(const std::string& archive, const std::string& folder);
}
