/*
 * Opens a zip through minizip, lists its central directory into plain records and reads single
 * entries back by the directory position stored in each record. Plain entries are unpacked by
 * minizip; encrypted ones are fetched raw, decrypted by the cipher class here, then copied or
 * inflated. Listing and reading both move the one current-entry position inside the shared minizip
 * handle, so calls on one reader must not overlap. Lengths are 64-bit throughout and cut into
 * pieces for the libraries.
 */
#include "ZipReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include <minizip/unzip.h>
#include <zlib.h>

namespace Orvex::Platform
{
	namespace
	{
		// Largest piece handed to one minizip or zlib call, whose lengths are 32-bit.
		constexpr uint64_t ChunkSize = uint64_t(1) << 30;
		// The traditional cipher's header in front of every encrypted entry.
		constexpr uint64_t CryptHeaderSize = 12;

		unzFile ZipHandle(void* handle)
		{
			return static_cast<unzFile>(handle);
		}

		// The traditional zip cipher: three 32-bit keys stirred by every plain byte.
		class ZipCipher
		{
		public:
			// The password is fed through the same key update as the data, so its byte order
			// matters and the object is then ready for the entry's first encrypted byte.
			explicit ZipCipher(const std::string& password)
			{
				for (unsigned char c : password) Update(c);
			}

			// Works in place and carries the keys on from byte to byte, so an entry has to be
			// decrypted from its first header byte onwards, without gaps.
			void Decrypt(uint8_t* data, uint64_t count)
			{
				for (uint64_t i = 0; i < count; ++i)
				{
					const uint8_t plain = data[i] ^ KeyByte();
					// The keys advance on the plain byte, not the stored one, so the XOR has to
					// come first.
					Update(plain);
					data[i] = plain;
				}
			}

		private:
			uint32_t keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};

			// One table-driven CRC-32 step without the start and final inversion, since the cipher
			// uses the bare register as a key. The table is built once, on first use.
			static uint32_t CrcStep(uint32_t crc, uint8_t byte)
			{
				static const std::array<uint32_t, 256> table = []
				{
					std::array<uint32_t, 256> t{};
					for (uint32_t n = 0; n < 256; ++n)
					{
						uint32_t c = n;
						for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
						t[n] = c;
					}
					return t;
				}();
				return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
			}

			// Derives the next mask byte from the low 16 bits of the third key without changing
			// any key. With keys[2] at 0x34567890, temp is 0x7892, and 0x7892 * 0x7893 shifted
			// right by 8 ends in 0xAB.
			uint8_t KeyByte() const
			{
				const uint32_t temp = (keys[2] | 2) & 0xFFFF;
				return uint8_t((temp * (temp ^ 1)) >> 8);
			}

			void Update(uint8_t c)
			{
				// The order is part of the cipher: the second key takes the first one's new low
				// byte, and the third takes the second one's new top byte. The arithmetic wraps at
				// 32 bits by design.
				keys[0] = CrcStep(keys[0], c);
				keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
				keys[2] = CrcStep(keys[2], uint8_t(keys[1] >> 24));
			}
		};

		// Succeeds only if the open entry yields exactly count bytes. A short read is continued;
		// an error or an early end fails.
		bool ReadCurrent(unzFile file, uint8_t* destination, uint64_t count)
		{
			uint64_t done = 0;
			while (done < count)
			{
				const unsigned piece = unsigned(std::min(count - done, ChunkSize));
				const int got = unzReadCurrentFile(file, destination + done, piece);
				if (got <= 0) return false;
				done += uint64_t(got);
			}
			// One byte more would mean the entry holds more than it announced.
			uint8_t extra = 0;
			return unzReadCurrentFile(file, &extra, 1) == 0;
		}

