#pragma once

#include "Asset.h"

namespace Orvex
{
	class Buffer;

	enum SoundFormat : int32_t
	{
		SOUND_MONO8 = 1,
		SOUND_STEREO8 = 2,
		SOUND_MONO16 = 3,
		SOUND_STEREO16 = 4
	};

	// Decoded audio as the sound readers fill it; the parse tries the engine's sound readers in order.
	class Sound : public Asset
	{
	public:
		int32_t channels = 0;
		int32_t samplerate = 0;
		int32_t bitspersample = 0;
		int32_t format = 0;
		std::shared_ptr<Buffer> data;
		// Seconds.
		float length = 0.0f;

		Sound();

		void Reset() override;
		bool Reload(int32_t flags) override;
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// Not copied yet: null.
		std::shared_ptr<Asset> Copy() override;
	};
}
