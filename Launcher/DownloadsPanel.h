#pragma once

#include "Page.h"

namespace Orvex::Hub
{
	// The mods page: made at start-up and kept until exit, but never built or shown.
	class DownloadsPanel : public Page
	{
	public:
		using Page::Page;
	};
}
