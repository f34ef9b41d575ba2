#pragma once

#include <functional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Core/WString.h"

namespace Orvex::Hub
{
	// The update of a project from its templates, apart from the page that shows it: which
	// template files the project lacks or has older, the copy with backups, and the diff
	// program's argument vector. settings is the client settings object.
	class ProjectSync
	{
	public:
		// The update copy of one file (the projects page's CopyTemplateFile).
		using CopyFunction = std::function<bool(const WString& source, const WString& destination)>;

		// Appends, in walk order, the template-relative paths ("Source/$PROJECTNAME.h":
		// placeholders as in the template) of the outdated files below templatedir + "/" +
		// relative (templatedir itself for an empty relative); projectdir is the project-side
		// folder of relative. "neverCopyFiles" names are skipped at any depth, and so is every
		// project file that is or lies below a symbolic link (ProjectFiles::LeavesProject).
		static void CollectOutdatedFiles(const WString& title, const WString& projectdir, const WString& templatedir,
			const WString& relative, std::vector<WString>& list, const nlohmann::json& settings);

		// Copies the outdated files below templatedir into projectdir + "/" + relative (the
		// project-side folder names of the walk so far), each project copy that exists first saved
		// byte for byte as backup/<relative>/<name>.bakN with the smallest free N. Copies get the
		// template's time. A failed backup stops this template at once (with a message box); other
		// failures are printed or counted and the rest is still copied. A project file or backup
		// folder reached through a symbolic link is neither read nor written: it is refused with a
		// printed line and counts as a failure. True when nothing failed.
		static bool UpdateFromTemplate(const WString& title, const WString& relative, const WString& templatedir,
			const WString& projectdir, const nlohmann::json& settings, const CopyFunction& copy);

		// folder + "/" + name + ".bak" + the smallest number from 1 naming nothing yet.
		static WString BackupPath(const WString& folder, const WString& name);

		// A configured command line as words: blanks separate them, a double- or single-quoted
		// stretch belongs to one word without its quotes. Nothing else is special.
		static std::vector<WString> SplitCommandLine(const WString& line);
		// The diff program's argument vector: the configured line (the default one when empty)
		// split into words, then "$TEMPLATEFILE" and "$PROJECTFILE" replaced inside each word, so
		// a path is always part of one argument whatever characters it holds.
		static std::vector<WString> DiffArguments(const WString& configured, const WString& templatefile, const WString& projectfile);

		// An existing file whose lower-cased extension is a "textFileExtensions" entry.
		static bool IsDiffable(const WString& projectfile, const nlohmann::json& settings);
	};
}
