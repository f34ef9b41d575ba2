#include "FileSystem.h"

#include "Spawn.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Orvex::Platform
{
	namespace
	{
		FileKind KindOf(mode_t mode)
		{
			if (S_ISREG(mode)) return FileKind::File;
			if (S_ISDIR(mode)) return FileKind::Directory;
			if (S_ISLNK(mode)) return FileKind::Link;
			return FileKind::Other;
		}

		void FillInfo(const struct stat& st, FileInfo& info)
		{
			info.kind = KindOf(st.st_mode);
			info.size = static_cast<int64_t>(st.st_size);
			info.modified = static_cast<int64_t>(st.st_mtim.tv_sec);
			info.modifiednsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
			info.accessed = static_cast<int64_t>(st.st_atim.tv_sec);
			info.accessednsec = static_cast<int64_t>(st.st_atim.tv_nsec);
			info.mode = static_cast<uint32_t>(st.st_mode & 07777);
			info.device = static_cast<uint64_t>(st.st_dev);
			info.inode = static_cast<uint64_t>(st.st_ino);
		}

		bool Exists(const std::string& path)
		{
			struct stat st;
			return ::lstat(path.c_str(), &st) == 0;
		}

		char FoldAscii(char c)
		{
			return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
		}

		bool SameIgnoringCase(const std::string& a, const std::string& b)
		{
			if (a.size() != b.size()) return false;
			for (std::size_t i = 0; i < a.size(); ++i)
			{
				if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
			}
			return true;
		}

		std::string FolderOf(const std::string& path)
		{
			const auto slash = path.rfind('/');
			if (slash == std::string::npos) return ".";
			if (slash == 0) return "/";
			return path.substr(0, slash);
		}

		std::string NameOf(const std::string& path)
		{
			const auto slash = path.rfind('/');
			return slash == std::string::npos ? path : path.substr(slash + 1);
		}

		// A name nobody else picks: a hidden sibling of the target, so a crash leaves the
		// leftover out of ordinary listings.
		std::string TempSibling(const std::string& path)
		{
			static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
			// ".", ".tmp" and eight letters: a long name is shortened (never inside a UTF-8 sequence)
			// so the sibling's name stays within the system's limit however long the target's is.
			constexpr std::size_t added = 13;
			std::string base = NameOf(path);
			if (base.size() > NAME_MAX - added)
			{
				std::size_t keep = NAME_MAX - added;
				while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
				base.resize(keep);
			}
			std::random_device random;
			std::string name = "." + base + ".tmp";
			for (int i = 0; i < 8; ++i) name += digits[random() % 36];
			const std::string folder = FolderOf(path);
			return folder == "/" ? "/" + name : (path.find('/') == std::string::npos ? name : folder + "/" + name);
		}

		bool WriteAll(int fd, const char* data, std::size_t size)
		{
			while (size > 0)
			{
				const ssize_t n = ::write(fd, data, size);
				if (n < 0)
				{
					if (errno == EINTR) continue;
					return false;
				}
				data += n;
				size -= static_cast<std::size_t>(n);
			}
			return true;
		}
	}

	bool BeginReplace(const std::string& path, Replacement& replacement, int64_t mode, bool throughlink)
	{
		replacement = Replacement{};
		replacement.target = path;
		struct stat st;
		if (throughlink && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
		{
			// A dangling link has nothing to lead to: the link itself is replaced.
			char* resolved = ::realpath(path.c_str(), nullptr);
			if (resolved != nullptr)
			{
				replacement.target = resolved;
				std::free(resolved);
			}
		}
		if (::lstat(replacement.target.c_str(), &st) == 0)
		{
			// A target the user marked read-only stays as it is, even though renaming over it
			// would be allowed.
			const bool locked = (st.st_mode & 0222) == 0 || ::access(replacement.target.c_str(), W_OK) != 0;
			if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && locked)) return false;
			// Renaming over a device, pipe or socket would put a plain file in its place (as root,
			// a save to /dev/null would destroy the device node): only files are ever replaced.
			if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
			if (mode < 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
		}
		else if (errno != ENOENT)
		{
			return false;
		}
		// Until the bits are set the file is the owner's alone, so nothing written is seen early.
		for (int attempt = 0; attempt < 16; ++attempt)
		{
			replacement.temppath = TempSibling(replacement.target);
			replacement.fd = ::open(replacement.temppath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode < 0 ? 0666 : 0600);
			if (replacement.fd >= 0 || errno != EEXIST) break;
		}
		if (replacement.fd < 0) return false;
		if (mode >= 0 && ::fchmod(replacement.fd, static_cast<mode_t>(mode & 07777)) != 0)
		{
			CancelReplace(replacement);
			return false;
		}
		return true;
	}

	bool FinishReplace(Replacement& replacement)
	{
		bool ok = true;
		if (replacement.fd >= 0)
		{
			ok = ::fsync(replacement.fd) == 0;
			ok = (::close(replacement.fd) == 0) && ok;
			replacement.fd = -1;
		}
		ok = ok && ::rename(replacement.temppath.c_str(), replacement.target.c_str()) == 0;
		if (!ok) ::unlink(replacement.temppath.c_str());
		return ok;
	}

	void CancelReplace(Replacement& replacement)
	{
		if (replacement.fd >= 0) ::close(replacement.fd);
		replacement.fd = -1;
		::unlink(replacement.temppath.c_str());
	}

	std::FILE* OpenFile(const std::string& path, const char* mode)
	{
		const std::string_view m(mode != nullptr ? mode : "");
		int flags = 0;
		const bool update = m.find('+') != std::string_view::npos;
		if (m.starts_with('r'))
			flags = update ? O_RDWR : O_RDONLY;
		else if (m.starts_with('w'))
			flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
		else if (m.starts_with('a'))
			flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
		else
			return nullptr;
		if (m.find('x') != std::string_view::npos) flags |= O_EXCL;
		// Opening a pipe waits for its other end; without O_NONBLOCK a pipe nobody writes to
		// would hold the caller for ever.
		const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
		if (fd < 0) return nullptr;
		struct stat st;
		if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)))
		{
			::close(fd);
			return nullptr;
		}
		const int status = ::fcntl(fd, F_GETFL);
		std::FILE* file = status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 ? nullptr : ::fdopen(fd, mode);
		if (file == nullptr) ::close(fd);
		return file;
	}

	bool SyncFile(std::FILE* file)
	{
		return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
	}

	void StartWriteBack(std::FILE* file, uint64_t offset, uint64_t length)
	{
		// Only a hint: where the file system cannot take it, the closing sync does all the work.
		::sync_file_range(::fileno(file), off64_t(offset), off64_t(length), SYNC_FILE_RANGE_WRITE);
	}

	bool GetFileInfo(const std::string& path, FileInfo& info, bool followlinks)
	{
		struct stat st;
		const int result = followlinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
		if (result != 0)
		{
			info = FileInfo{};
			return false;
		}
		FillInfo(st, info);
		return true;
	}

	std::string ResolveCase(const std::string& path)
	{
		if (path.empty() || Exists(path)) return path;

		std::vector<std::string> pieces;
		std::size_t start = 0;
		while (start <= path.size())
		{
			auto end = path.find('/', start);
			if (end == std::string::npos) end = path.size();
			if (end > start) pieces.push_back(path.substr(start, end - start));
			start = end + 1;
		}

		std::string result = path[0] == '/' ? "/" : "";
		bool found = true;
		for (const auto& piece : pieces)
		{
			std::string name = piece;
			if (found && piece != "." && piece != ".." && !Exists(result + piece))
			{
				found = false;
				std::vector<DirEntry> entries;
				if (ListDir(result.empty() ? "." : result, entries))
				{
					const std::string* best = nullptr;
					for (const auto& entry : entries)
					{
						if (SameIgnoringCase(entry.name, piece) && (!best || entry.name < *best)) best = &entry.name;
					}
					if (best)
					{
						name = *best;
						found = true;
					}
				}
			}
			result += name;
			result += '/';
		}
		if (!pieces.empty() && path.back() != '/') result.pop_back();
		return result;
	}

	bool GetWorkingDir(std::string& path)
	{
		std::string buffer(1024, '\0');
		for (;;)
		{
			if (::getcwd(buffer.data(), buffer.size()))
			{
				path.assign(buffer.c_str());
				return true;
			}
			if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
			buffer.resize(buffer.size() * 2);
		}
	}

	bool SetWorkingDir(const std::string& path)
	{
		return ::chdir(path.c_str()) == 0;
	}

	std::string ExecutablePath()
	{
		std::string target;
		return ReadLink("/proc/self/exe", target) ? target : std::string();
	}

	bool ListDir(const std::string& path, std::vector<DirEntry>& entries)
	{
		DIR* dir = ::opendir(path.c_str());
		if (!dir) return false;
		const int dirfd = ::dirfd(dir);
		while (const dirent* entry = ::readdir(dir))
		{
			const char* name = entry->d_name;
			if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
			DirEntry item;
			item.name = name;
			unsigned char type = entry->d_type;
			struct stat st;
			if (type == DT_UNKNOWN && ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
			{
				type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_CHR;
			}
			switch (type)
			{
			case DT_REG:
				item.kind = FileKind::File;
				break;
			case DT_DIR:
				item.kind = FileKind::Directory;
				break;
			case DT_LNK:
				item.link = true;
				// A dangling link is still an entry; it counts as a file, as anything that is neither
				// folder nor device does.
				if (::fstatat(dirfd, name, &st, 0) == 0)
				{
					item.kind = S_ISDIR(st.st_mode) ? FileKind::Directory : S_ISREG(st.st_mode) ? FileKind::File : FileKind::Other;
				}
				else
				{
					item.kind = FileKind::File;
				}
				break;
			default:
				item.kind = FileKind::Other;
				break;
			}
			entries.push_back(std::move(item));
		}
		::closedir(dir);
		return true;
	}

	bool MakeDir(const std::string& path)
	{
		return ::mkdir(path.c_str(), 0777) == 0;
	}

	bool RemoveDir(const std::string& path)
	{
		return ::rmdir(path.c_str()) == 0;
	}

	namespace
	{
		// One folder of a tree being removed: its name in its parent, what identifies it, and the
		// folders below it still to go (its other entries are gone once it has been scanned).
		struct TreeLevel
		{
			std::string name;
			dev_t device = 0;
			ino_t inode = 0;
			std::vector<std::string> folders;
		};

		// Removes every entry of the open folder but its folders, which it lists.
		bool ClearFolder(int fd, TreeLevel& level)
		{
			struct stat st;
			if (::fstat(fd, &st) != 0) return false;
			level.device = st.st_dev;
			level.inode = st.st_ino;
			const int listed = ::dup(fd);
			if (listed < 0) return false;
			DIR* dir = ::fdopendir(listed);
			if (dir == nullptr)
			{
				::close(listed);
				return false;
			}
			bool ok = true;
			while (const dirent* entry = ::readdir(dir))
			{
				const char* name = entry->d_name;
				if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
				bool folder = entry->d_type == DT_DIR;
				if (entry->d_type == DT_UNKNOWN) folder = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
				if (folder)
				{
					level.folders.emplace_back(name);
				}
				else if (::unlinkat(fd, name, 0) != 0)
				{
					ok = false;
					break;
				}
			}
			::closedir(dir);
			return ok;
		}

		int OpenFolder(int at, const char* name)
		{
			return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		}
	}

	bool RemoveTree(const std::string& path)
	{
		// One descriptor open at a time: a deep tree would otherwise run out of them.
		int fd = OpenFolder(AT_FDCWD, path.c_str());
		if (fd < 0) return false;
		std::vector<TreeLevel> levels(1);
		bool ok = ClearFolder(fd, levels.back());
		while (ok)
		{
			TreeLevel& level = levels.back();
			if (!level.folders.empty())
			{
				TreeLevel child;
				child.name = std::move(level.folders.back());
				level.folders.pop_back();
				const int below = OpenFolder(fd, child.name.c_str());
				if (below < 0)
				{
					ok = false;
					break;
				}
				::close(fd);
				fd = below;
				levels.push_back(std::move(child));
				ok = ClearFolder(fd, levels.back());
				continue;
			}
			if (levels.size() == 1) break;
			// Back up through "..", which must still be the folder we came from.
			const int above = OpenFolder(fd, "..");
			struct stat st;
			const TreeLevel& parent = levels[levels.size() - 2];
			if (above < 0 || ::fstat(above, &st) != 0 || st.st_dev != parent.device || st.st_ino != parent.inode)
			{
				if (above >= 0) ::close(above);
				ok = false;
				break;
			}
			::close(fd);
			fd = above;
			ok = ::unlinkat(fd, level.name.c_str(), AT_REMOVEDIR) == 0;
			levels.pop_back();
		}
		::close(fd);
		return ok && ::rmdir(path.c_str()) == 0;
	}

	bool RemoveFile(const std::string& path)
	{
		return ::unlink(path.c_str()) == 0;
	}

	bool Rename(const std::string& oldpath, const std::string& newpath)
	{
		if (::renameat2(AT_FDCWD, oldpath.c_str(), AT_FDCWD, newpath.c_str(), RENAME_NOREPLACE) == 0) return true;
		if (errno != EINVAL && errno != ENOSYS) return false;
		// File systems without the no-replace flag: check, then rename.
		if (Exists(newpath)) return false;
		return ::rename(oldpath.c_str(), newpath.c_str()) == 0;
	}

	bool SetFileTimes(const std::string& path, int64_t modified, int64_t modifiednsec, int64_t accessed, int64_t accessednsec)
	{
		struct timespec times[2];
		times[0].tv_sec = static_cast<time_t>(accessed);
		times[0].tv_nsec = static_cast<long>(accessednsec);
		times[1].tv_sec = static_cast<time_t>(modified);
		times[1].tv_nsec = static_cast<long>(modifiednsec);
		return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
	}

	bool ReadLink(const std::string& path, std::string& target)
	{
		std::string buffer(256, '\0');
		for (;;)
		{
			const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
			if (n < 0) return false;
			if (static_cast<std::size_t>(n) < buffer.size())
			{
				target.assign(buffer.data(), static_cast<std::size_t>(n));
				return true;
			}
			if (buffer.size() > (1u << 20)) return false;
			buffer.resize(buffer.size() * 2);
		}
	}

	bool MakeLink(const std::string& target, const std::string& path)
	{
		for (int attempt = 0; attempt < 16; ++attempt)
		{
			const std::string temppath = TempSibling(path);
			if (::symlink(target.c_str(), temppath.c_str()) != 0)
			{
				if (errno == EEXIST) continue;
				return false;
			}
			if (::rename(temppath.c_str(), path.c_str()) == 0) return true;
			::unlink(temppath.c_str());
			return false;
		}
		return false;
	}

	CopyResult CopyFileData(const std::string& source, const std::string& destination, uint32_t mode, bool throughlink)
	{
		const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
		if (in < 0) return CopyResult::ReadFailed;
		struct stat st;
		if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
		{
			::close(in);
			return CopyResult::ReadFailed;
		}
		Replacement replacement;
		if (!BeginReplace(destination, replacement, mode & 07777, throughlink))
		{
			::close(in);
			return CopyResult::WriteFailed;
		}

		std::vector<char> buffer(1 << 16);
		CopyResult result = CopyResult::Done;
		for (;;)
		{
			const ssize_t n = ::read(in, buffer.data(), buffer.size());
			if (n < 0)
			{
				if (errno == EINTR) continue;
				result = CopyResult::ReadFailed;
				break;
			}
			if (n == 0) break;
			if (!WriteAll(replacement.fd, buffer.data(), static_cast<std::size_t>(n)))
			{
				result = CopyResult::WriteFailed;
				break;
			}
		}
		::close(in);
		if (result != CopyResult::Done)
		{
			CancelReplace(replacement);
			return result;
		}
		return FinishReplace(replacement) ? CopyResult::Done : CopyResult::WriteFailed;
	}

	bool WriteWholeFile(const std::string& path, const std::string& content, int64_t mode)
	{
		Replacement replacement;
		if (!BeginReplace(path, replacement, mode)) return false;
		if (!WriteAll(replacement.fd, content.data(), content.size()))
		{
			CancelReplace(replacement);
			return false;
		}
		return FinishReplace(replacement);
	}

	namespace
	{
		// xdg-open may stay until the program it started closes; after this long the request
		// counts as accepted.
		constexpr int OPENERGRACEMS = 2000;

		// Runs a program found on PATH with its output discarded; true when it exits with 0
		// (or, with a grace, is still running when the grace ends).
		bool RunQuietly(const std::vector<std::string>& arguments, int gracemilliseconds = -1)
		{
			return LaunchProgram(arguments, gracemilliseconds);
		}

		std::string FileUri(const std::string& path)
		{
			static constexpr char hex[] = "0123456789ABCDEF";
			std::string uri = "file://";
			for (const unsigned char c : path)
			{
				if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("/-._~", c))
				{
					uri += static_cast<char>(c);
				}
				else
				{
					uri += '%';
					uri += hex[c >> 4];
					uri += hex[c & 15];
				}
			}
			return uri;
		}
	}

	bool ShowInFileBrowser(const std::string& path, bool directory)
	{
		if (directory) return RunQuietly({"xdg-open", path}, OPENERGRACEMS);
		// The file manager's D-Bus interface selects the item; without one, open its folder.
		const std::string items = "['" + FileUri(path) + "']";
		if (RunQuietly({"gdbus", "call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
				"--object-path", "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
				items, ""}))
		{
			return true;
		}
		return RunQuietly({"xdg-open", FolderOf(path)}, OPENERGRACEMS);
	}

	bool OpenWithDesktop(const std::string& target)
	{
		return RunQuietly({"xdg-open", target}, OPENERGRACEMS);
	}
}
