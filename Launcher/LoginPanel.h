#pragma once

#include "Page.h"

namespace Orvex::Hub
{
	// The sign-in form left of the background panel.
	class LoginPanel : public Page
	{
	public:
		using Page::Page;
	};
}
