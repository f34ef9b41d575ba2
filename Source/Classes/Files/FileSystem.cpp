#include "FileSystem.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "../../Platform/FileSystem.h"
#include "../Core/SystemName.h"
#include "../Core/Unicode.h"
#include "Buffer.h"
#include "Download.h"
#include "FilesMessages.h"
#include "Package.h"
#include "Path.h"
#include "Print.h"
#include "WebCache.h"

namespace Orvex
{
	namespace
	{
		using Identity = std::pair<uint64_t, uint64_t>;

		std::string SystemPath(const WString& path)
		{
			return Core::ResolvePath(path);
		}

		// A name about to be given: its folder may be spelled in another letter case, but the
		// name itself is taken as written, so a rename that only changes case does happen.
		std::string NewSystemPath(const WString& path)
		{
			const WString fixed = FixPath(path);
			const auto slash = fixed.rfind(u'/');
			if (slash == std::u16string::npos) return Utf16ToSystemName(fixed);
			if (slash == 0) return Utf16ToSystemName(fixed);
			return SystemPath(WString(fixed.substr(0, slash))) + Utf16ToSystemName(std::u16string_view(fixed).substr(slash));
		}

		std::string Join(const std::string& folder, const std::string& name)
		{
			return (!folder.empty() && folder.back() == '/') ? folder + name : folder + "/" + name;
		}

		WString Join(const WString& folder, const WString& name)
		{
			return (!folder.empty() && folder.back() == u'/') ? folder + name : folder + u"/" + name;
		}

		WString Quoted(const char16_t* message, const WString& path)
		{
			return WString(message) + u"\"" + path + u"\".";
		}

		bool IdentityOf(const std::string& path, Identity& identity)
		{
			Platform::FileInfo info;
			if (!Platform::GetFileInfo(path, info)) return false;
			identity = {info.device, info.inode};
			return true;
		}

		// Copies one file already known to be no URL; the same file under two names raises.
		// With throughlink false a link at the destination is replaced, not what it leads to.
		bool CopyLocalFile(const WString& source, const WString& destination, const std::string& systemsource, const std::string& systemdestination, bool throughlink = true)
		{
			Platform::FileInfo sourceinfo, destinationinfo;
			const bool sourceexists = Platform::GetFileInfo(systemsource, sourceinfo);
			if (sourceexists && Platform::GetFileInfo(systemdestination, destinationinfo, throughlink) && sourceinfo.device == destinationinfo.device && sourceinfo.inode == destinationinfo.inode)
			{
				RuntimeError(FilesMessages::CopyFileSame);
			}
			switch (Platform::CopyFileData(systemsource, systemdestination, sourceinfo.mode, throughlink))
			{
			case Platform::CopyResult::Done:
				return true;
			case Platform::CopyResult::ReadFailed:
				Print(Quoted(FilesMessages::FailedToReadFile, source));
				return false;
			case Platform::CopyResult::WriteFailed:
				Print(Quoted(FilesMessages::FailedToWriteFile, destination));
				return false;
			}
			return false;
		}

		// destinations holds every folder this copy writes into, so a destination inside the
		// source is not copied into itself again and again. Links already in the destination are
		// replaced as links: nothing outside the destination is written through them.
		bool CopyTree(const std::string& source, const std::string& destination, bool recursive, std::set<Identity>& destinations)
		{
			std::vector<Platform::DirEntry> entries;
			Platform::ListDir(source, entries);
			for (const auto& entry : entries)
			{
				const std::string from = Join(source, entry.name);
				const std::string to = Join(destination, entry.name);
				if (entry.link)
				{
					std::string target;
					if (!Platform::ReadLink(from, target) || !Platform::MakeLink(target, to)) return false;
				}
				else if (entry.kind == Platform::FileKind::File)
				{
					if (!CopyLocalFile(SystemNameToUtf16(from), SystemNameToUtf16(to), from, to, false)) return false;
				}
				else if (entry.kind == Platform::FileKind::Directory && recursive)
				{
					Identity identity;
					if (IdentityOf(from, identity) && destinations.count(identity)) continue;
					Platform::FileInfo info;
					const bool exists = Platform::GetFileInfo(to, info, false);
					if (exists && info.kind == Platform::FileKind::Link && !Platform::RemoveFile(to)) return false;
					if (!(exists && info.kind == Platform::FileKind::Directory) && !Platform::MakeDir(to)) return false;
					if (IdentityOf(to, identity)) destinations.insert(identity);
					if (!CopyTree(from, to, true, destinations)) return false;
				}
			}
			return true;
		}

