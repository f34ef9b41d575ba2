#pragma once

#include "Page.h"

namespace Orvex::Hub
{
	// The community page: links to the community site's news, gallery and videos.
	class CommunityPanel : public Page
	{
	public:
		using Page::Page;
	};
}
