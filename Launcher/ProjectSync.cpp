/*
 * Finds the template files a project lacks or holds in an older version, copies them in with
 * backups, and prepares the call of a diff program. CollectOutdatedFiles and UpdateFromTemplate
 * walk the template tree separately but share the time comparison and the skip rules, so a rule
 * changed in one walk has to change in the other, or the listed files and the copied files drift
 * apart. The copy itself is passed in as a function, and nothing is kept between calls.
 */
#include "ProjectSync.h"

#include <nlohmann/json.hpp>

#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/Print.h"
#include "Classes/Files/System.h"
#include "LauncherMessages.h"
#include "ProjectFiles.h"

namespace Orvex::Hub
{
	namespace
	{
		WString Quoted(const WString& text)
		{
			return WString(u"\"") + text + WString(u"\"");
		}

		// An empty part adds no separator.
		WString ProjectSyncJoin(const WString& folder, const WString& name)
		{
			if (folder.empty()) return name;
			if (name.empty()) return folder;
			return folder + WString(u"/") + name;
		}

		bool IsOutdated(const WString& templatefile, const WString& projectfile)
		{
			// A missing copy has time 0; times compare unsigned.
			return uint64_t(FileTime(projectfile)) < uint64_t(FileTime(templatefile));
		}
	}

	// relative stays in the template's spelling while projectdir moves down with each level: with
	// the title "Demo", the folder "$PROJECTNAME" is walked with that same relative path and a
	// projectdir ending in "/Demo".
	void ProjectSync::CollectOutdatedFiles(const WString& title, const WString& projectdir, const WString& templatedir,
		const WString& relative, std::vector<WString>& list, const nlohmann::json& settings)
	{
		const auto never = ProjectFiles::NeverCopyFiles(settings);
		for (const auto& name : LoadDir(ProjectSyncJoin(templatedir, relative), LOADDIR_FILES | LOADDIR_DIRS))
		{
			if (never.contains(name.Lower())) continue;
			const WString templatepath = ProjectSyncJoin(relative, name);
			const WString projectpath = ProjectSyncJoin(projectdir, ProjectFiles::ProjectSideName(name, title));
			// Each level checks its own entry, so everything below a linked folder is left out too.
			if (ProjectFiles::LeavesProject(projectpath, projectdir)) continue;
			const WString from = ProjectSyncJoin(templatedir, templatepath);
			const int type = FileType(from);
			if (type == FILETYPE_FILE)
			{
				if (IsOutdated(from, projectpath)) list.push_back(templatepath);
			}
			else if (type == FILETYPE_DIR)
			{
				CollectOutdatedFiles(title, projectpath, templatedir, templatepath, list, settings);
			}
		}
	}

	// Here templatedir moves down and projectdir stays at the project's root, so the link check
	// and the backup folder keep the root as their base. relative collects project-side names on
	// the way.
	bool ProjectSync::UpdateFromTemplate(const WString& title, const WString& relative, const WString& templatedir,
		const WString& projectdir, const nlohmann::json& settings, const CopyFunction& copy)
	{
		const auto never = ProjectFiles::NeverCopyFiles(settings);
		const WString projectfolder = ProjectSyncJoin(projectdir, relative);
		bool ok = true;
		for (const auto& name : LoadDir(templatedir, LOADDIR_FILES | LOADDIR_DIRS))
		{
			if (never.contains(name.Lower())) continue;
			const WString from = templatedir + WString(u"/") + name;
			const WString sidename = ProjectFiles::ProjectSideName(name, title);
			const int type = FileType(from);
			if (type == FILETYPE_DIR)
			{
				if (!UpdateFromTemplate(title, ProjectSyncJoin(relative, sidename), from, projectdir, settings, copy)) ok = false;
				continue;
			}
			if (type != FILETYPE_FILE) continue;
			const WString to = projectfolder + WString(u"/") + sidename;
			// Tested before the link check, so a linked file that is current causes neither a
			// message nor a failure.
			if (!IsOutdated(from, to)) continue;
			// Reading or backing up through a project's link would take outside bytes into the
			// project (or put the backup elsewhere); the page never lists these files.
			if (ProjectFiles::LeavesProject(to, projectdir))
			{
				Print(WString(LauncherMessages::OutsideProject) + Quoted(to));
				ok = false;
				continue;
			}

			// The folder is made when a file needs it, so a template folder with nothing outdated
			// leaves no empty folder behind.
			if (FileType(projectfolder) != FILETYPE_DIR && !CreateDir(projectfolder, true))
			{
				Print(WString(LauncherMessages::CreateDirectoryFailed) + Quoted(RealPath(projectfolder)));
				ok = false;
			}
			// A missing copy has nothing to save. The backup has to come before copy, which
			// replaces the file.
			if (FileType(to) == FILETYPE_FILE)
			{
				const WString backupfolder = ProjectSyncJoin(projectdir + WString(u"/backup"), relative);
				if (ProjectFiles::LeavesProject(backupfolder + WString(u"/") + sidename, projectdir))
				{
					Print(WString(LauncherMessages::OutsideProject) + Quoted(backupfolder));
					ok = false;
					continue;
				}
				if (FileType(backupfolder) != FILETYPE_DIR && !CreateDir(backupfolder, true))
				{
					Print(WString(LauncherMessages::CreateFolderFailed) + Quoted(backupfolder));
					return false;
				}
				const WString backup = BackupPath(backupfolder, sidename);
				// The backup keeps the project's bytes exactly: the template copy would replace
				// placeholder words the user's file happens to hold.
				if (!CopyFile(to, backup))
				{
					Notify(WString(LauncherMessages::BackupCopyFailed) + Quoted(to) + WString(LauncherMessages::BackupCopyTo) + Quoted(backup));
					return false;
				}
			}
			// The template's time makes the file current for the next walk. It is set only after a
			// successful copy; otherwise a file that was not updated would look current and drop
			// out of the list.
			if (!copy(from, to) || !SetFileTime(to, FileTime(from))) ok = false;
		}
		return ok;
	}

