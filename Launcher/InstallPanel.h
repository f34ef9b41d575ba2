#pragma once

#include "Page.h"

namespace Orvex::Hub
{
	// The updates page: engine version channels, installs, updates and removal.
	class InstallPanel : public Page
	{
	public:
		using Page::Page;
	};
}