		// The file-name index is process-wide by nature: FindFile from any thread shares it.
		struct FileIndex
		{
			std::mutex lock;
			WString root;
			std::map<WString, WString> files;
		};

		FileIndex& GetFileIndex()
		{
			static FileIndex index;
			return index;
		}

		// Links to folders are not followed: a link to an ancestor would never end.
		void BuildFileIndex(const WString& folder, const std::string& systemfolder, std::map<WString, WString>& files)
		{
			std::vector<Platform::DirEntry> entries;
			Platform::ListDir(systemfolder, entries);
			for (const auto& entry : entries)
			{
				const WString path = Join(folder, SystemNameToUtf16(entry.name));
				if (entry.kind == Platform::FileKind::File)
				{
					files[SystemNameToUtf16(entry.name).Lower()] = path;
				}
				else if (entry.kind == Platform::FileKind::Directory && !entry.link)
				{
					BuildFileIndex(path, Join(systemfolder, entry.name), files);
				}
			}
		}

		void RebuildFileIndex(FileIndex& index)
		{
			index.root = CurrentDir();
			index.files.clear();
			if (!index.root.empty() && !IsUrl(index.root)) BuildFileIndex(index.root, SystemPath(index.root), index.files);
		}

		WString ResolveNameCase(const WString& folder, const WString& name)
		{
			if (name == u"." || name == u"..") return name;
			const WString lower = name.Lower();
			WString found;
			for (const auto& entry : LoadDir(folder, LOADDIR_FILES | LOADDIR_DIRS))
			{
				if (entry == name) return entry;
				if (found.empty() && entry.Lower() == lower) found = entry;
			}
			return found;
		}
	}

	WString ResolvePathCase(const WString& path)
	{
		if (path.empty()) return WString();
		if (path.starts_with(u"http://") || path.starts_with(u"https://")) return path;
		std::vector<WString> pieces = FixPath(path).Split(u"/");
		WString result;
		std::size_t first = 0;
		if (pieces[0].find(u':') != std::u16string::npos)
		{
			result = pieces[0].Upper();
			first = 1;
		}
		else if (pieces[0].empty())
		{
			result = u"/";
			first = 1;
		}
		for (std::size_t i = first; i < pieces.size(); ++i)
		{
			if (pieces[i].empty()) continue;
			const WString name = ResolveNameCase(result, pieces[i]);
			if (name.empty()) return WString();
			result = result.empty() ? name : Join(result, name);
		}
		return result;
	}

	int FileType(const WString& path)
	{
		// Asking for a URL downloads it into the web cache unless it is there already.
		if (IsUrl(path)) return Core::UrlFileType(path);
		Platform::FileInfo info;
		if (Platform::GetFileInfo(SystemPath(path), info))
		{
			if (info.kind == Platform::FileKind::Directory) return FILETYPE_DIR;
			if (info.kind == Platform::FileKind::File) return FILETYPE_FILE;
		}
		// Whatever is not on disk may still be inside a loaded package.
		return Core::PackagedFileType(path);
	}

	int64_t FileSize(const WString& path)
	{
		Platform::FileInfo info;
		return Platform::GetFileInfo(SystemPath(FixPath(path)), info) ? info.size : -1;
	}

	int64_t FileTime(const WString& path)
	{
		Platform::FileInfo info;
		return Platform::GetFileInfo(SystemPath(FixPath(path)), info) ? info.modified : 0;
	}

