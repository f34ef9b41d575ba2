#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The file system as the engine sees it. Every path here is the UTF-8 form the system takes;
// the engine-facing functions (Classes/Files/Path.h, Classes/Files/FileSystem.h) convert from
// and to WString.
namespace Orvex::Platform
{
	enum class FileKind
	{
		None,
		File,
		Directory,
		Link, // only reported when links are not followed
		Other // devices, pipes, sockets
	};

	struct FileInfo
	{
		FileKind kind = FileKind::None;
		int64_t size = 0;
		int64_t modified = 0; // seconds since 1970-01-01 UTC
		int64_t modifiednsec = 0;
		int64_t accessed = 0;
		int64_t accessednsec = 0;
		uint32_t mode = 0; // permission bits only
		uint64_t device = 0;
		uint64_t inode = 0;
	};

	struct DirEntry
	{
		std::string name;
		FileKind kind = FileKind::None; // what the entry leads to: a link to a folder is a Directory
		bool link = false;
	};

	// False when the path has no status; followlinks picks stat over lstat.
	bool GetFileInfo(const std::string& path, FileInfo& info, bool followlinks = true);

	// The path itself when something exists there. Otherwise every piece, from the first,
	// is looked up as stored and, failing that, without regard to ASCII letter case; an exact
	// name wins over others, and among several case-insensitive matches the lowest in byte order.
	// Pieces from the first one not found on are kept as given, so a file about to be created
	// lands in the folder that exists under another spelling.
	std::string ResolveCase(const std::string& path);

	bool GetWorkingDir(std::string& path);
	bool SetWorkingDir(const std::string& path);
	// The whole target of /proc/self/exe; empty when it cannot be read.
	std::string ExecutablePath();

	// fopen that never waits: a pipe without a writer (or anything else that is neither a regular
	// file nor a character device) is refused, as is a folder. Null on failure.
	std::FILE* OpenFile(const std::string& path, const char* mode);

	// Entries other than "." and ".." in the order the system delivers them; false when the
	// folder cannot be opened.
	bool ListDir(const std::string& path, std::vector<DirEntry>& entries);

	bool MakeDir(const std::string& path);
	bool RemoveDir(const std::string& path);
	// Removes a folder with everything below it, links as links, walking relative to open folders
	// so depth is no limit. The first entry that cannot go ends it with false; the rest stays.
	bool RemoveTree(const std::string& path);
	// Removes anything but a directory; a link goes, never what it points to.
	bool RemoveFile(const std::string& path);
	// Refuses when the new name is taken, so a rename never replaces a file or folder.
	bool Rename(const std::string& oldpath, const std::string& newpath);
	bool SetFileTimes(const std::string& path, int64_t modified, int64_t modifiednsec, int64_t accessed, int64_t accessednsec);
	bool ReadLink(const std::string& path, std::string& target);
	// Creates or replaces the link at path.
	bool MakeLink(const std::string& target, const std::string& path);

	// A file being replaced in full or not at all: a new temporary file beside it is written and
	// then renamed over it. When the path is a link, the file it leads to is the one replaced, so
	// the link stays a link.
	struct Replacement
	{
		std::string target;
		std::string temppath;
		int fd = -1; // -1 once someone else owns (and closes) the descriptor
	};

	// Opens the temporary file with the given permission bits, or else those of the file being
	// replaced, or else what the umask leaves of 0666. False when the target is a folder or marked
	// read-only (renaming would replace it all the same), or when its folder refuses a new file.
	// Without throughlink a link at the path is itself replaced by the file.
	bool BeginReplace(const std::string& path, Replacement& replacement, int64_t mode = -1, bool throughlink = true);
	// Syncs and closes the descriptor if still held, then renames the file over the target. On
	// failure the temporary file is removed and the target stays as it was.
	bool FinishReplace(Replacement& replacement);
	// Closes the descriptor if still held and removes the temporary file.
	void CancelReplace(Replacement& replacement);
	// Pushes what the C run time holds and then the system's cache for the file to the disk.
	bool SyncFile(std::FILE* file);
	// Asks the system to start storing this range of the file's cached bytes without waiting for
	// it, so that a later sync finds less to do. Bytes the C run time still holds are not included.
	void StartWriteBack(std::FILE* file, uint64_t offset, uint64_t length);

	enum class CopyResult
	{
		Done,
		ReadFailed,
		WriteFailed
	};

	// Copies a regular file's bytes over the destination as a replacement (above) with the mode.
	// A destination that may not be replaced is a write failure.
	CopyResult CopyFileData(const std::string& source, const std::string& destination, uint32_t mode, bool throughlink = true);

	// Replaces the file (see BeginReplace); a replaced file keeps its permissions unless a mode
	// is given.
	bool WriteWholeFile(const std::string& path, const std::string& content, int64_t mode = -1);

	// Opens a folder in the desktop's file browser, or the folder of a file with the file
	// selected. True when the browser (or xdg-open) reported success.
	bool ShowInFileBrowser(const std::string& path, bool directory);

	// Hands a document, folder or address to the desktop's opener (xdg-open) as one argument.
	// True when the opener accepted it.
	bool OpenWithDesktop(const std::string& target);
}
