#pragma once

#include "Page.h"

namespace Orvex::Hub
{
	// The learn page: links to the documentation and tutorials.
	class LearnPanel : public Page
	{
	public:
		using Page::Page;
	};
}
