#include "ProjectsPanel.h"

namespace Orvex::Hub
{
	// The sync page is made empty and never opened until the update from templates fills it.

	void ProjectsPanel::BuildSyncPage() {}

	void ProjectsPanel::OpenSyncPage(std::size_t index) {}

	bool ProjectsPanel::HandleSyncEvent(const Event& event, bool& result)
	{
		return false;
	}

	void ProjectsPanel::UpdateDiffButton() {}
}
