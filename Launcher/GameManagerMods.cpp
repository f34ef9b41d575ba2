/*
 * Installs and removes mods in the game folder, with one JSON record per mod as the only memory of
 * what was added. Install unpacks the archive into an extraction folder, refuses it on a bad mod
 * folder or a conflict, copies the entries while listing each in the record's "files", then
 * gathers map names and saves the record. A failed copy is undone from that same list, and
 * Uninstall later works from the saved one. The list therefore has to hold only what an install
 * really added, each folder ahead of its contents.
 */
#include "GameManager.h"

#include <exception>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Package.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/Print.h"
#include "Classes/Files/System.h"
#include "Classes/Loaders/Plugin.h"
#include "LauncherMessages.h"
#include "Platform/FileSystem.h"
#include "Platform/ZipArchive.h"

namespace Orvex::Hub
{
	namespace
	{
		using json = nlohmann::json;

		// Where the package plug-in lies, below the working directory (the engine folder).
		constexpr char16_t PackagePlugin[] = u"Plugins/VPK.so";

		enum class EntryKind
		{
			File,
			Folder,
			Other // links, devices: never copied, followed or deleted through
		};

		struct Entry
		{
			WString name;
			EntryKind kind = EntryKind::Other;
		};

		std::vector<Entry> ListEntries(const WString& folder)
		{
			std::vector<Entry> entries;
			std::vector<Platform::DirEntry> listed;
			Platform::ListDir(Core::ResolvePath(folder), listed);
			for (const auto& item : listed)
			{
				Entry entry;
				entry.name = Utf8ToUtf16(item.name);
				// The link test comes first, so a link to a folder stays Other and the recursive
				// walks built on this list cannot leave the tree through it.
				if (!item.link && item.kind == Platform::FileKind::File) entry.kind = EntryKind::File;
				else if (!item.link && item.kind == Platform::FileKind::Directory) entry.kind = EntryKind::Folder;
				entries.push_back(std::move(entry));
			}
			return entries;
		}

		// What is at the path itself: a link is Other, whatever it leads to.
		EntryKind KindAt(const WString& path)
		{
			Platform::FileInfo info;
			// A path that cannot be queried, such as one already deleted, is Other as well, so
			// TakeBack and Uninstall pass over it.
			if (!Platform::GetFileInfo(Core::ResolvePath(path), info, false)) return EntryKind::Other;
			return info.kind == Platform::FileKind::File ? EntryKind::File
				: info.kind == Platform::FileKind::Directory ? EntryKind::Folder
				: EntryKind::Other;
		}

		WString ModsJoin(const WString& folder, const WString& name)
		{
			// An empty folder must not add a separator: "/maps" would be an absolute path where
			// "maps" is meant.
			return folder.empty() ? name : folder + u"/" + name;
		}

		// A path that stays inside the folder it is joined to, whichever separator it was written with.
		bool StaysInside(const WString& path)
		{
			const WString fixed = path.Replace(u"\\", u"/");
			if (IsAbsolutePath(fixed)) return false;
			for (const WString& piece : fixed.Split(u"/"))
			{
				// Whole pieces are compared, so "a..b" passes while "maps\..\x" is refused, even
				// though it would end up inside again. An empty path passes too and means the
				// folder itself.
				if (piece == "..") return false;
			}
			return true;
		}

		// Text of the archive's own description is UTF-8; the folder it names crosses to the system.
		WString TextMember(const json& mod, const char* key)
		{
			const auto found = mod.find(key);
			if (found == mod.end() || !found->is_string()) return WString();
			return Utf8ToUtf16(found->get_ref<const std::string&>());
		}

		WString NamedModFolder(const json& mod)
		{
			// "subFolder" wins over "modFolder". Empty means that neither is given as text;
			// Install then falls back to defaultModFolder.
			const WString sub = TextMember(mod, "subFolder");
			return sub.empty() ? TextMember(mod, "modFolder") : sub;
		}

		void AppendPath(json& files, const WString& path)
		{
			json element;
			WStringToJson(element, path.Replace(u"\\", u"/"));
			files.push_back(std::move(element));
		}

