/*
 * Serves files out of an archive, read either by the zip reader or by a plug-in. Reload tries the
 * zip reader first and fills the lookup tables from its entries, and only when that fails asks the
 * plug-ins for a handle. The queries then branch on which of the two is open. The read lock covers
 * the archive, the handle, the password and the tables built from them, so the private helpers
 * expect it to be held already. LoadPackage adds a package to the engine's list, which the two
 * functions in Core search in order.
 */
#include "Package.h"

#include <algorithm>

#include "../../Platform/ZipReader.h"
#include "../Core/GameEngine.h"
#include "../Core/Mutex.h"
#include "../Core/Unicode.h"
#include "../Loaders/Plugin.h"
#include "PluginSDK/PluginInterface.h"
#include "Buffer.h"
#include "BufferStream.h"
#include "FilesMessages.h"
#include "Path.h"
#include "Print.h"

namespace Orvex
{
	namespace
	{
		// Deflate cannot expand a byte to more than 1032: a larger announced size is a lie, and
		// allocating it would let a small archive claim any amount of memory.
		constexpr uint64_t MaxDeflateRatio = 1032;
		// Traditional zip encryption puts 12 bytes before an entry's data and counts them in the
		// compressed size.
		constexpr uint64_t CryptHeaderSize = 12;

		WString ShownPath(const WString& path)
		{
			const WString current = CurrentDir();
			// An empty directory would leave a bare "/" as the text to replace, which would hit
			// the path's own separators.
			if (current.empty()) return path;
			return path.Replace(current + u"/", WString());
		}

		// Whether the archive's size can hold the entry's announced size.
		bool Plausible(const Platform::ZipEntryInfo& info, uint64_t archivesize)
		{
			if (info.compressedsize > archivesize) return false;
			// The minimum keeps the subtraction from wrapping when an encrypted entry is shorter
			// than its header.
			const uint64_t stored = info.Encrypted() ? info.compressedsize - std::min(info.compressedsize, CryptHeaderSize) : info.compressedsize;
			if (info.method == 0) return info.uncompressedsize == stored;
			// Dividing avoids the overflow a multiplication could bring. With 10 stored bytes, a
			// size of 10320 gives 10 and passes, while 11352 gives 11 and is refused.
			if (info.method == 8) return info.uncompressedsize / MaxDeflateRatio <= stored;
			return false;
		}
	}

	Package::Package()
	{
		classname = "Package";
	}

	Package::~Package()
	{
		if (!path.empty()) Print(WString(FilesMessages::UnloadingPackage) + u"\"" + ShownPath(path) + u"\"");
		Close();
	}

	WString Package::Key(const WString& name)
	{
		// Brings a name into the form of the table's keys: UTF-8 bytes, each widened to one
		// character, then lower-cased. An "é" therefore counts as two characters here, just as it
		// does in the stored names.
		return WString(std::string(Utf16ToUtf8(FixPath(name)))).Lower();
	}

	void Package::Close()
	{
		archive.reset();
		exactnames.clear();
		foldednames.clear();
		nameindex.clear();
		// The handle goes back to the plug-in that made it, which is why the plug-in's own
		// reference is dropped last.
		if (plugin && pluginpackage != nullptr)
		{
			auto release = reinterpret_cast<PluginSDK::FreePackageFunction>(plugin->GetEntry("FreePackage"));
			Core::PluginCall call(*plugin, false);
			if (release != nullptr) release(pluginpackage);
		}
		// Cleared so that a second Close, such as the destructor's after a Reset, does not release
		// the handle twice.
		pluginpackage = nullptr;
		plugin.reset();
	}

