#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../../Core/Object.h"
#include "../../Math/iVec2.h"
#include "../../Math/iVec4.h"

namespace Orvex
{
	class Pixmap;
}

namespace Orvex::Render
{
	class RenderTexture;
	class RenderingThreadManager;
	class VirtualTexture;

	// Many small images packed into one large 2D texture, row after row; each placed image is a
	// VirtualTexture naming its rectangle, which goes back to the atlas when it is destroyed and is
	// reused whole by a later image that fits in it. The big texture is made at the first placement
	// with that image's format. Render thread only; no lock is taken.
	class TextureAtlas : public Object
	{
	public:
		// Rectangles (x, y, width, height) given back by destroyed virtual textures, oldest first.
		std::vector<iVec4> freeRectangles;
		// Where the next rectangle of the current row starts.
		iVec2 cursor;
		// The largest y + height of any rectangle the cursor placed.
		int32_t rowBottom = 0;
		iVec2 size;
		std::shared_ptr<RenderTexture> texture;
		// The manager the atlas texture and the virtual textures are made for: the engine's.
		std::weak_ptr<RenderingThreadManager> manager;

		TextureAtlas();

		// The pixmap's pixels in a rectangle of their own, or null (and nothing changes) when no
		// free rectangle takes it and the rows are used up, or when it is larger than the atlas.
		// A pixmap of another format than the atlas texture raises "Assert failed.".
		virtual std::shared_ptr<VirtualTexture> Add(const std::shared_ptr<Pixmap>& pixmap);

	private:
		friend class VirtualTexture;
		void GiveBack(const iVec4& region);
	};

	std::shared_ptr<TextureAtlas> CreateTextureAtlas(int32_t width, int32_t height);
}
