#include "Sound.h"

#include "../Core/GameEngine.h"
#include "../Files/Buffer.h"
#include "../Files/File.h"
#include "../Files/Stream.h"
#include "../Loaders/Loader.h"

namespace Orvex
{
	Sound::Sound()
	{
		classname = "Sound";
	}

	void Sound::Reset()
	{
		channels = 0;
		samplerate = 0;
		bitspersample = 0;
		format = 0;
		data.reset();
		length = 0.0f;
	}

	bool Sound::Reload(int32_t flags)
	{
		std::shared_ptr<Stream> stream = ReadFile(path, static_cast<LoadFlags>(flags));
		return stream && Load(stream, flags);
	}

	bool Sound::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		// No plug-in reads sounds: when every reader declines, the parse fails.
		return Core::ChooseLoader(GetGameEngine()->soundloaders, stream, SharedFromThis(), flags) != nullptr;
	}

	std::shared_ptr<Asset> Sound::Copy()
	{
		return nullptr;
	}
}
