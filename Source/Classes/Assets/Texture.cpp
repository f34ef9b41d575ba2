#include "Texture.h"

#include "../Core/GameEngine.h"
#include "../Files/File.h"
#include "../Files/Stream.h"
#include "../Loaders/Loader.h"

namespace Orvex
{
	Texture::Texture()
	{
		classname = "Texture";
	}

	void Texture::Reset()
	{
		type = TEXTURE_2D;
		name = WString();
		flags = 0;
		loader.reset();
	}

	bool Texture::Reload(int32_t loadflags)
	{
		std::shared_ptr<Stream> stream = ReadFile(path, static_cast<LoadFlags>(loadflags));
		return stream && Load(stream, loadflags);
	}

	bool Texture::Load(std::shared_ptr<Stream> stream, int32_t loadflags)
	{
		std::shared_ptr<Core::Loader> reader = Core::ChooseLoader(GetGameEngine()->textureloaders, stream, SharedFromThis(), loadflags);
		if (!reader) return false;
		loader = reader;
		return true;
	}

	std::shared_ptr<Asset> Texture::Copy()
	{
		return nullptr;
	}
}
