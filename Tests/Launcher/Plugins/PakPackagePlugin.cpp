// A package plug-in for the mod installer's tests, standing in for the outside one the installer
// loads as "Plugins/VPK": it reads the game's "PACK" archives (a 12-byte header "PACK", the
// directory's offset and length; 64-byte directory entries of a 56-byte NUL-padded name, the
// file's offset and size, all little-endian). Names are matched in lower case.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PluginSDK/PluginInterface.h"

namespace
{
	struct PakFile
	{
		std::u16string name; // as stored
		std::u16string key; // lower case, for lookups
		std::string bytes;
	};

	struct Pak
	{
		// Kept in directory order, so when two entries share a key, Find returns the earlier one.
		std::vector<PakFile> files;
		// What the last ListFiles or LoadDir found, for GetLoadedFile.
		std::vector<std::u16string> listed;
	};

	std::u16string Lower(std::u16string text)
	{
		for (char16_t& c : text)
		{
			// Folds ASCII letters only and swaps one unit for one unit, so the length stays the
			// same. LoadDir depends on this when it cuts a stored name at a length measured on the
			// key.
			if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
		}
		return text;
	}

	// Enough UTF-8 for test paths: every unit below 0x800 and the rest of the basic plane.
	std::string Narrow(const char16_t* text)
	{
		std::string out;
		for (; *text != 0; ++text)
		{
			const char16_t c = *text;
			if (c < 0x80) out += char(c);
			else if (c < 0x800) out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
			else out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
		}
		return out;
	}

	uint32_t Word(const std::string& bytes, size_t at)
	{
		// The uint8_t casts keep bytes of 0x80 and above from being sign-extended. The bytes 40 01
		// 00 00 give 0x140, or 320. The caller must make sure that at + 3 is within the string.
		return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
	}

	std::u16string Folder(const char16_t* path)
	{
		// A null path and "/" both become the empty string, which LoadDir takes as the root;
		// "Maps//" becomes "maps".
		std::u16string folder = path != nullptr ? Lower(path) : std::u16string();
		while (!folder.empty() && folder.back() == u'/') folder.pop_back();
		return folder;
	}

	const PakFile* Find(void* package, const char16_t* path)
	{
		if (package == nullptr || path == nullptr) return nullptr;
		const std::u16string key = Lower(path);
		for (const PakFile& file : static_cast<Pak*>(package)->files)
		{
			if (file.key == key) return &file;
		}
		return nullptr;
	}
}

