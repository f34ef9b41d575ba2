#pragma once

#include "Page.h"

namespace Orvex::Hub
{
	// The settings page: the launcher's choices and the sign-out button.
	class SettingsPanel : public Page
	{
	public:
		using Page::Page;
	};
}
