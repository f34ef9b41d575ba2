/*
 * Supplies the learn page's title and its fixed table of tiles to TilePage through two overrides.
 */
#include "LearnPanel.h"

#include "LauncherMessages.h"

namespace Orvex::Hub
{
	namespace
	{
		// Tiles() returns a bare pointer to this array without a length; static storage keeps that
		// pointer valid.
		const TilePage::TileSpec LearnTiles[TilePage::TileCount] = {
			{LauncherMessages::IntroductionTile, u"icons/intro.svg", 0.0f, 0.75f, 0.75f, "learn"},
			{LauncherMessages::EntitiesTile, u"icons/entity.svg", 0.8509804f, 0.3137255f, 0.0f, "learn/Entity"},
			{LauncherMessages::EcsTile, u"icons/ecs.svg", 0.0f, 0.7f, 0.3f, "learn/EntityComponentSystem"},
			{LauncherMessages::PluginsTile, u"icons/plugin.svg", 0.5f, 0.0f, 1.0f, "learn/Plugin"},
		};
	}

	const char16_t* LearnPanel::Title() const
	{
		return LauncherMessages::LearnTitle;
	}

	const TilePage::TileSpec* LearnPanel::Tiles() const
	{
		return LearnTiles;
	}
}