	WString ProjectSync::BackupPath(const WString& folder, const WString& name)
	{
		const WString stem = folder + WString(u"/") + name + WString(u".bak");
		// With .bak1 and .bak2 present the result ends in .bak3; if .bak1 has been deleted, its
		// number is used again. A folder of that name counts as taken too.
		for (int32_t n = 1;; ++n)
		{
			const WString path = stem + WString(n);
			if (FileType(path) == FILETYPE_NONE) return path;
		}
	}

	std::vector<WString> ProjectSync::SplitCommandLine(const WString& line)
	{
		std::vector<WString> words;
		WString word;
		// Kept apart from the word's text so that an empty pair of quotes still gives an empty
		// argument. The line a "b c"d '' becomes three words: a, then b cd, then an empty one.
		bool inword = false;
		char16_t quote = 0;
		for (const char16_t c : line)
		{
			if (quote != 0)
			{
				if (c == quote)
					quote = 0;
				else
					word.push_back(c);
			}
			else if (c == u'"' || c == u'\'')
			{
				quote = c;
				inword = true;
			}
			else if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
			{
				if (inword) words.push_back(word);
				word.clear();
				inword = false;
			}
			else
			{
				word.push_back(c);
				inword = true;
			}
		}
		// Takes the last word, which no blank ended. A quote left open runs to the end of the
		// line, blanks included.
		if (inword) words.push_back(word);
		return words;
	}

	std::vector<WString> ProjectSync::DiffArguments(const WString& configured, const WString& templatefile, const WString& projectfile)
	{
		auto words = SplitCommandLine(configured.empty() ? WString(LauncherMessages::DefaultDiffCommand) : configured);
		for (WString& word : words)
		{
			// One pass over the word, so a path holding the other placeholder stays as it is.
			WString out;
			std::size_t at = 0;
			while (at < word.size())
			{
				// 13 and 12 are the lengths of the two placeholders and must change with them.
				// compare stops at the end of the word, so a shorter rest simply does not match.
				if (word.compare(at, 13, u"$TEMPLATEFILE") == 0)
				{
					out += templatefile;
					at += 13;
				}
				else if (word.compare(at, 12, u"$PROJECTFILE") == 0)
				{
					out += projectfile;
					at += 12;
				}
				else
				{
					out.push_back(word[at++]);
				}
			}
			word = out;
		}
		return words;
	}

	bool ProjectSync::IsDiffable(const WString& projectfile, const nlohmann::json& settings)
	{
		if (FileType(projectfile) != FILETYPE_FILE) return false;
		const WString extension = ExtractExt(projectfile).Lower();
		// A makefile ends here: it counts as text at creation but has no extension to match.
		if (extension.empty()) return false;
		for (const WString& entry : ProjectFiles::TextFileExtensions(settings))
		{
			if (entry == extension) return true;
		}
		return false;
	}
}
