/*
 * Packs pixmaps into one shared texture row by row and hands out a VirtualTexture for each
 * rectangle. Add looks first for a rectangle given back earlier, then at the row cursor, and
 * uploads only once a place is settled. Each VirtualTexture it makes keeps the atlas alive and
 * calls GiveBack from its destructor, which fills the list that Add searches.
 */
#include "TextureAtlas.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "../../Files/Buffer.h"
#include "../../Files/Print.h"
#include "../../Pixmap/Pixmap.h"
#include "../../Pixmap/TextureFormat.h"
#include "RenderTexture.h"
#include "RenderingThreadManager.h"
#include "VirtualTexture.h"

namespace Orvex::Render
{
	namespace
	{
		// The warning is printed once per program run, not once per atlas.
		std::atomic<bool> TextureAtlasWarned{false};
	}

	TextureAtlas::TextureAtlas()
	{
		classname = "TextureAtlas";
	}

	std::shared_ptr<TextureAtlas> CreateTextureAtlas(int32_t width, int32_t height)
	{
		auto atlas = std::make_shared<TextureAtlas>();
		atlas->size = iVec2(width, height);
		atlas->manager = GetRenderingThreadManager();
		return atlas;
	}

	std::shared_ptr<VirtualTexture> TextureAtlas::Add(const std::shared_ptr<Pixmap>& pixmap)
	{
		Assert(pixmap);
		const int32_t w = pixmap->size.x, h = pixmap->size.y;
		// Refused before anything changes: no row could hold it, and the upload would run past
		// the atlas texture's edge.
		if (w > size.x || h > size.y) return nullptr;
		// Checked before placing, so a refused pixmap spends no space.
		if (texture) Assert(texture->format == pixmap->format);

		iVec4 region;
		// First fit, oldest first: a 16x16 pixmap may take a 64x64 rectangle even when a closer
		// fit comes later.
		const auto reused = std::find_if(freeRectangles.begin(), freeRectangles.end(), [&](const iVec4& r) { return r.z >= w && r.w >= h; });
		if (reused != freeRectangles.end())
		{
			// Taken whole, not split.
			region = *reused;
			freeRectangles.erase(reused);
		}
		else
		{
			iVec2 at = cursor;
			// A full row wraps to rowBottom: with width 256, cursor (200, 0) and rowBottom 64, a
			// 100x32 pixmap lands at (0, 64), leaving cursor (100, 64) and rowBottom 96.
			if (at.x + w > size.x) at = iVec2(0, rowBottom);
			// Tested on a copy, so a failure leaves cursor as it was.
			if (at.y + h > size.y)
			{
				if (!TextureAtlasWarned.exchange(true)) Warn(std::string("Texture atlas ran out of space. Consider increasing the size."));
				return nullptr;
			}
			region = iVec4(at.x, at.y, w, h);
			cursor = iVec2(at.x + w, at.y);
			rowBottom = std::max(rowBottom, at.y + h);
		}

		if (!texture)
		{
			auto cleared = CreatePixmap(size.x, size.y, pixmap->format);
			Assert(cleared);
			std::memset(cleared->pixels->GetData(), 0, size_t(cleared->pixels->GetSize()));
			texture = std::make_shared<RenderTexture>(manager.lock());
			texture->Initialize(TEXTURE_2D, pixmap->format, size.x, size.y, 1, 0, false, 1, 0, 1, 0);
			texture->SetPixels(cleared->pixels, 0, 0);
		}
		// A reused region can be larger than the pixmap, so the size copied is w by h.
		texture->SetSubPixels(pixmap, 0, 0, w, h, region.x, region.y, 0, 0);

		auto made = std::make_shared<VirtualTexture>(manager.lock());
		made->region = region;
		made->atlas = std::static_pointer_cast<TextureAtlas>(SharedFromThis());
		return made;
	}

	void TextureAtlas::GiveBack(const iVec4& region)
	{
		freeRectangles.push_back(region);
	}
}
