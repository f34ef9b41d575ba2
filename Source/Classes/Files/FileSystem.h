#pragma once

#include <cstdint>
#include <vector>

#include "../Core/String.h"
#include "../Core/WString.h"

// Queries and changes of files and folders. Paths follow Path.h; a path that does not exist as
// spelled is also looked up without regard to letter case, piece by piece. Recursive deletion,
// copying and the file-name index never descend into symbolic links: a link is removed or
// copied as a link.
namespace Orvex
{
	// FileType answers
	constexpr int FILETYPE_NONE = 0;
	constexpr int FILETYPE_FILE = 1;
	constexpr int FILETYPE_DIR = 2;

	// LoadDir flags
	constexpr int LOADDIR_FILES = 1;
	constexpr int LOADDIR_DIRS = 2;

	// The path with every piece in the letter case stored on disk; empty when a piece is missing.
	WString ResolvePathCase(const WString& path);

	int FileType(const WString& path);
	int64_t FileSize(const WString& path); // -1 when missing
	int64_t FileTime(const WString& path); // modification, seconds since 1970 UTC; 0 when missing
	// Sets the modification time and keeps the access time. False, the old time kept, for a time
	// the file system cannot hold.
	bool SetFileTime(const WString& path, int64_t time);

	// Hidden means the name starts with "."; a missing path counts as hidden.
	bool FileHidden(const WString& path);
	// True when the file is already hidden. A visible file is left alone and the answer is false:
	// hiding would mean renaming it, and every path that names it would then miss it.
	bool HideFile(const WString& path);

	// Names of the entries of a folder in the system's order; flags pick files, folders or both.
	std::vector<WString> LoadDir(const WString& path, int flags);
	// Files and folders, each name narrowed (units above 255 become "?").
	std::vector<String> LoadDir(const WString& path);

	// The full path of a file of that name (letter case ignored) below the current directory,
	// from an index built on first use and rebuilt when the current directory changes.
	WString FindFile(const WString& name);
	bool RefreshFileIndex();
	void ClearFileIndex();

	// The whole file, byte for byte; empty when it cannot be read.
	String LoadString(const WString& path);
	// UTF-16 after a little-endian byte-order mark, else bytes widened; stops at the first zero.
	WString LoadWString(const WString& path);

	bool CreateDir(const WString& path, bool recursive = false);
	bool DeleteDir(const WString& path, bool recursive);
	bool DeleteFile(const WString& path);
	bool CreateEmptyFile(const WString& path);
	// Raises a runtime error when both name the same file (also through a hard link).
	// The copy gets the source's permissions and replaces the destination only once complete.
	bool CopyFile(const WString& source, const WString& destination);
	// The destination folder must exist. Stops at the first failure.
	bool CopyDir(const WString& source, const WString& destination, bool recursive);
	// Neither rename replaces an existing file or folder.
	bool RenameDir(const WString& oldpath, const WString& newpath);
	bool RenameFile(const WString& oldpath, const WString& newpath);
	// Shows a folder, or a file selected in its folder, in the desktop's file browser.
	bool OpenDir(const WString& path);
}