		void FindConflictsBelow(const WString& base, const WString& source, const WString& target, std::vector<WString>& list)
		{
			const WString targetpath = ModsJoin(base, target);
			// Where the target folder does not exist, nothing below it can clash, so the walk ends
			// here. Folders present on both sides are merged and do not count as conflicts
			// themselves.
			if (FileType(targetpath) != FILETYPE_DIR) return;
			for (const Entry& entry : ListEntries(source))
			{
				const WString there = targetpath + u"/" + entry.name;
				if (entry.kind == EntryKind::File && FileType(there) != FILETYPE_NONE) list.push_back(target + u"/" + entry.name);
				else if (entry.kind == EntryKind::Folder && FileType(there) == FILETYPE_DIR) FindConflictsBelow(base, source + u"/" + entry.name, target + u"/" + entry.name, list);
			}
		}

		// Copies below target (relative to base), recording each made folder and copied file only
		// once it is there, so a failure can take back exactly what this install added.
		bool CopyBelow(const WString& base, const WString& source, const WString& target, json& files)
		{
			const WString targetpath = ModsJoin(base, target);
			// The folder copied into has to exist already; callers create it, and the recursion
			// below does so before it descends.
			if (FileType(targetpath) != FILETYPE_DIR) return false;
			const WString recorded = target.Replace(u"\\", u"/");
			for (const Entry& entry : ListEntries(source))
			{
				const WString there = targetpath + u"/" + entry.name;
				if (entry.kind == EntryKind::File)
				{
					if (!CopyFile(source + u"/" + entry.name, there)) return false;
					AppendPath(files, recorded + u"/" + entry.name);
				}
				else if (entry.kind == EntryKind::Folder)
				{
					if (FileType(there) != FILETYPE_DIR)
					{
						if (!CreateDir(there, false)) return false;
						// Recorded before the descent, so a folder precedes its contents in the
						// list, as TakeBack needs. A folder that was already there is not recorded
						// and so is not taken back.
						AppendPath(files, recorded + u"/" + entry.name);
					}
					if (!CopyBelow(base, source + u"/" + entry.name, target + u"/" + entry.name, files)) return false;
				}
			}
			return true;
		}

		// Removes, newest first, what the listed paths added below the game folder.
		void TakeBack(const WString& game, const json& files)
		{
			// With "mods" and "mods/a.txt" listed, the file goes first and the folder is empty by
			// its turn. Reading forwards would try to delete the folder while it is still filled.
			for (auto element = files.rbegin(); element != files.rend(); ++element)
			{
				const WString path = game + u"/" + JsonToWString(*element);
				const EntryKind kind = KindAt(path);
				if (kind == EntryKind::File) DeleteFile(path);
				else if (kind == EntryKind::Folder) DeleteDir(path, false);
			}
		}

		// Units above 255 become "?" and the rest are code points written as UTF-8, so every name
		// saves as valid text.
		std::string MapNameText(const std::u16string& name)
		{
			std::u16string narrowed;
			for (char16_t unit : name) narrowed += unit > 255 ? u'?' : unit;
			return Utf16ToUtf8(narrowed);
		}

		std::u16string MapKey(const WString& name)
		{
			// Narrowing happens before the name enters the set, so two names that would be saved
			// as the same text, such as "?x", are listed once.
			std::u16string key;
			for (char16_t unit : name) key += unit > 255 ? u'?' : unit;
			return key;
		}

		// Returns a reference into record, replacing a record or "mod" that is not an object.
		// Callers keep it while adding members, so record itself must not be reassigned meanwhile.
		json& ModObject(json& record)
		{
			if (!record.is_object()) record = json::object();
			json& mod = record["mod"];
			if (!mod.is_object()) mod = json::object();
			return mod;
		}
	}

	WString GameManager::DataFolder()
	{
		const WString appdata = GetPath(PATH_APPDATA);
		// Passing the empty path on, not a bare "/Talvoro", lets the callers stop before they
		// build a path at the file system's root.
		return appdata.empty() ? WString() : appdata + u"/Talvoro";
	}

	// Only the record is consulted: files removed from the game folder by hand do not change the
	// answer. A missing or misshapen record counts as not installed.
	bool GameManager::IsInstalled(int32_t id)
	{
		const WString data = DataFolder();
		if (data.empty()) return false;
		const json record = LoadJson(data + u"/Mods/" + WString(id) + u".json");
		if (!record.is_object()) return false;
		const auto mod = record.find("mod");
		if (mod == record.end() || !mod->is_object()) return false;
		const auto installed = mod->find("installed");
		return installed != mod->end() && installed->is_boolean() && installed->get<bool>();
	}

