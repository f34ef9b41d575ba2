/*
 * Passes the projects page's sync work on: page actions go to the object BuildSyncPage makes, file
 * comparison and copying to ProjectSync together with the current client settings. Until
 * BuildSyncPage has run, opening the page or updating its Diff button does nothing.
 */
#include "ProjectsPanel.h"

#include "Launcher.h"
#include "ProjectSync.h"
#include "SyncPage.h"

namespace Orvex::Hub
{
	void ProjectsPanel::BuildSyncPage()
	{
		sync = std::make_shared<SyncPage>(*this, launcher);
		sync->Build(syncPage);
	}

	void ProjectsPanel::OpenSyncPage(std::size_t index)
	{
		if (sync) sync->Open(index);
	}

	// Leaves result unset, so the caller has to form its own answer.
	bool ProjectsPanel::HandleSyncEvent(const Event& event, bool& result)
	{
		// The sync page listens to its own widgets and watcher.
		return false;
	}

	void ProjectsPanel::UpdateDiffButton()
	{
		if (sync) sync->UpdateDiffButton();
	}

	void ProjectsPanel::CollectOutdatedFiles(const WString& title, const WString& projectdir, const WString& templatedir,
		const WString& relative, std::vector<WString>& list)
	{
		ProjectSync::CollectOutdatedFiles(title, projectdir, templatedir, relative, list, launcher.clientsettings.Get());
	}

	bool ProjectsPanel::UpdateFromTemplate(const WString& title, const WString& relative, const WString& templatedir, const WString& projectdir)
	{
		// Copies go through the virtual CopyTemplateFile, so an override in a derived class
		// applies here too.
		return ProjectSync::UpdateFromTemplate(title, relative, templatedir, projectdir, launcher.clientsettings.Get(),
			[this](const WString& source, const WString& destination) { return CopyTemplateFile(source, destination); });
	}
}