	bool SetFileTime(const WString& path, int64_t time)
	{
		const std::string systempath = SystemPath(path);
		Platform::FileInfo info;
		if (!Platform::GetFileInfo(systempath, info)) return false;
		if (!Platform::SetFileTimes(systempath, time, 0, info.accessed, info.accessednsec)) return false;
		// The kernel clamps or cuts a time the file system cannot hold and still succeeds: what
		// reads back tells, and a file whose time did not take keeps the one it had.
		Platform::FileInfo written;
		if (Platform::GetFileInfo(systempath, written) && written.modified == time && written.modifiednsec == 0) return true;
		Platform::SetFileTimes(systempath, info.modified, info.modifiednsec, info.accessed, info.accessednsec);
		return false;
	}

	bool FileHidden(const WString& path)
	{
		Platform::FileInfo info;
		if (!Platform::GetFileInfo(SystemPath(path), info, false)) return true;
		const WString name = StripDir(RealPath(path));
		return !name.empty() && name[0] == u'.';
	}

	bool HideFile(const WString& path)
	{
		return FileHidden(path);
	}

	std::vector<WString> LoadDir(const WString& path, int flags)
	{
		std::vector<WString> names;
		const WString real = RealPath(path);
		if (real.empty() || IsUrl(real)) return names;
		std::vector<Platform::DirEntry> entries;
		Platform::ListDir(SystemPath(real), entries);
		for (const auto& entry : entries)
		{
			const bool listed = entry.kind == Platform::FileKind::File ? (flags & LOADDIR_FILES) != 0
				: entry.kind == Platform::FileKind::Directory ? (flags & LOADDIR_DIRS) != 0
				: true;
			if (!listed) continue;
			// A name that would lead elsewhere when given back ("\\" is a separator to the engine)
			// is left out: every name listed opens. Bytes that are no UTF-8 travel escaped and come
			// back as they were.
			WString name = SystemNameToUtf16(entry.name);
			if (entry.name.find('\\') != std::string::npos || Utf16ToSystemName(name) != entry.name) continue;
			names.push_back(std::move(name));
		}
		return names;
	}

	std::vector<String> LoadDir(const WString& path)
	{
		std::vector<String> names;
		for (const auto& name : LoadDir(path, LOADDIR_FILES | LOADDIR_DIRS)) names.push_back(name.ToString());
		return names;
	}

	WString FindFile(const WString& name)
	{
		auto& index = GetFileIndex();
		WString found;
		{
			std::lock_guard<std::mutex> guard(index.lock);
			if (index.files.empty() || index.root != CurrentDir()) RebuildFileIndex(index);
			const auto it = index.files.find(name.Lower());
			if (it == index.files.end()) return WString();
			found = it->second;
		}
		return FileType(found) == FILETYPE_FILE ? found : WString();
	}

	bool RefreshFileIndex()
	{
		auto& index = GetFileIndex();
		std::lock_guard<std::mutex> guard(index.lock);
		RebuildFileIndex(index);
		return true;
	}

	void ClearFileIndex()
	{
		auto& index = GetFileIndex();
		std::lock_guard<std::mutex> guard(index.lock);
		index.root.clear();
		index.files.clear();
	}

	String LoadString(const WString& path)
	{
		auto buffer = LoadBuffer(path);
		if (!buffer || buffer->GetSize() == 0) return String();
		return String(static_cast<const char*>(buffer->GetData()), buffer->GetSize());
	}

	WString LoadWString(const WString& path)
	{
		const String bytes = LoadString(path);
		if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
		{
			std::u16string text;
			for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
			{
				const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
				if (unit == 0) break;
				text.push_back(unit);
			}
			return WString(std::move(text));
		}
		return WString(std::string(bytes.c_str()));
	}