	bool GameManager::CopyModFolder(const WString& source, const WString& target, nlohmann::json& record)
	{
		json& files = ModObject(record)["files"];
		// An existing list is kept, so several copies can add to one record. After a failure the
		// entries made so far stay in it; nothing is taken back here.
		if (!files.is_array()) files = json::array();
		try
		{
			return CopyBelow(WString(), source, target, files);
		}
		catch (const std::exception&)
		{
			return false;
		}
	}

	bool GameManager::Install(int32_t id)
	{
		const WString data = DataFolder();
		// Nothing may be copied anywhere but into a found game folder.
		const WString game = data.empty() ? WString() : GetGameFolder();
		if (game.empty()) return false;
		const WString archive = data + u"/Downloads/" + WString(id) + u".zip";
		const WString records = data + u"/Mods";
		const WString extract = records + u"/" + WString(id);

		// Whatever an earlier attempt left here must not be installed with this archive.
		if (FileType(extract) != FILETYPE_NONE && !DeleteDir(extract, true) && !DeleteFile(extract)) return false;
		if (!CreateDir(extract, true)) return false;
		// A missing or damaged archive is a failed install, not an empty mod; one with a harmful
		// entry is refused whole.
		const Platform::ZipExtractResult unpacked = Platform::ExtractZip(Core::ResolvePath(archive), Core::ResolvePath(extract));
		if (unpacked != Platform::ZipExtractResult::Done)
		{
			const char* problem = unpacked == Platform::ZipExtractResult::TooManyEntries ? LauncherMessages::ModArchiveTooManyEntries
				: unpacked == Platform::ZipExtractResult::TooLarge ? LauncherMessages::ModArchiveTooLarge
				: unpacked == Platform::ZipExtractResult::NoSpace ? LauncherMessages::ModArchiveNoSpace
				: nullptr;
			if (problem != nullptr) Print(std::string(problem) + "\"" + Utf16ToUtf8(archive) + "\".");
			// Half an archive is of no use and may be large.
			DeleteDir(extract, true);
			return false;
		}

		// Without a usable mod.json, ModObject supplies an empty description and the mod goes to
		// the default folder.
		json record = LoadJson(extract + u"/mod.json");
		json& mod = ModObject(record);
		WString modfolder = NamedModFolder(mod);
		if (modfolder.empty()) modfolder = defaultModFolder;
		if (!StaysInside(modfolder)) return false;
		modfolder = FixPath(modfolder);

		json& files = mod["files"];
		// mod.json comes with the archive and may hold a "files" list of its own. Starting from an
		// empty one keeps TakeBack and Uninstall to what this install adds.
		files = json::array();
		// Deleted before the entries are listed, so the description is not copied into the game
		// folder as part of the mod.
		if (FileType(extract + u"/mod.json") == FILETYPE_FILE) DeleteFile(extract + u"/mod.json");
		const std::vector<Entry> entries = ListEntries(extract);

		conflicts.clear();
		for (const Entry& entry : entries)
		{
			const WString target = ModsJoin(modfolder, entry.name);
			if (entry.kind == EntryKind::Folder) FindConflictsBelow(game, extract + u"/" + entry.name, target, conflicts);
			else if (entry.kind == EntryKind::File && FileType(game + u"/" + target) != FILETYPE_NONE) conflicts.push_back(target);
		}
		if (!conflicts.empty()) return false;

		bool copied = true;
		try
		{
			for (const Entry& entry : entries)
			{
				if (entry.kind == EntryKind::Other) continue;
				// Created only once there is a file or folder to copy, so a mod without either
				// leaves no empty folder. Recording it here puts it ahead of its contents.
				if (!modfolder.empty() && FileType(game + u"/" + modfolder) != FILETYPE_DIR)
				{
					copied = CreateDir(game + u"/" + modfolder, false);
					if (!copied) break;
					AppendPath(files, modfolder);
				}
				const WString target = ModsJoin(modfolder, entry.name);
				if (entry.kind == EntryKind::File)
				{
					copied = CopyFile(extract + u"/" + entry.name, game + u"/" + target);
					if (!copied) break;
					AppendPath(files, target);
				}
				else
				{
					if (FileType(game + u"/" + target) != FILETYPE_DIR)
					{
						copied = CreateDir(game + u"/" + target, false);
						if (!copied) break;
						AppendPath(files, target);
					}
					copied = CopyBelow(game, extract + u"/" + entry.name, target, files);
					if (!copied) break;
				}
			}
		}
		catch (const std::exception&)
		{
			copied = false;
		}
		if (!copied)
		{
			// Exceptions end here as well; files then holds the steps that were finished, which is
			// what has to be undone.
			TakeBack(game, files);
			return false;
		}

		// Map names come from the mod's "maps" folder: "bsp" files (that spelling only), without
		// the "b_" models that share the extension.
		std::set<std::u16string> maps;
		for (const WString& name : LoadDir(extract + u"/maps", LOADDIR_FILES | LOADDIR_DIRS))
		{
			if (ExtractExt(name) == "bsp" && name.Left(2) != "b_") maps.insert(MapKey(StripExt(name)));
		}
		// Maps packed into the mod's package files count too, in any letter case. The game's
		// package format is read by an outside plug-in; without it those files add no maps.
		if (!packageplugin && FileType(PackagePlugin) == FILETYPE_FILE) packageplugin = LoadPlugin(u"Plugins/VPK");
		for (const Entry& entry : ListEntries(extract))
		{
			if (entry.kind != EntryKind::File || ExtractExt(entry.name).Lower() != u"pak") continue;
			const std::shared_ptr<Package> package = LoadPackage(extract + u"/" + entry.name);
			if (!package) continue;
			for (const WString& name : package->LoadDir(u"maps", LOADDIR_FILES | LOADDIR_DIRS))
			{
				if (ExtractExt(name).Lower() == u"bsp" && name.Left(2) != "b_") maps.insert(MapKey(StripExt(name)));
			}
		}
		json& maplist = mod["maps"];
		maplist = json::array();
		// The set has removed duplicates and sorted by character code, so "Zoo" comes before
		// "arena".
		for (const std::u16string& name : maps) maplist.push_back(MapNameText(name));

		if (FileType(records) != FILETYPE_DIR) CreateDir(records, false);
		// Not earlier: the map search above still reads the extracted files and packages.
		DeleteDir(extract, true);
		mod["installed"] = true;
		return SaveJson(record, records + u"/" + WString(id) + u".json");
	}

