#pragma once

#include <memory>

#include "../Core/Object.h"
#include "../Core/WString.h"

namespace Orvex
{
	namespace Platform
	{
		class DirectoryWatch;
	}

	// Reports changes below a folder as events whose source is the watcher and whose text is the
	// full path of the entry, with "/" separators: EVENT_FILECREATE (34), EVENT_FILEDELETE (35),
	// EVENT_FILECHANGE (37) and EVENT_FILERENAME (36), whose text is the new path followed at
	// once by the old one, with data the length of the new path in 16-bit units. Listeners run
	// first; unless one consumes it, each event is queued. The changes are collected by the
	// main thread's pump as they happen and stop when the last reference to the watcher goes.
	// Changes the system could not keep up with are lost without events.
	class FileSystemWatcher : public Object
	{
		std::unique_ptr<Platform::DirectoryWatch> watch;
		bool recursive = false;
		WString path;

		friend std::shared_ptr<FileSystemWatcher> CreateFileSystemWatcher(const WString& path, bool recursive);

	public:
		FileSystemWatcher();
		~FileSystemWatcher() override;

		// The watched folder as an absolute path.
		const WString& GetPath() const;
		bool IsRecursive() const;

		// Emits the changes waiting now; the pump calls it whenever there are some.
		virtual void Update();
	};

	// Null when nothing is at the path or the folder cannot be watched. A watcher on a file
	// reports nothing.
	std::shared_ptr<FileSystemWatcher> CreateFileSystemWatcher(const WString& path, bool recursive = false);
}
