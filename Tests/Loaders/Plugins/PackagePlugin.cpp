// A package plug-in for the tests. Its archives are text files: the line "TESTPACK", then one
// line per file, "path<TAB>content". Lookups ignore ASCII letter case.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
	// names and contents run in parallel: one index gives a file's path and its bytes.
	struct Archive
	{
		std::vector<std::u16string> names;
		std::vector<std::string> contents;
		// What GetLoadedFile answers: every file after ListFiles, a folder's entries after LoadDir.
		std::vector<std::u16string> loaded;
	};

	// Counts only archives that LoadPackage handed out, so a failed load needs no FreePackage to
	// balance it.
	int packagesopen = 0;

	// Keeps the length unchanged, so an offset found in the lowered text also fits the original.
	// LoadDir relies on this.
	std::u16string Lower(std::u16string text)
	{
		for (char16_t& c : text)
		{
			if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
		}
		return text;
	}

	// Turns each byte into one unit without decoding UTF-8, so only ASCII paths come through as
	// written.
	std::u16string Widen(const std::string& text)
	{
		return std::u16string(text.begin(), text.end());
	}

	// Returns the index of the first match, so of two equal paths the earlier line wins, or -1 if
	// there is none.
	int Find(const Archive* archive, const char16_t* path)
	{
		const std::u16string key = Lower(path);
		for (std::size_t index = 0; index < archive->names.size(); ++index)
		{
			if (Lower(archive->names[index]) == key) return int(index);
		}
		return -1;
	}
}

extern "C"
{
	// Returns the full length even if capacity cut the copy short, and writes no closing zero.
	int GetPluginInfo(char* buffer, int capacity)
	{
		static const char text[] = R"({"plugin": {"title": "Package plug-in"}})";
		const int length = int(sizeof(text) - 1);
		std::memcpy(buffer, text, std::size_t(length < capacity ? length : capacity));
		return length;
	}

	void* LoadPackage(const char16_t* path)
	{
		std::string narrow;
		for (const char16_t* c = path; *c != 0; ++c) narrow.push_back(char(*c));
		// Binary mode keeps line ends as they are, so a first line ending in CR LF does not match
		// the check below.
		std::FILE* file = std::fopen(narrow.c_str(), "rb");
		if (file == nullptr) return nullptr;
		std::string text;
		char chunk[4096];
		for (std::size_t count; (count = std::fread(chunk, 1, sizeof(chunk), file)) != 0;) text.append(chunk, count);
		std::fclose(file);
		if (text.rfind("TESTPACK\n", 0) != 0) return nullptr;
		auto* archive = new Archive;
		// The length of "TESTPACK" and its line feed.
		std::size_t start = 9;
		while (start < text.size())
		{
			std::size_t end = text.find('\n', start);
			// The last line may lack a line feed.
			if (end == std::string::npos) end = text.size();
			const std::string line = text.substr(start, end - start);
			const std::size_t tab = line.find('\t');
			// Lines without a tab are skipped. Only the first tab splits, so the content may hold
			// more of them.
			if (tab != std::string::npos)
			{
				archive->names.push_back(Widen(line.substr(0, tab)));
				archive->contents.push_back(line.substr(tab + 1));
			}
			start = end + 1;
		}
		++packagesopen;
		return archive;
	}

	void FreePackage(void* package)
	{
		--packagesopen;
		delete static_cast<Archive*>(package);
	}

	// Answers 1 for a file, 2 for a folder and 0 for neither. Folders have no entries of their
	// own; one exists if some path begins with it.
	int FileType(void* package, const char16_t* path)
	{
		auto* archive = static_cast<Archive*>(package);
		if (Find(archive, path) >= 0) return 1;
		// The slash keeps "map" from matching "maps/a.txt".
		const std::u16string folder = Lower(path) + u"/";
		for (const std::u16string& name : archive->names)
		{
			if (Lower(name).rfind(folder, 0) == 0) return 2;
		}
		return 0;
	}

	int FileSize(void* package, const char16_t* path)
	{
		auto* archive = static_cast<Archive*>(package);
		const int index = Find(archive, path);
		// -1 marks a missing file, since 0 is the size of an empty one.
		return index < 0 ? -1 : int(archive->contents[std::size_t(index)].size());
	}

	int ReadStream(void* package, const char16_t* path, void* destination, uint64_t count)
	{
		auto* archive = static_cast<Archive*>(package);
		const int index = Find(archive, path);
		// Only whole reads work: count must equal the file's size, or nothing is copied.
		if (index < 0 || archive->contents[std::size_t(index)].size() != count) return 0;
		std::memcpy(destination, archive->contents[std::size_t(index)].data(), count);
		return 1;
	}

	int ListFiles(void* package)
	{
		auto* archive = static_cast<Archive*>(package);
		archive->loaded = archive->names;
		return int(archive->loaded.size());
	}

	// Lists the direct children of a folder, or the top level for an empty path. With
	// "maps/a.txt", "maps/sub/b.txt" and "maps/sub/c.txt", the path "maps" yields "a.txt" and
	// "sub" and returns 2.
	int LoadDir(void* package, const char16_t* path, int)
	{
		auto* archive = static_cast<Archive*>(package);
		archive->loaded.clear();
		std::u16string folder = Lower(path);
		if (!folder.empty()) folder += u"/";
		for (const std::u16string& name : archive->names)
		{
			if (Lower(name).rfind(folder, 0) != 0) continue;
			std::u16string entry = name.substr(folder.size());
			// Without a further slash, find gives npos and the whole rest is kept as a file name.
			entry = entry.substr(0, entry.find(u'/'));
			bool known = false;
			for (const std::u16string& listed : archive->loaded) known = known || listed == entry;
			if (!known) archive->loaded.push_back(entry);
		}
		return int(archive->loaded.size());
	}

	// The pointer belongs to the archive and holds until the next ListFiles or LoadDir, or
	// FreePackage.
	const char16_t* GetLoadedFile(void* package, int index)
	{
		auto* archive = static_cast<Archive*>(package);
		if (index < 0 || std::size_t(index) >= archive->loaded.size()) return nullptr;
		return archive->loaded[std::size_t(index)].c_str();
	}

	int TestPackagesOpen()
	{
		return packagesopen;
	}
}
