#include "FileSystemWatcher.h"

#include <utility>

#include "../../Platform/DirectoryWatch.h"
#include "../../Platform/EventPump.h"
#include "../Core/GameEngine.h"
#include "../Core/SystemName.h"
#include "../Core/Unicode.h"
#include "../Window/Event.h"
#include "FileSystem.h"
#include "Path.h"

namespace Orvex
{
	FileSystemWatcher::FileSystemWatcher()
	{
		classname = "FileSystemWatcher";
	}

	FileSystemWatcher::~FileSystemWatcher()
	{
		if (!watch) return;
		Core::GameEngine* engine = FindGameEngine();
		if (engine == nullptr) return;
		// The pump belongs to the main thread. Elsewhere the watch travels there to be let go
		// of, so its descriptor is not closed (and its number handed out again) while the pump
		// still watches it.
		std::shared_ptr<Platform::DirectoryWatch> closing(std::move(watch));
		auto stop = [closing]
		{
			if (Core::GameEngine* engine = FindGameEngine()) engine->GetPump().Unwatch(closing->GetDescriptor());
		};
		if (engine->IsMainThread())
			stop();
		else
			engine->GetPump().Post(stop);
	}

	const WString& FileSystemWatcher::GetPath() const
	{
		return path;
	}

	bool FileSystemWatcher::IsRecursive() const
	{
		return recursive;
	}

	void FileSystemWatcher::Update()
	{
		if (!watch) return;
		bool lost = false;
		const std::vector<Platform::WatchChange> changes = watch->ReadChanges(lost);
		// Part of the batch is missing: what is left would tell a wrong story (a rename without
		// its old name, a change without its file's creation), so none of it is told.
		if (lost || changes.empty()) return;
		// Held for the whole batch: a listener may drop the last other reference.
		const std::shared_ptr<Object> self = SharedFromThis();
		const WString folder = path.Right(1) == u"/" ? path : path + WString(u"/");
		for (const Platform::WatchChange& change : changes)
		{
			Event event;
			event.source = self;
			event.text = folder + SystemNameToUtf16(change.path);
			switch (change.action)
			{
			case Platform::WatchAction::Added:
				event.id = EVENT_FILECREATE;
				break;
			case Platform::WatchAction::Removed:
				event.id = EVENT_FILEDELETE;
				break;
			case Platform::WatchAction::Modified:
				event.id = EVENT_FILECHANGE;
				break;
			case Platform::WatchAction::Renamed:
				event.id = EVENT_FILERENAME;
				event.data = event.text.Length();
				event.text += folder + SystemNameToUtf16(change.oldpath);
				break;
			}
			EmitEvent(event, true);
		}
	}

	std::shared_ptr<FileSystemWatcher> CreateFileSystemWatcher(const WString& path, bool recursive)
	{
		const WString absolute = RealPath(path);
		if (absolute.empty()) return nullptr;
		const int kind = FileType(absolute);
		if (kind == FILETYPE_NONE) return nullptr;
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return nullptr;
		auto watcher = std::make_shared<FileSystemWatcher>();
		watcher->path = absolute;
		watcher->recursive = recursive;
		// A file opens, but there are no changes of a folder to report for it.
		if (kind != FILETYPE_DIR) return watcher;
		watcher->watch = Platform::WatchDirectory(Core::ResolvePath(absolute), recursive);
		if (!watcher->watch) return nullptr;
		const int fd = watcher->watch->GetDescriptor();
		std::weak_ptr<FileSystemWatcher> weak = watcher;
		auto start = [engine, fd, weak]
		{
			// Gone before the main thread got here: its destructor's own stop follows.
			if (weak.expired()) return;
			engine->GetPump().Watch(fd, [weak] {
				if (auto live = weak.lock()) live->Update();
			});
		};
		if (engine->IsMainThread())
			start();
		else
			engine->GetPump().Post(start);
		return watcher;
	}
}
