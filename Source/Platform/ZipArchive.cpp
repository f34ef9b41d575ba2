#include "ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include <minizip/unzip.h>

namespace Orvex::Platform
{
	namespace
	{
		struct Entry
		{
			std::string name;
			uint64_t size = 0;
			bool folder = false;
		};

		class Archive
		{
		public:
			explicit Archive(const std::string& path) : handle(unzOpen64(path.c_str())) {}
			~Archive()
			{
				if (handle != nullptr) unzClose(handle);
			}
			Archive(const Archive&) = delete;
			Archive& operator=(const Archive&) = delete;

			unzFile handle;
		};

		// The kind of file the upper half of the external attributes names, when the archive
		// was made on a system that stores one there.
		bool PlainKind(const unz_file_info64& info)
		{
			const uint32_t mode = static_cast<uint32_t>(info.external_fa >> 16);
			if (mode == 0) return true;
			const uint32_t kind = mode & 0170000;
			return kind == 0 || kind == 0100000 || kind == 0040000;
		}

		bool SafeName(std::string_view name)
		{
			if (name.empty() || name.front() == '/') return false;
			if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
			size_t start = 0;
			while (start <= name.size())
			{
				size_t end = name.find('/', start);
				if (end == std::string_view::npos) end = name.size();
				if (name.substr(start, end - start) == "..") return false;
				start = end + 1;
			}
			return true;
		}

		// Every folder on the way to and including path (relative to root), made as needed.
		// An existing piece must be a real folder: a link is never gone through.
		bool MakeFolders(const std::string& root, std::string_view relative)
		{
			std::string path = root;
			size_t start = 0;
			while (start < relative.size())
			{
				size_t end = relative.find('/', start);
				if (end == std::string_view::npos) end = relative.size();
				const std::string_view piece = relative.substr(start, end - start);
				start = end + 1;
				if (piece.empty() || piece == ".") continue;
				path += "/";
				path += piece;
				if (mkdir(path.c_str(), 0755) == 0) continue;
				struct stat status;
				if (errno != EEXIST || lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
			}
			return true;
		}

		// Bytes the file system holding folder can still give an unprivileged writer; the
		// largest number when it cannot say.
		uint64_t FreeBytes(const std::string& folder)
		{
			struct statvfs status;
			if (statvfs(folder.c_str(), &status) != 0) return UINT64_MAX;
			return static_cast<uint64_t>(status.f_bavail) * status.f_frsize;
		}

		// The bytes written are counted against the entry's own allowance and what is left of the
		// archive's, whatever the header claimed.
		ZipExtractResult WriteEntry(unzFile handle, const std::string& root, const Entry& entry, uint64_t allowance, uint64_t& left)
		{
			const std::string& name = entry.name;
			const size_t slash = name.rfind('/');
			if (slash != std::string::npos && !MakeFolders(root, std::string_view(name).substr(0, slash))) return ZipExtractResult::Failed;
			if (unzOpenCurrentFile(handle) != UNZ_OK) return ZipExtractResult::Failed;
			const std::string path = root + "/" + name;
			const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
			bool ok = fd >= 0;
			bool toolarge = false;
			uint64_t written = 0;
			std::vector<char> chunk(65536);
			while (ok)
			{
				const int count = unzReadCurrentFile(handle, chunk.data(), static_cast<unsigned>(chunk.size()));
				if (count < 0) ok = false;
				if (count <= 0) break;
				written += static_cast<uint64_t>(count);
				if (written > allowance || static_cast<uint64_t>(count) > left)
				{
					ok = false;
					toolarge = true;
					break;
				}
				left -= static_cast<uint64_t>(count);
				for (int done = 0; ok && done < count;)
				{
					const ssize_t put = write(fd, chunk.data() + done, static_cast<size_t>(count - done));
					if (put < 0 && errno == EINTR) continue;
					if (put <= 0) ok = false;
					else done += static_cast<int>(put);
				}
			}
			if (fd >= 0 && close(fd) != 0) ok = false;
			// Closing reports a checksum that does not match what was read, but only when all the
			// stated bytes came: an entry that ends early is damaged too.
			if (unzCloseCurrentFile(handle) != UNZ_OK || written != entry.size) ok = false;
			return toolarge ? ZipExtractResult::TooLarge : ok ? ZipExtractResult::Done : ZipExtractResult::Failed;
		}
	}

	ZipExtractResult ExtractZip(const std::string& archive, const std::string& folder, const ZipLimits& limits)
	{
		Archive zip(archive);
		if (zip.handle == nullptr) return ZipExtractResult::Unreadable;

		std::vector<Entry> entries;
		uint64_t total = 0;
		for (int status = unzGoToFirstFile(zip.handle); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip.handle))
		{
			if (status != UNZ_OK) return ZipExtractResult::Failed;
			if (entries.size() >= limits.entries) return ZipExtractResult::TooManyEntries;
			unz_file_info64 info;
			if (unzGetCurrentFileInfo64(zip.handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return ZipExtractResult::Failed;
			std::string name(info.size_filename, '\0');
			if (unzGetCurrentFileInfo64(zip.handle, &info, name.data(), info.size_filename, nullptr, 0, nullptr, 0) != UNZ_OK) return ZipExtractResult::Failed;
			if (!SafeName(name) || !PlainKind(info)) return ZipExtractResult::Refused;
			if ((info.flag & 1) != 0) return ZipExtractResult::Failed; // encrypted
			// Sizes from the central directory: the reader never unpacks more than the entry's
			// stated size, and the writing below counts again.
			if (info.uncompressed_size > limits.entrybytes || info.uncompressed_size > limits.totalbytes - total) return ZipExtractResult::TooLarge;
			total += info.uncompressed_size;
			Entry entry;
			entry.size = info.uncompressed_size;
			entry.folder = name.back() == '/' || (info.external_fa >> 16 & 0170000) == 0040000;
			entry.name = std::move(name);
			entries.push_back(std::move(entry));
		}

		if (total > FreeBytes(folder)) return ZipExtractResult::NoSpace;

		uint64_t left = limits.totalbytes;
		int status = unzGoToFirstFile(zip.handle);
		for (const Entry& entry : entries)
		{
			if (status != UNZ_OK) return ZipExtractResult::Failed;
			if (entry.folder)
			{
				if (!MakeFolders(folder, entry.name)) return ZipExtractResult::Failed;
			}
			else
			{
				const ZipExtractResult written = WriteEntry(zip.handle, folder, entry, limits.entrybytes, left);
				if (written != ZipExtractResult::Done) return written;
			}
			status = unzGoToNextFile(zip.handle);
		}
		return ZipExtractResult::Done;
	}
}
