#pragma once

#include "TilePage.h"

namespace Orvex::Hub
{
	// The community page: the community site's forums, blogs, gallery and videos.
	class CommunityPanel : public TilePage
	{
	public:
		using TilePage::TilePage;

	protected:
		const char16_t* Title() const override;
		const TileSpec* Tiles() const override;
	};
}
