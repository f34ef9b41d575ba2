#pragma once

#include <memory>
#include <string>
#include <vector>

// Change notifications for a folder and, when recursive, every folder below it. Paths are UTF-8,
// relative to the watched folder, with "/" separators.
namespace Orvex::Platform
{
	enum class WatchAction
	{
		Added,
		Removed,
		Modified,
		Renamed // path is the new name, oldpath the old one
	};

	struct WatchChange
	{
		WatchAction action = WatchAction::Added;
		std::string path;
		std::string oldpath;
	};

	class DirectoryWatch
	{
	public:
		virtual ~DirectoryWatch();
		// Readable whenever changes are waiting; for the main thread's pump to watch.
		virtual int GetDescriptor() const = 0;
		// Every change waiting, in the order they happened, without blocking. lost is set when
		// the system could not keep up and dropped changes.
		virtual std::vector<WatchChange> ReadChanges(bool& lost) = 0;
	};

	// Null when the folder cannot be watched. Links to folders are not followed into.
	std::unique_ptr<DirectoryWatch> WatchDirectory(const std::string& path, bool recursive);
}