	bool GameManager::Uninstall(int32_t id)
	{
		const WString data = DataFolder();
		const WString game = data.empty() ? WString() : GetGameFolder();
		if (game.empty()) return false;
		const WString records = data + u"/Mods";
		const WString path = records + u"/" + WString(id) + u".json";
		json record = LoadJson(path);

		// Without a usable record nothing is deleted, but one marked not installed is still
		// written below.
		if (record.is_object() && record.contains("mod") && record["mod"].is_object())
		{
			const json& mod = record["mod"];
			std::vector<WString> folders;
			const auto files = mod.find("files");
			if (files != mod.end() && files->is_array())
			{
				for (const json& element : *files)
				{
					const WString file = JsonToWString(element);
					// The record is read back from disk, so its paths are checked again. An empty
					// one would name the game folder itself.
					if (file.empty() || !StaysInside(file)) continue;
					const WString there = game + u"/" + file;
					const EntryKind kind = KindAt(there);
					if (kind == EntryKind::File) DeleteFile(there);
					else if (kind == EntryKind::Folder) folders.push_back(file);
				}
			}
			// Folders wait until the listed files are gone, since the list names a folder before
			// its contents. One that still holds other files, such as a player's own, is kept.
			for (const WString& folder : folders)
			{
				if (HasNoFiles(game + u"/" + folder)) DeleteDir(game + u"/" + folder, true);
			}
			const WString modfolder = NamedModFolder(mod);
			// The folder the mod names is removed once it holds no files, even if it existed
			// before the install and so is missing from "files".
			if (!modfolder.empty() && StaysInside(modfolder) && KindAt(game + u"/" + modfolder) == EntryKind::Folder && HasNoFiles(game + u"/" + modfolder))
			{
				DeleteDir(game + u"/" + modfolder, true);
			}
		}

		ModObject(record)["installed"] = false;
		if (FileType(records) != FILETYPE_DIR) CreateDir(records, true);
		return SaveJson(record, path);
	}

	void FindConflicts(const WString& source, const WString& target, std::vector<WString>& list)
	{
		// With an empty base, target is used as given, and the reported paths begin with it.
		FindConflictsBelow(WString(), source, target, list);
	}

	bool HasNoFiles(const WString& folder)
	{
		for (const Entry& entry : ListEntries(folder))
		{
			// A tree of nothing but empty folders passes; a single file or link at any depth fails
			// it.
			if (entry.kind != EntryKind::Folder || !HasNoFiles(folder + u"/" + entry.name)) return false;
		}
		return true;
	}
}
