#pragma once

#include <memory>

#include "../../Math/iVec4.h"
#include "RenderTexture.h"

namespace Orvex::Render
{
	class TextureAtlas;

	// A rectangle of a TextureAtlas's texture standing in for a texture of its own: its own image
	// fields stay empty and its pixels live in the atlas texture at its region, which goes back to
	// the atlas when it is destroyed.
	class VirtualTexture : public RenderTexture
	{
	public:
		std::shared_ptr<TextureAtlas> atlas;
		// (x, y, width, height) in the atlas.
		iVec4 region;

		explicit VirtualTexture(std::shared_ptr<RenderingThreadManager> manager);
		~VirtualTexture() override;
	};
}
