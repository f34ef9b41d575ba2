#pragma once

#include "Page.h"

namespace Orvex::Hub
{
	// The projects page: the user's projects, new projects from templates and their updates.
	class ProjectsPanel : public Page
	{
	public:
		using Page::Page;
	};
}
