#include "DirectoryWatch.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <sys/inotify.h>
#include <unistd.h>

namespace Orvex::Platform
{
	DirectoryWatch::~DirectoryWatch() = default;

	namespace
	{
		constexpr uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

		std::string Join(const std::string& folder, const std::string& name)
		{
			return folder.empty() ? name : folder + "/" + name;
		}

		bool Below(const std::string& path, const std::string& folder)
		{
			return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
		}

		// inotify watches one folder at a time: a recursive watch keeps one per folder below the
		// root, adds them for folders that appear and moves their paths along with renames.
		class InotifyWatch : public DirectoryWatch
		{
			int fd = -1;
			std::string root;
			bool recursive = false;
			// Watch descriptor to the folder's path relative to the root ("" for the root).
			std::map<int, std::string> folders;
			// A name that left a folder, waiting to see whether it arrives elsewhere (a rename).
			struct Departure
			{
				uint32_t cookie = 0;
				std::string path;
				bool folder = false;
			};
			std::optional<Departure> departed;
			// Entries found by scanning a new folder. Their own creation may still be waiting in
			// the queue, and is not reported twice; the set empties once the queue has been read.
			std::set<std::string> announced;

		public:
			InotifyWatch(int fd, std::string root, bool recursive) : fd(fd), root(std::move(root)), recursive(recursive) {}

			~InotifyWatch() override
			{
				::close(fd);
			}

			bool Start()
			{
				const int wd = ::inotify_add_watch(fd, root.c_str(), WatchMask);
				if (wd < 0) return false;
				folders[wd] = std::string();
				if (recursive) AddBelow(std::string(), nullptr);
				return true;
			}

			int GetDescriptor() const override
			{
				return fd;
			}

			std::vector<WatchChange> ReadChanges(bool& lost) override
			{
				lost = false;
				std::vector<WatchChange> changes;
				alignas(inotify_event) char block[65536];
				for (;;)
				{
					const ssize_t got = ::read(fd, block, sizeof(block));
					if (got < 0 && errno == EINTR) continue;
					if (got <= 0) break;
					for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;)
					{
						const auto* event = reinterpret_cast<const inotify_event*>(block + at);
						Handle(*event, changes, lost);
						at += ssize_t(sizeof(inotify_event) + event->len);
					}
				}
				// The queue is empty: a name still departed has left the watched folders.
				FlushDeparture(changes);
				announced.clear();
				return changes;
			}

		private:
			void Handle(const inotify_event& event, std::vector<WatchChange>& changes, bool& lost)
			{
				if (event.mask & IN_Q_OVERFLOW)
				{
					lost = true;
					departed.reset();
					// Folders made while the queue was full still need their watches.
					if (recursive) AddBelow(std::string(), nullptr);
					return;
				}
				if (event.mask & IN_IGNORED)
				{
					folders.erase(event.wd);
					return;
				}
				// Anything but the other half of a rename settles a departure first: a folder that left
				// takes its watches along, and what its watch still reports lies outside the tree.
				const bool arrival = (event.mask & IN_MOVED_TO) != 0 && departed && departed->cookie == event.cookie;
				if (!arrival) FlushDeparture(changes);
				const auto found = folders.find(event.wd);
				if (found == folders.end() || event.len == 0) return;
				const std::string path = Join(found->second, event.name);
				const bool folder = (event.mask & IN_ISDIR) != 0;
				if (arrival)
				{
					changes.push_back({WatchAction::Renamed, path, departed->path});
					if (departed->folder) MoveFolders(departed->path, path);
					departed.reset();
					return;
				}
				if (event.mask & IN_MOVED_TO)
				{
					Arrive(path, folder, changes);
					return;
				}
				if (event.mask & IN_MOVED_FROM)
				{
					departed = Departure{event.cookie, path, folder};
				}
				else if (event.mask & IN_CREATE)
				{
					if (announced.count(path) != 0) return;
					Arrive(path, folder, changes);
				}
				else if (event.mask & IN_DELETE)
				{
					changes.push_back({WatchAction::Removed, path, std::string()});
				}
				else if (event.mask & IN_MODIFY)
				{
					// Every write() makes one; a run of them is one change of the file.
					if (!changes.empty() && changes.back().action == WatchAction::Modified && changes.back().path == path) return;
					changes.push_back({WatchAction::Modified, path, std::string()});
				}
			}

			void Arrive(const std::string& path, bool folder, std::vector<WatchChange>& changes)
			{
				changes.push_back({WatchAction::Added, path, std::string()});
				if (folder && recursive) AddFolder(path, &changes);
			}

			void FlushDeparture(std::vector<WatchChange>& changes)
			{
				if (!departed) return;
				changes.push_back({WatchAction::Removed, departed->path, std::string()});
				if (departed->folder) DropFolders(departed->path);
				departed.reset();
			}

			// Watches a folder and everything below it. Entries that were there before the watch
			// could see them are reported as added when changes is given.
			void AddFolder(const std::string& path, std::vector<WatchChange>* changes)
			{
				const int wd = ::inotify_add_watch(fd, (root + "/" + path).c_str(), WatchMask);
				// Out of watches, gone again, or a link: nothing below it is watched.
				if (wd < 0) return;
				folders[wd] = path;
				AddBelow(path, changes);
			}

			void AddBelow(const std::string& path, std::vector<WatchChange>* changes)
			{
				std::error_code error;
				std::filesystem::directory_iterator entries(path.empty() ? root : root + "/" + path, error);
				if (error) return;
				for (const auto& entry : entries)
				{
					const std::string name = Join(path, entry.path().filename().string());
					std::error_code typeerror;
					const bool folder = entry.is_directory(typeerror) && !entry.is_symlink(typeerror);
					if (changes != nullptr)
					{
						changes->push_back({WatchAction::Added, name, std::string()});
						announced.insert(name);
					}
					if (folder) AddFolder(name, changes);
				}
			}

			void MoveFolders(const std::string& from, const std::string& to)
			{
				for (auto& [wd, path] : folders)
				{
					if (path == from)
						path = to;
					else if (Below(path, from))
						path = to + path.substr(from.size());
				}
			}

			// A folder moved out of sight: its watches would report under a stale name.
			void DropFolders(const std::string& gone)
			{
				for (auto it = folders.begin(); it != folders.end();)
				{
					if (it->second == gone || Below(it->second, gone))
					{
						::inotify_rm_watch(fd, it->first);
						it = folders.erase(it);
					}
					else
					{
						++it;
					}
				}
			}
		};
	}

	std::unique_ptr<DirectoryWatch> WatchDirectory(const std::string& path, bool recursive)
	{
		const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		if (fd < 0) return nullptr;
		auto watch = std::make_unique<InotifyWatch>(fd, path, recursive);
		if (!watch->Start()) return nullptr;
		return watch;
	}
}