extern "C"
{
	int GetPluginInfo(char* buffer, int capacity)
	{
		static const char text[] = R"({"plugin": {"title": "PACK archives", "threadSafe": false}})";
		const int length = int(sizeof(text) - 1);
		// Cut to the capacity and written without a final NUL. The full length is returned either
		// way, so a caller can see that its buffer was too short.
		std::memcpy(buffer, text, size_t(length < capacity ? length : capacity));
		return length;
	}

	void* LoadPackage(const char16_t* path)
	{
		if (path == nullptr) return nullptr;
		std::FILE* file = std::fopen(Narrow(path).c_str(), "rb");
		if (file == nullptr) return nullptr;
		std::string bytes;
		char chunk[65536];
		// Reading stops once 64 MiB are held. A longer archive loads only if its directory and
		// files lie within the part read.
		for (size_t count; (count = std::fread(chunk, 1, sizeof(chunk), file)) > 0 && bytes.size() < (size_t(64) << 20);) bytes.append(chunk, count);
		std::fclose(file);
		// The size test must come first: the header words at 4 and 8 need all 12 bytes.
		if (bytes.size() < 12 || bytes.compare(0, 4, "PACK") != 0) return nullptr;
		// Held in 64 bits so that adding two 32-bit values cannot wrap past the bounds checks.
		const uint64_t offset = Word(bytes, 4);
		const uint64_t length = Word(bytes, 8);
		// A whole number of entries inside the data keeps every read in the loop below in range. A
		// length of 0 gives an empty package.
		if (length % 64 != 0 || offset + length > bytes.size()) return nullptr;
		auto* pak = new Pak;
		for (uint64_t at = offset; at < offset + length; at += 64)
		{
			const uint64_t start = Word(bytes, size_t(at) + 56);
			const uint64_t size = Word(bytes, size_t(at) + 60);
			// One entry reaching past the end rejects the whole archive, and what was built so far
			// is freed.
			if (start + size > bytes.size())
			{
				delete pak;
				return nullptr;
			}
			PakFile entry;
			// A name filling all 56 bytes has no NUL, so the count ends it. Each byte becomes one
			// unit, without UTF-8 decoding.
			for (size_t i = 0; i < 56 && bytes[size_t(at) + i] != 0; ++i) entry.name += char16_t(uint8_t(bytes[size_t(at) + i]));
			entry.key = Lower(entry.name);
			entry.bytes = bytes.substr(size_t(start), size_t(size));
			pak->files.push_back(std::move(entry));
		}
		// The caller owns the result and gives it back through FreePackage.
		return pak;
	}

	void FreePackage(void* package)
	{
		delete static_cast<Pak*>(package);
	}

	int ReadStream(void* package, const char16_t* path, void* destination, uint64_t count)
	{
		const PakFile* file = Find(package, path);
		// The count must equal the stored size exactly, as FileSize reports it; there are no
		// partial reads.
		if (file == nullptr || destination == nullptr || count != file->bytes.size()) return 0;
		std::memcpy(destination, file->bytes.data(), file->bytes.size());
		return 1;
	}

	int FileType(void* package, const char16_t* path)
	{
		if (Find(package, path) != nullptr) return 1;
		// The closing slash keeps "maps" from matching "mapsold/a.bsp". Folders have no record of
		// their own here and exist only as the front part of file keys.
		const std::u16string folder = Folder(path) + u"/";
		for (const PakFile& file : static_cast<Pak*>(package)->files)
		{
			if (file.key.compare(0, folder.size(), folder) == 0) return 2;
		}
		return 0;
	}

	int FileSize(void* package, const char16_t* path)
	{
		const PakFile* file = Find(package, path);
		// An empty file and a missing one both give 0; FileType tells them apart.
		return file != nullptr ? int(file->bytes.size()) : 0;
	}

	int ListFiles(void* package)
	{
		Pak* pak = static_cast<Pak*>(package);
		pak->listed.clear();
		for (const PakFile& file : pak->files) pak->listed.push_back(file.name);
		return int(pak->listed.size());
	}

	// The names directly inside the folder: files with flag 1, folders with flag 2.
	int LoadDir(void* package, const char16_t* path, int flags)
	{
		Pak* pak = static_cast<Pak*>(package);
		pak->listed.clear();
		const std::u16string folder = Folder(path);
		// The root has an empty prefix, which every key matches.
		const std::u16string prefix = folder.empty() ? folder : folder + u"/";
		for (const PakFile& file : pak->files)
		{
			if (file.key.compare(0, prefix.size(), prefix) != 0) continue;
			// Matched on the key but cut from the stored name, so the listing keeps the archive's
			// case. For "Maps/Sub/a.bsp" under "maps", the rest is "Sub/a.bsp" and the name listed
			// is "Sub".
			const std::u16string rest = file.name.substr(prefix.size());
			const size_t slash = rest.find(u'/');
			const bool isfolder = slash != std::u16string::npos;
			const std::u16string name = isfolder ? rest.substr(0, slash) : rest;
			if ((isfolder ? (flags & 2) : (flags & 1)) == 0 || name.empty()) continue;
			bool seen = false;
			// A folder turns up once for each file below it but is listed a single time.
			for (const std::u16string& listed : pak->listed) seen = seen || listed == name;
			if (!seen) pak->listed.push_back(name);
		}
		return int(pak->listed.size());
	}

	const char16_t* GetLoadedFile(void* package, int index)
	{
		Pak* pak = static_cast<Pak*>(package);
		if (index < 0 || size_t(index) >= pak->listed.size()) return nullptr;
		// The pointer is into the listing, so it holds only until the next ListFiles, LoadDir or
		// FreePackage on this package.
		return pak->listed[size_t(index)].c_str();
	}
}