	bool Package::OpenWithPlugin()
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return false;
		for (const std::shared_ptr<Plugin>& candidate : engine->GetPlugins())
		{
			auto open = reinterpret_cast<PluginSDK::LoadPackageFunction>(candidate->GetEntry("LoadPackage"));
			if (open == nullptr) continue;
			void* handle = nullptr;
			{
				Core::PluginCall call(*candidate, false);
				handle = open(path.c_str());
			}
			// A null handle means this plug-in does not know the format, so the next one gets its
			// turn.
			if (handle == nullptr) continue;
			plugin = candidate;
			pluginpackage = handle;
			return true;
		}
		return false;
	}

	void Package::Reset()
	{
		// Waits for a read in progress, because closing frees the archive that read is using.
		std::lock_guard<std::mutex> guard(readlock);
		Close();
	}

	bool Package::Reload(int32_t flags)
	{
		if ((flags & LOAD_QUIET) == 0) Print(WString(FilesMessages::LoadingPackage) + u"\"" + ShownPath(path) + u"\"");
		std::lock_guard<std::mutex> guard(readlock);
		// The old archive goes before the new one is opened, so a failed reload leaves nothing
		// open and ReadFile answers null.
		Close();
		archive = Platform::ZipReader::Open(Core::ResolvePath(path));
		if (!archive) return OpenWithPlugin();
		for (Platform::ZipEntryInfo& found : archive->ListEntries())
		{
			// One record is shared by the table and both lookup maps, and lives as long as one of
			// them holds it.
			auto info = std::make_shared<Platform::ZipEntryInfo>(std::move(found));
			Entry entry;
			entry.info = info;
			entry.name = WString(info->name);
			entry.size = info->uncompressedsize;
			const WString key = entry.name.Lower();
			// A read finds the first entry of a name, as a search through the archive would.
			exactnames.emplace(info->name, info);
			foldednames.emplace(key, info);
			entries[key] = std::move(entry);
		}
		return true;
	}

	bool Package::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		Assert(false);
		return false;
	}

	std::shared_ptr<Asset> Package::Copy()
	{
		return nullptr;
	}

	std::vector<WString> Package::FindFiles(const WString& pattern)
	{
		std::lock_guard<std::mutex> guard(readlock);
		if (!plugin || pluginpackage == nullptr) return {};
		// Built once per archive. If the plug-in lacks either function or lists no files, the
		// index stays empty and the next call asks again.
		if (nameindex.empty())
		{
			auto count = reinterpret_cast<PluginSDK::ListFilesFunction>(plugin->GetEntry("ListFiles"));
			auto name = reinterpret_cast<PluginSDK::GetLoadedFileFunction>(plugin->GetEntry("GetLoadedFile"));
			if (count != nullptr && name != nullptr)
			{
				Core::PluginCall call(*plugin, false);
				const int files = count(pluginpackage);
				for (int index = 0; index < files; ++index)
				{
					const WString file(name(pluginpackage, index));
					// "Maps/Start.map" is filed under "start.map". Files of the same name in
					// different folders share that key, so each keeps its full path.
					nameindex[StripDir(file).Lower()].push_back(file);
				}
			}
		}
		const WString lowered = pattern.Lower();
		std::vector<WString> found;
		// Results come sorted by lower-cased name, and in the plug-in's order within one name.
		for (const auto& [key, files] : nameindex)
		{
			if (key.MatchWildcard(lowered)) found.insert(found.end(), files.begin(), files.end());
		}
		return found;
	}

	void Package::SetPassword(const WString& newpassword)
	{
		std::lock_guard<std::mutex> guard(readlock);
		password = newpassword;
	}

	int Package::FileType(const WString& name)
	{
		std::lock_guard<std::mutex> guard(readlock);
		if (plugin && pluginpackage != nullptr)
		{
			auto type = reinterpret_cast<PluginSDK::FileTypeFunction>(plugin->GetEntry("FileType"));
			if (type == nullptr) return 0;
			// The plug-in gets the name with its separators fixed and in lower case.
			const WString lowered = FixPath(name).Lower();
			Core::PluginCall call(*plugin, false);
			return type(pluginpackage, lowered.c_str());
		}
		// The table survives Close, so a zip package still answers for its names after a Reset.
		return entries.count(Key(name)) != 0 ? 1 : 0;
	}

	uint64_t Package::FileSize(const WString& name)
	{
		std::lock_guard<std::mutex> guard(readlock);
		if (plugin && pluginpackage != nullptr)
		{
			auto size = reinterpret_cast<PluginSDK::FileSizeFunction>(plugin->GetEntry("FileSize"));
			if (size == nullptr) return 0;
			Core::PluginCall call(*plugin, false);
			// A negative answer means no file: widened with its sign it would read as a huge size.
			return uint64_t(std::max(size(pluginpackage, name.c_str()), 0));
		}
		auto found = entries.find(Key(name));
		return found == entries.end() ? 0 : found->second.size;
	}

	std::vector<WString> Package::LoadDir(const WString& name, int flags)
	{
		std::lock_guard<std::mutex> guard(readlock);
		if (!plugin || pluginpackage == nullptr) return {};
		return plugin->ListPackageDir(pluginpackage, FixPath(name), flags);
	}

	std::shared_ptr<BufferStream> Package::ReadFile(const WString& name)
	{
		const std::string stored = Utf16ToUtf8(FixPath(name));
		std::lock_guard<std::mutex> guard(readlock);
		if (!archive) return ReadPluginFile(name);
		std::shared_ptr<Platform::ZipEntryInfo> info;
		// The exact spelling goes first so that entries differing only in case stay reachable.
		// With "Readme" and "README" stored, each is found by its own name, and "readme" gives
		// whichever comes first in the archive.
		if (auto exact = exactnames.find(stored); exact != exactnames.end())
		{
			info = exact->second;
		}
		else if (auto folded = foldednames.find(WString(stored).Lower()); folded != foldednames.end())
		{
			info = folded->second;
		}
		if (!info) return nullptr;
		// Checked before the buffer is created, since the announced size decides how much memory
		// is asked for.
		if (!Plausible(*info, archive->GetFileSize())) return nullptr;

		std::shared_ptr<Buffer> buffer = CreateBuffer(info->uncompressedsize);
		// A buffer of another size could not get its memory, and reading into it would run past
		// its end.
		if (buffer->GetSize() != info->uncompressedsize) return nullptr;
		if (archive->ReadEntry(*info, Utf16ToUtf8(password), buffer->GetData()) != Platform::ZipReadResult::Ok) return nullptr;
		// Every read is checked: a wrong password can pass the cipher's one-byte test, and a
		// damaged entry must not be handed out as if it were whole.
		if (Platform::Crc32(buffer->GetData(), buffer->GetSize()) != info->crc) return nullptr;

		std::shared_ptr<BufferStream> stream = CreateBufferStream(buffer, name);
		stream->SetPackagePath(path);
		return stream;
	}

	std::shared_ptr<BufferStream> Package::ReadPluginFile(const WString& name)
	{
		if (!plugin || pluginpackage == nullptr) return nullptr;
		auto size = reinterpret_cast<PluginSDK::FileSizeFunction>(plugin->GetEntry("FileSize"));
		auto read = reinterpret_cast<PluginSDK::ReadStreamFunction>(plugin->GetEntry("ReadStream"));
		if (size == nullptr || read == nullptr) return nullptr;
		const WString fixed = FixPath(name);
		Core::PluginCall call(*plugin, false);
		const int bytes = size(pluginpackage, fixed.c_str());
		// A negative size means no file; widened to unsigned it would ask for an enormous buffer.
		if (bytes < 0) return nullptr;
		std::shared_ptr<Buffer> buffer = CreateBuffer(uint64_t(bytes));
		if (buffer->GetSize() != uint64_t(bytes)) return nullptr;
		if (read(pluginpackage, fixed.c_str(), buffer->GetData(), buffer->GetSize()) == 0) return nullptr;
		std::shared_ptr<BufferStream> stream = CreateBufferStream(buffer, name);
		stream->SetPackagePath(path);
		return stream;
	}

	const std::map<WString, Package::Entry>& Package::GetEntries() const
	{
		return entries;
	}

	std::shared_ptr<Package> LoadPackage(const WString& name, LoadFlags flags)
	{
		// The absolute form is what loaded assets are looked up by, so different spellings of one
		// path share a package.
		const WString absolute = RealPath(name);
		// The cast gives null when the path is held by another kind of asset.
		if (std::shared_ptr<Asset> loaded = FindLoadedAsset(absolute)) return std::dynamic_pointer_cast<Package>(loaded);
		auto package = std::make_shared<Package>();
		package->SetPath(absolute);
		if (!package->Reload(flags))
		{
			// A package that never loaded leaves without its unloading line.
			package->SetPath(WString());
			return nullptr;
		}
		package->RegisterLoadedAsset();
		Core::GameEngine* engine = GetGameEngine();
		// The engine's list has its own lock, apart from the package's read lock.
		MutexLock guard(*engine->packagelock);
		engine->packages.push_back(package);
		return package;
	}

	uint32_t Crc32(const void* data, int32_t length)
	{
		if (length <= 0 || data == nullptr) return 0;
		return Platform::Crc32(data, uint64_t(length));
	}

	namespace Core
	{
		std::shared_ptr<Stream> ReadPackagedFile(const WString& name)
		{
			GameEngine* engine = FindGameEngine();
			if (engine == nullptr) return nullptr;
			for (const std::shared_ptr<Package>& package : engine->GetPackages())
			{
				// An entry that fails its checks reads as null too, so a later package can still
				// supply the file.
				if (std::shared_ptr<BufferStream> stream = package->ReadFile(name)) return stream;
			}
			return nullptr;
		}

		int PackagedFileType(const WString& name)
		{
			GameEngine* engine = FindGameEngine();
			if (engine == nullptr) return 0;
			for (const std::shared_ptr<Package>& package : engine->GetPackages())
			{
				if (int type = package->FileType(name)) return type;
			}
			return 0;
		}
	}
}
