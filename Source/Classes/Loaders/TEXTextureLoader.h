#pragma once

#include <cstdint>
#include <memory>

#include "Loader.h"

namespace Orvex::Core
{
	// The engine's older texture files, recognised by their "TEX" magic: plain and block
	// images, 2-D, volume (read as one slice) and cube targets, and normal maps kept as DXT5,
	// which become two-channel BC5 textures.
	class TEXTextureLoader : public Loader
	{
	public:
		// For a Pixmap: the face and mip level to deliver.
		int32_t requestedFace = 0;
		int32_t requestedMip = 0;

		TEXTextureLoader();
		bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags) override;
	};
}
