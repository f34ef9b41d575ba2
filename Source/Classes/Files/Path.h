#pragma once

#include <string>

#include "../Core/String.h"
#include "../Core/WString.h"

// Path text and the current directory. Paths use "/" as separator; "\" is accepted on input
// and turned into "/". A path is absolute when it starts with "/" or holds ":" (URLs, and drive
// letters in paths written on Windows).
namespace Orvex
{
	// True only for "http://", "https://" and "ftp://" in exactly that letter case.
	bool IsUrl(const WString& path);
	bool IsAbsolutePath(const WString& path);

	// "\" becomes "/" and one trailing slash goes, except from the path "/" itself.
	WString FixPath(const WString& path);
	String FixPath(const String& path);
	inline String FixPath(const char* path) { return FixPath(String(path)); }

	// Everything before the last separator; empty when there is none.
	WString ExtractDir(const WString& path);
	String ExtractDir(const String& path);
	inline String ExtractDir(const char* path) { return ExtractDir(String(path)); }

	// The text after the last "."; the wide form answers empty when a separator follows that dot,
	// the narrow form (a bare file name) does not look.
	WString ExtractExt(const WString& path);
	String ExtractExt(const String& name);
	inline String ExtractExt(const char* name) { return ExtractExt(String(name)); }

	// Everything after the last separator.
	WString StripDir(const WString& path);
	String StripDir(const String& path);
	inline String StripDir(const char* path) { return StripDir(String(path)); }

	// Cut before the last "." unless a separator follows it.
	WString StripExt(const WString& path);
	String StripExt(const String& path);
	inline String StripExt(const char* path) { return StripExt(String(path)); }

	WString StripAll(const WString& path);
	String StripAll(const String& path);
	inline String StripAll(const char* path) { return StripAll(String(path)); }

	// The absolute form with "." and ".." resolved against the current directory (which may be a
	// URL); empty when ".." climbs above the root or the current directory cannot be read.
	// URLs come back unchanged. Nothing on disk is looked at.
	WString RealPath(const WString& path);

	// The URL base set by ChangeDir, else the working directory; empty (with a printed warning)
	// when the working directory cannot be read.
	WString CurrentDir();
	// A URL becomes the URL base; anything else clears it and changes the working directory.
	bool ChangeDir(const WString& path);
	WString AppPath();
	WString AppDir();

	namespace Core
	{
		// The UTF-8 path to hand to the system for an engine path: "\" becomes "/", and when
		// nothing exists at the exact path, each piece is matched without regard to letter case
		// (data made on Windows). Relative paths stay relative to the working directory.
		std::string ResolvePath(const WString& path);
	}
}
