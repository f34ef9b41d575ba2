#pragma once

#include <cstdint>
#include <memory>

#include "Loader.h"

namespace Orvex::Core
{
	// RIFF/WAVE files of uncompressed 8 or 16-bit samples in one or two channels, read whole into
	// the sound, which then uploads them.
	class WAVSoundLoader : public Loader
	{
	public:
		WAVSoundLoader();
		bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags) override;
	};
}
