#include "InstallPanel.h"

// Installing, updating and removing the engine: the job, its worker and its completion.

namespace Orvex::Hub
{
	void InstallPanel::StartUpdate(bool install)
	{
	}

	void InstallPanel::Uninstall()
	{
	}

	bool InstallPanel::ProgressTick()
	{
		return true;
	}
}
