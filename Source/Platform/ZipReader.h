#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Reading zip archives entry by entry, for packages; the package code above sees plain records.
namespace Orvex::Platform
{
	// One entry as the archive's central directory describes it.
	struct ZipEntryInfo
	{
		std::string name; // the stored bytes, no decoding
		uint32_t version = 0;
		uint32_t versionneeded = 0;
		uint32_t flags = 0;
		uint32_t method = 0;
		uint32_t dosdate = 0;
		uint32_t crc = 0;
		uint64_t compressedsize = 0;
		uint64_t uncompressedsize = 0;
		uint32_t extralength = 0;
		uint32_t commentlength = 0;
		uint32_t disk = 0;
		uint32_t internalattributes = 0;
		uint32_t externalattributes = 0;
		// Where the entry sits in the central directory: reaching it again needs no scan.
		uint64_t directoryoffset = 0;
		uint64_t fileindex = 0;

		bool Encrypted() const { return (flags & 1) != 0; }
	};

	enum class ZipReadResult
	{
		Ok,
		Failed,       // unreadable, unsupported method, truncated, or more bytes than announced
		WrongPassword // the encryption header's check byte did not match
	};

	class ZipReader
	{
	public:
		ZipReader(const ZipReader&) = delete;
		ZipReader& operator=(const ZipReader&) = delete;
		~ZipReader();

		// Null when the file cannot be opened or is no zip archive.
		static std::unique_ptr<ZipReader> Open(const std::string& path);

		// Size of the archive file in bytes.
		uint64_t GetFileSize() const;

		// Every entry in archive order. Names are cut at namelimit bytes.
		std::vector<ZipEntryInfo> ListEntries(std::size_t namelimit = 10240);

		// Reads the entry's uncompressed bytes into destination, which holds uncompressedsize
		// bytes. Encrypted entries are decrypted with the traditional zip cipher and the password;
		// the caller checks the CRC, which is the only sure test of a right password.
		ZipReadResult ReadEntry(const ZipEntryInfo& entry, const std::string& password, void* destination);

	private:
		ZipReader() = default;
		void* handle = nullptr;
		uint64_t filesize = 0;
	};

	// The CRC-32 of zip and zlib (reflected polynomial 0xEDB88320, start and final inversion).
	uint32_t Crc32(const void* data, uint64_t length);
}