	bool CreateDir(const WString& path, bool recursive)
	{
		// No text names no folder; its real path would be the working folder.
		if (FixPath(path).empty()) return false;
		if (FileType(path) == FILETYPE_DIR) return true;
		// "." and ".." are resolved in the text first, so x/a/../b makes x/b and no stray x/a.
		const WString fixed = RealPath(path);
		if (fixed.empty() || IsUrl(fixed)) return false;
		if (!recursive) return Platform::MakeDir(SystemPath(fixed));
		for (std::size_t slash = fixed.find(u'/', 1);; slash = fixed.find(u'/', slash + 1))
		{
			// Every folder from the root down: the root itself and drive pieces always exist.
			const WString prefix(fixed.substr(0, slash));
			if (prefix.back() != u':' && prefix.back() != u'/' && FileType(prefix) != FILETYPE_DIR)
			{
				// Another thread may have made it in the meantime.
				if (!Platform::MakeDir(SystemPath(prefix)) && FileType(prefix) != FILETYPE_DIR) return false;
			}
			if (slash == std::u16string::npos) return true;
		}
	}

	bool DeleteDir(const WString& path, bool recursive)
	{
		const std::string systempath = SystemPath(FixPath(path));
		Platform::FileInfo info;
		if (!Platform::GetFileInfo(systempath, info, false)) return false;
		// A link to a folder goes as a link; what it points to is not ours to delete.
		if (info.kind == Platform::FileKind::Link) return Platform::RemoveFile(systempath);
		return recursive ? Platform::RemoveTree(systempath) : Platform::RemoveDir(systempath);
	}

	bool DeleteFile(const WString& path)
	{
		const WString real = RealPath(path);
		if (real.empty() || IsUrl(real)) return false;
		return Platform::RemoveFile(SystemPath(real));
	}

	bool CreateEmptyFile(const WString& path)
	{
		if (IsUrl(path)) return false;
		return Platform::WriteWholeFile(SystemPath(path), std::string());
	}

	bool CopyFile(const WString& source, const WString& destination)
	{
		// A URL is copied by downloading it (past the web cache); a URL is never a destination.
		if (IsUrl(source)) return !IsUrl(destination) && DownloadFile(source, destination);
		const WString realsource = RealPath(source);
		if (!realsource.empty() && realsource == RealPath(destination)) RuntimeError(FilesMessages::CopyFileSame);
		const WString from = FixPath(source);
		const WString to = FixPath(destination);
		if (IsUrl(destination))
		{
			Print(Quoted(FilesMessages::FailedToWriteFile, to));
			return false;
		}
		return CopyLocalFile(from, to, SystemPath(from), SystemPath(to));
	}

	bool CopyDir(const WString& source, const WString& destination, bool recursive)
	{
		const WString realdestination = RealPath(destination);
		if (realdestination.empty() || FileType(realdestination) != FILETYPE_DIR) return false;
		const WString realsource = RealPath(source);
		if (realsource.empty() || IsUrl(realsource)) return true;
		const std::string systemdestination = SystemPath(realdestination);
		std::set<Identity> destinations;
		Identity identity;
		if (IdentityOf(systemdestination, identity)) destinations.insert(identity);
		return CopyTree(SystemPath(realsource), systemdestination, recursive, destinations);
	}

	bool RenameDir(const WString& oldpath, const WString& newpath)
	{
		return Platform::Rename(SystemPath(FixPath(oldpath)), NewSystemPath(newpath));
	}

	bool RenameFile(const WString& oldpath, const WString& newpath)
	{
		const WString from = RealPath(oldpath);
		const WString to = RealPath(newpath);
		if (from.empty() || to.empty() || IsUrl(from) || IsUrl(to)) return false;
		return Platform::Rename(SystemPath(from), NewSystemPath(to));
	}

	bool OpenDir(const WString& path)
	{
		const WString real = RealPath(path);
		if (real.empty() || IsUrl(real)) return false;
		const std::string systempath = SystemPath(real);
		Platform::FileInfo info;
		if (!Platform::GetFileInfo(systempath, info)) return false;
		return Platform::ShowInFileBrowser(systempath, info.kind == Platform::FileKind::Directory);
	}
}
