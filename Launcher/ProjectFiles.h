#pragma once

#include <set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Core/WString.h"

namespace Orvex::Hub
{
	// What project creation, the project list and the update from templates share: the project
	// file, where templates live, how a template entry is named in a project, which files are
	// text, and the two copies. A project copy is current when its modification time is not
	// older than its template's; both copies keep the template's time so a fresh copy is current
	// and a file the user edited (newer) never counts as outdated.
	//
	// settings is the client settings object ("textFileExtensions", "neverCopyFiles").
	class ProjectFiles
	{
	public:
		// The file that marks a project folder, beside its sources.
		static constexpr char16_t ProjectFileName[] = u"Orvex.json";

		// engine folder + "/Templates/" + name
		static WString TemplateDir(const WString& enginedir, const WString& name);
		static WString ProjectFilePath(const WString& projectdir);

		// "$PROJECTNAME" becomes the title and "plist.txt" becomes "plist", for creation and
		// update alike, so a project made from a template matches it file for file.
		static WString ProjectSideName(const WString& name, const WString& title);

		// The non-empty "textFileExtensions" entries as stored.
		static std::vector<WString> TextFileExtensions(const nlohmann::json& settings);
		// The "neverCopyFiles" entries, lower-cased.
		static std::set<WString> NeverCopyFiles(const nlohmann::json& settings);

		// Creation: the lower-cased extension is listed, or the whole name is "makefile".
		static bool IsCreationTextFile(const WString& name, const nlohmann::json& settings);
		// Update: the extension as spelled is listed.
		static bool IsUpdateTextFile(const WString& name, const nlohmann::json& settings);

		// The creation copy of one file: text files get "$PROJECTNAME" and "$ORVEXPATH" replaced
		// (as UTF-8; in .pbxproj files each blank of the engine folder gets two backslashes before
		// it), other files are copied byte for byte. The copy gets the source's time.
		static bool CreationCopy(const WString& source, const WString& destination, const WString& title,
			const WString& enginedir, const nlohmann::json& settings);

		// The update copy of one file: in text files "$ORVEXPATH", "$PROJECTPATH" and
		// "$PROJECTNAME" are replaced (UTF-8); everything else, and every file when no extension
		// is listed, is copied byte for byte. The time is left to the caller. A destination not
		// below projectdir, or reached through a symbolic link below it, is refused with a line.
		static bool UpdateCopy(const WString& source, const WString& destination, const WString& title,
			const WString& projectdir, const WString& enginedir, const nlohmann::json& settings);

		// Whether writing destination could land outside projectdir: it is not below it, has a
		// "." or ".." piece, or is or lies below a symbolic link below projectdir. Files are
		// replaced through links, and a project from elsewhere decides where its links lead.
		static bool LeavesProject(const WString& destination, const WString& projectdir);

		// True when a file below the template folder is missing from the project or older there.
		// Entries named in "neverCopyFiles" are skipped at any depth, folders included, and so
		// are project files that lead out of the project (LeavesProject).
		static bool HasOutdatedFiles(const WString& title, const WString& projectdir, const WString& templatedir,
			const nlohmann::json& settings);

		// Copies the entries of templatedir + "/" + relative (the folder itself when relative is
		// empty) into destination, sub-folders too, with the creation copy and project-side names.
		// Existing files are overwritten. Stops at the first failure, with a printed line.
		static bool CopyTemplateFolder(const WString& templatedir, const WString& relative, const WString& destination,
			const WString& title, const WString& enginedir, const nlohmann::json& settings);

		// Builds a project in folder (made when missing) from the engine's "Common" template, then
		// the named one (missing templates are skipped), and writes its project file. Templates are
		// read by full path: the working directory is never changed.
		static bool CreateProject(const WString& name, const WString& folder, const WString& templatename,
			const WString& enginedir, const nlohmann::json& settings);

		// A name that would leave its location or name no folder at all ("/", "\", "." or "..").
		static bool IsUsableProjectName(const WString& name);

		// The non-empty names of the project file's "project"/"templates", in order; empty when
		// the file is missing or damaged.
		static std::vector<WString> ReadProjectTemplates(const WString& projectdir);
	};
}