		// Unpacks a whole deflate stream held in memory. Input and output are refilled separately,
		// each only once its last piece is used up, so 2.5 GiB of input goes in as 1, 1 and 0.5
		// GiB.
		bool Inflate(const uint8_t* source, uint64_t sourcesize, uint8_t* destination, uint64_t size)
		{
			z_stream stream{};
			// Negative window bits select raw deflate, as zip entries carry no zlib header or
			// trailer.
			if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
			uint64_t consumed = 0;
			uint64_t produced = 0;
			int status = Z_OK;
			while (status == Z_OK)
			{
				if (stream.avail_in == 0 && consumed < sourcesize)
				{
					const uint64_t piece = std::min(sourcesize - consumed, ChunkSize);
					stream.next_in = const_cast<Bytef*>(source + consumed);
					stream.avail_in = uInt(piece);
					// Counts bytes handed to zlib, not bytes it has used; the same holds for
					// produced, which is why the final size test reads total_out.
					consumed += piece;
				}
				if (stream.avail_out == 0 && produced < size)
				{
					const uint64_t piece = std::min(size - produced, ChunkSize);
					stream.next_out = destination + produced;
					stream.avail_out = uInt(piece);
					produced += piece;
				}
				const uInt inbefore = stream.avail_in;
				const uInt outbefore = stream.avail_out;
				status = inflate(&stream, Z_NO_FLUSH);
				// No room left while the stream goes on, or no input left before its end.
				if (status == Z_BUF_ERROR || (status == Z_OK && inbefore == stream.avail_in && outbefore == stream.avail_out)) status = Z_DATA_ERROR;
			}
			// A stream that ends early with fewer bytes than announced fails too.
			const bool whole = status == Z_STREAM_END && stream.total_out == size;
			inflateEnd(&stream);
			return whole;
		}
	}

	ZipReader::~ZipReader()
	{
		if (handle != nullptr) unzClose(ZipHandle(handle));
	}

	std::unique_ptr<ZipReader> ZipReader::Open(const std::string& path)
	{
		// Only regular files get as far as minizip, and the size taken here later caps the buffer
		// for encrypted entries.
		struct stat status{};
		if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
		unzFile file = unzOpen64(path.c_str());
		if (file == nullptr) return nullptr;
		std::unique_ptr<ZipReader> archive(new ZipReader());
		archive->handle = file;
		archive->filesize = uint64_t(status.st_size);
		return archive;
	}

	uint64_t ZipReader::GetFileSize() const
	{
		return filesize;
	}

	// The walk stops at the first status other than UNZ_OK, so an error midway returns the entries
	// gathered up to then, just as the normal end does.
	std::vector<ZipEntryInfo> ZipReader::ListEntries(std::size_t namelimit)
	{
		std::vector<ZipEntryInfo> entries;
		unzFile file = ZipHandle(handle);
		std::vector<char> name(namelimit + 1);
		for (int status = unzGoToFirstFile(file); status == UNZ_OK; status = unzGoToNextFile(file))
		{
			unz_file_info64 info{};
			if (unzGetCurrentFileInfo64(file, &info, name.data(), uLong(namelimit), nullptr, 0, nullptr, 0) != UNZ_OK) break;
			unz64_file_pos position{};
			if (unzGetFilePos64(file, &position) != UNZ_OK) break;
			ZipEntryInfo entry;
			// size_filename is the full stored length even when the name was cut, so the smaller
			// value keeps the copy inside the buffer: a 12000-byte name with the default limit
			// gives 10240 bytes.
			entry.name.assign(name.data(), std::min<std::size_t>(info.size_filename, namelimit));
			entry.version = uint32_t(info.version);
			entry.versionneeded = uint32_t(info.version_needed);
			entry.flags = uint32_t(info.flag);
			entry.method = uint32_t(info.compression_method);
			entry.dosdate = uint32_t(info.dosDate);
			entry.crc = uint32_t(info.crc);
			entry.compressedsize = info.compressed_size;
			entry.uncompressedsize = info.uncompressed_size;
			entry.extralength = uint32_t(info.size_file_extra);
			entry.commentlength = uint32_t(info.size_file_comment);
			entry.disk = uint32_t(info.disk_num_start);
			entry.internalattributes = uint32_t(info.internal_fa);
			entry.externalattributes = uint32_t(info.external_fa);
			// This pair is what ReadEntry hands back to minizip to jump straight to the entry.
			entry.directoryoffset = position.pos_in_zip_directory;
			entry.fileindex = position.num_of_file;
			entries.push_back(std::move(entry));
		}
		return entries;
	}

	ZipReadResult ZipReader::ReadEntry(const ZipEntryInfo& entry, const std::string& password, void* destination)
	{
		unzFile file = ZipHandle(handle);
		unz64_file_pos position{entry.directoryoffset, entry.fileindex};
		// The entry must come from this archive's own listing, as its position means nothing in
		// another file.
		if (unzGoToFilePos64(file, &position) != UNZ_OK) return ZipReadResult::Failed;
		uint8_t* out = static_cast<uint8_t*>(destination);

		if (!entry.Encrypted())
		{
			if (unzOpenCurrentFile(file) != UNZ_OK) return ZipReadResult::Failed;
			const bool whole = ReadCurrent(file, out, entry.uncompressedsize);
			unzCloseCurrentFile(file);
			return whole ? ZipReadResult::Ok : ZipReadResult::Failed;
		}

		// The system's minizip cannot decrypt: read the stored bytes as they are, decrypt them here
		// and inflate them with zlib.
		if (entry.method != 0 && entry.method != Z_DEFLATED) return ZipReadResult::Failed;
		// Keeps the header bytes read below within the buffer, and stops a false size in the
		// directory from allocating more than the archive itself occupies.
		if (entry.compressedsize < CryptHeaderSize || entry.compressedsize > filesize) return ZipReadResult::Failed;
		int method = 0;
		int level = 0;
		// The final 1 asks for raw mode: minizip then returns the stored bytes, cipher header
		// included, without inflating them.
		if (unzOpenCurrentFile2(file, &method, &level, 1) != UNZ_OK) return ZipReadResult::Failed;
		std::vector<uint8_t> raw;
		raw.resize(entry.compressedsize);
		const bool whole = ReadCurrent(file, raw.data(), raw.size());
		unzCloseCurrentFile(file);
		if (!whole) return ZipReadResult::Failed;

		ZipCipher cipher(password);
		cipher.Decrypt(raw.data(), raw.size());
		// The header's last byte repeats the CRC's top byte, or with a trailing data descriptor
		// the top byte of the file time.
		const uint8_t check = (entry.flags & 8) != 0 ? uint8_t(entry.dosdate >> 8) : uint8_t(entry.crc >> 24);
		// One byte lets about 1 in 256 wrong passwords through; those yield garbage that fails to
		// inflate or shows up in the caller's CRC check. For a CRC of 0x1A2B3C4D the expected byte
		// is 0x1A.
		if (raw[CryptHeaderSize - 1] != check) return ZipReadResult::WrongPassword;

		const uint8_t* data = raw.data() + CryptHeaderSize;
		const uint64_t datasize = raw.size() - CryptHeaderSize;
		if (entry.method == 0)
		{
			// A stored entry's data is as long as its content, so 112 compressed bytes must
			// announce 100 uncompressed.
			if (datasize != entry.uncompressedsize) return ZipReadResult::Failed;
			if (datasize != 0) std::memcpy(out, data, datasize);
			return ZipReadResult::Ok;
		}
		return Inflate(data, datasize, out, entry.uncompressedsize) ? ZipReadResult::Ok : ZipReadResult::Failed;
	}

	// The running value goes into each further call, so the result is the same as for one pass
	// over all the bytes. A length of 0 returns 0 without touching data.
	uint32_t Crc32(const void* data, uint64_t length)
	{
		uLong crc = crc32(0L, Z_NULL, 0);
		const Bytef* bytes = static_cast<const Bytef*>(data);
		while (length > 0)
		{
			const uint64_t piece = std::min(length, ChunkSize);
			crc = crc32(crc, bytes, uInt(piece));
			bytes += piece;
			length -= piece;
		}
		return uint32_t(crc);
	}
}
