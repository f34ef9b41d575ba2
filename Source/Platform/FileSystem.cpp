#include "FileSystem.h"

#include "Spawn.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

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
			std::random_device random;
			std::string name = "." + NameOf(path) + ".tmp";
			for (int i = 0; i < 8; ++i) name += digits[random() % 36];
			const std::string folder = FolderOf(path);
			return folder == "/" ? "/" + name : (path.find('/') == std::string::npos ? name : folder + "/" + name);
		}

		// Opens a new temporary file beside path; -1 when the folder refuses.
		int CreateTempSibling(const std::string& path, std::string& temppath, mode_t mode)
		{
			for (int attempt = 0; attempt < 16; ++attempt)
			{
				temppath = TempSibling(path);
				const int fd = ::open(temppath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
				if (fd >= 0 || errno != EEXIST) return fd;
			}
			return -1;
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

		// An existing destination the user marked read-only stays as it is, even though renaming
		// over it would be allowed.
		bool MayReplace(const std::string& path)
		{
			struct stat st;
			if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
			if (S_ISDIR(st.st_mode)) return false;
			if (S_ISLNK(st.st_mode)) return true;
			return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
		}

		bool Finish(int fd, const std::string& temppath, const std::string& path)
		{
			bool ok = ::fsync(fd) == 0;
			ok = (::close(fd) == 0) && ok;
			ok = ok && ::rename(temppath.c_str(), path.c_str()) == 0;
			if (!ok) ::unlink(temppath.c_str());
			return ok;
		}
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

	bool SetFileTimes(const std::string& path, int64_t modified, int64_t accessed, int64_t accessednsec)
	{
		struct timespec times[2];
		times[0].tv_sec = static_cast<time_t>(accessed);
		times[0].tv_nsec = static_cast<long>(accessednsec);
		times[1].tv_sec = static_cast<time_t>(modified);
		times[1].tv_nsec = 0;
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

	CopyResult CopyFileData(const std::string& source, const std::string& destination, uint32_t mode)
	{
		const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
		if (in < 0) return CopyResult::ReadFailed;
		struct stat st;
		if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
		{
			::close(in);
			return CopyResult::ReadFailed;
		}
		std::string temppath;
		const int out = MayReplace(destination) ? CreateTempSibling(destination, temppath, 0600) : -1;
		if (out < 0)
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
			if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n)))
			{
				result = CopyResult::WriteFailed;
				break;
			}
		}
		::close(in);
		if (result == CopyResult::Done && ::fchmod(out, static_cast<mode_t>(mode & 07777)) != 0) result = CopyResult::WriteFailed;
		if (result != CopyResult::Done)
		{
			::close(out);
			::unlink(temppath.c_str());
			return result;
		}
		return Finish(out, temppath, destination) ? CopyResult::Done : CopyResult::WriteFailed;
	}

	bool ReadWholeFile(const std::string& path, std::string& content)
	{
		const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0) return false;
		struct stat st;
		if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
		{
			::close(fd);
			return false;
		}
		content.clear();
		char buffer[1 << 14];
		for (;;)
		{
			const ssize_t n = ::read(fd, buffer, sizeof(buffer));
			if (n < 0)
			{
				if (errno == EINTR) continue;
				::close(fd);
				return false;
			}
			if (n == 0) break;
			content.append(buffer, static_cast<std::size_t>(n));
		}
		::close(fd);
		return true;
	}

	bool WriteWholeFile(const std::string& path, const std::string& content)
	{
		if (!MayReplace(path)) return false;
		struct stat st;
		const bool existed = ::stat(path.c_str(), &st) == 0;
		std::string temppath;
		const int fd = CreateTempSibling(path, temppath, 0666);
		if (fd < 0) return false;
		// A replaced file keeps its permissions; a new one gets the umask's.
		if (!WriteAll(fd, content.data(), content.size()) || (existed && ::fchmod(fd, st.st_mode & 07777) != 0))
		{
			::close(fd);
			::unlink(temppath.c_str());
			return false;
		}
		return Finish(fd, temppath, path);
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
