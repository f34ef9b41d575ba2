#pragma once

#include <cstdint>
#include <string>

// Zip archives unpacked in-process.
namespace Orvex::Platform
{
	enum class ZipExtractResult
	{
		Done,
		Unreadable, // no archive there, or not a zip archive: nothing was written
		Refused, // an entry would land outside the folder or is no plain file or folder: nothing was written
		TooManyEntries, // more entries than the limit allows: nothing was written
		TooLarge, // an entry, or all of them together, would unpack to more than the limit; nothing was written
		// unless an entry held more than its header said, in which case part may be written
		NoSpace, // the entries would unpack to more than the folder's file system has free: nothing was written
		Failed // an entry could not be read (damaged, encrypted) or written; part may be written
	};

	// How much one archive may put on disk, so that a small archive cannot fill it.
	struct ZipLimits
	{
		uint64_t entries = 65536;
		// A game's package files address their content with signed 32-bit offsets, so no single
		// file of a mod needs more.
		uint64_t entrybytes = uint64_t(2) << 30;
		uint64_t totalbytes = uint64_t(8) << 30;
	};

	// Unpacks every entry below folder (UTF-8 paths; the folder must exist and should be empty).
	// Every entry is checked before anything is written: an absolute name, a drive letter, a ".."
	// piece, a backslash, or a link, device, pipe or socket refuses the whole archive, and so do
	// sizes beyond the limits or beyond the free space. Files are created new (never through an
	// existing name), so nothing outside the folder is touched.
	ZipExtractResult ExtractZip(const std::string& archive, const std::string& folder, const ZipLimits& limits = ZipLimits());
}
