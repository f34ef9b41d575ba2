#pragma once

#include "Page.h"

namespace Orvex::Hub
{
	// The side navigation: the signed-in account, the client version and the items that choose which
	// page of the content area is shown (item i shows child i).
	class SidePanel : public Page
	{
	public:
		using Page::Page;
	};
}
