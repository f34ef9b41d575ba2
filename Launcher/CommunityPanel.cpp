/*
 * Supplies TilePage with what the community page shows, a title and a fixed table of TileCount
 * tiles, through two overrides. Each tile has a caption, an icon, three colour parts from 0 to 1
 * and a path; no state changes here.
 */
#include "CommunityPanel.h"

#include "LauncherMessages.h"

namespace Orvex::Hub
{
	namespace
	{
		// 217 / 255 and 80 / 255 for the forums' orange.
		const TilePage::TileSpec CommunityTiles[TilePage::TileCount] = {
			{LauncherMessages::ForumsTile, u"icons/forums.svg", 0.8509804f, 0.3137255f, 0.0f, "community"},
			{LauncherMessages::BlogsTile, u"icons/blogs.svg", 0.0f, 0.7f, 0.3f, "community/blogs"},
			{LauncherMessages::GalleryTile, u"icons/gallery.svg", 0.5f, 0.0f, 1.0f, "community/gallery"},
			{LauncherMessages::VideosTile, u"icons/videos.svg", 0.0f, 0.75f, 0.75f, "community/video"},
		};
	}

	const char16_t* CommunityPanel::Title() const
	{
		return LauncherMessages::CommunityTitle;
	}

	const TilePage::TileSpec* CommunityPanel::Tiles() const
	{
		return CommunityTiles;
	}
}
