#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "../Assets/Asset.h"
#include "LoadFlags.h"

namespace Orvex
{
	class BufferStream;
	class Plugin;

	namespace Platform
	{
		class ZipReader;
		struct ZipEntryInfo;
	}

	// A zip archive, or an archive a plug-in reads, that joins the engine's file system once loaded:
	// ReadFile and FileType look into every loaded package, in load order, after the disk. Zip entry
	// names match without regard to ASCII letter case; a plug-in's archive matches as the plug-in
	// does. Reads of one package from several threads are serialised.
	class Package : public Asset
	{
	public:
		struct Entry
		{
			int32_t kind = 1;
			std::shared_ptr<Platform::ZipEntryInfo> info;
			WString name; // the stored bytes, each widened to one character
			uint64_t size = 0;
		};

		Package();
		~Package() override;

		// Closes the archive and lets go of a plug-in's archive; the entry table stays.
		void Reset() override;
		// Opens the archive at the path and adds its entries to the table (LOAD_QUIET: no line).
		// A file that is no zip archive is offered to the loaded plug-ins with a LoadPackage
		// function, in load order; the first that opens it serves the package.
		bool Reload(int32_t flags) override;
		// Packages are only loaded from their file: raises "Assert failed.".
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// Packages cannot be copied: null.
		std::shared_ptr<Asset> Copy() override;

		// The full paths of the files whose name (without folder) matches the wildcard pattern in
		// any letter case. Zip packages list nothing.
		virtual std::vector<WString> FindFiles(const WString& pattern);
		// Used for encrypted entries.
		virtual void SetPassword(const WString& password);
		// Zip: 1 for an entry of that name in any letter case (folders too), else 0. A plug-in's
		// archive: its answer, 2 for a folder.
		virtual int FileType(const WString& path);
		// The entry's uncompressed size; 0 when there is none.
		virtual uint64_t FileSize(const WString& path);
		// The names in a folder of a plug-in's archive (LoadDir's flags); zip packages list nothing.
		virtual std::vector<WString> LoadDir(const WString& path, int flags);
		// A read-only memory stream over the entry's bytes, or null when the entry is missing,
		// unreadable, or its bytes do not match their CRC (corruption or a wrong password).
		virtual std::shared_ptr<BufferStream> ReadFile(const WString& path);

		// The table, keyed by lower-cased name.
		const std::map<WString, Entry>& GetEntries() const;

		// The script type "PackageClass" and "LoadPackage".
		static void BindClass(lua_State* L);

	private:
		std::map<WString, Entry> entries;
		// Entries of the open archive for reads, by stored name and by lower-cased name (the first
		// of a name in archive order wins). Rebuilt with each archive, so a reload never reads
		// through entries of the archive it replaced.
		std::unordered_map<std::string, std::shared_ptr<Platform::ZipEntryInfo>> exactnames;
		std::unordered_map<std::u16string, std::shared_ptr<Platform::ZipEntryInfo>> foldednames;
		std::unique_ptr<Platform::ZipReader> archive;
		WString password;
		// The plug-in serving the package instead of a zip archive, and its handle of the archive.
		std::shared_ptr<Plugin> plugin;
		void* pluginpackage = nullptr;
		// A plug-in archive's files by lower-cased name without folder, built by the first FindFiles.
		std::map<WString, std::vector<WString>> nameindex;
		// One archive handle serves every read: one read at a time.
		std::mutex readlock;

		static WString Key(const WString& path);
		void Close();
		// Offers the file to the plug-ins; true when one opened it. Under the read lock.
		bool OpenWithPlugin();
		// ReadFile from a plug-in's archive. Under the read lock.
		std::shared_ptr<BufferStream> ReadPluginFile(const WString& path);
	};

	// Loads the zip archive at the path, or returns the package already loaded from it. Null when
	// the file is missing or no archive, or when the path was loaded as another kind of asset.
	std::shared_ptr<Package> LoadPackage(const WString& path, LoadFlags flags = LOAD_DEFAULT);

	// The CRC-32 of zip and zlib; 0 for a length of 0 or less.
	uint32_t Crc32(const void* data, int32_t length);

	namespace Core
	{
		// ReadFile's package step: the first loaded package that has the entry.
		std::shared_ptr<Stream> ReadPackagedFile(const WString& path);
		// FileType's package step: the first non-zero answer of the loaded packages.
		int PackagedFileType(const WString& path);
	}
}
