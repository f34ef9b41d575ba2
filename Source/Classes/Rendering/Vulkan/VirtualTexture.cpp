/*
 * Gives a placed rectangle back to its atlas on destruction; without an atlas there is nothing to
 * return.
 */
#include "VirtualTexture.h"

#include <utility>

#include "TextureAtlas.h"

namespace Orvex::Render
{
	VirtualTexture::VirtualTexture(std::shared_ptr<RenderingThreadManager> manager) : RenderTexture(std::move(manager))
	{
		classname = "VirtualTexture";
	}

	VirtualTexture::~VirtualTexture()
	{
		if (atlas) atlas->GiveBack(region);
		atlas.reset();
	}
}
