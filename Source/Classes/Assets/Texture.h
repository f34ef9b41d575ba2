#pragma once

#include "../Pixmap/TextureFormat.h"
#include "Asset.h"

namespace Orvex
{
	// An image for the renderer. So far what the readers fill and keep: its type, name and flags;
	// the parse tries the engine's texture readers in order.
	class Texture : public Asset
	{
	public:
		// TEXTURE_2D, TEXTURE_3D or TEXTURE_CUBE.
		int32_t type = TEXTURE_2D;
		WString name;
		// 2: build mipmaps; 4, 8, 16: clamp the first, second and third coordinate.
		int32_t flags = 0;

		Texture();

		void Reset() override;
		// Reads the file at the path again.
		bool Reload(int32_t flags) override;
		// The first texture reader that takes the stream's data fills the texture and stays its loader.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// Not copied yet: null.
		std::shared_ptr<Asset> Copy() override;
	};
}
