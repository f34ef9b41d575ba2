#pragma once

#include "TilePage.h"

namespace Orvex::Hub
{
	// The learn page: the introduction, entities, the entity component system and plug-ins.
	class LearnPanel : public TilePage
	{
	public:
		using TilePage::TilePage;

	protected:
		const char16_t* Title() const override;
		const TileSpec* Tiles() const override;
	};
}
