// libFuzzer target: the WAV reader over arbitrary bytes, into a sound that it uploads to OpenAL's
// null device, must accept or decline without crashing, reading out of bounds or allocating more
// than the bytes justify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Assets/Sound.h"
#include "Classes/Loaders/WAVSoundLoader.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	static const bool opened = [] {
		setenv("ALSOFT_DRIVERS", "null", 1);
		return InitializeSound();
	}();
	(void)opened;
	FuzzSupport::Quiet();
	auto loader = std::make_shared<Core::WAVSoundLoader>();
	auto sound = std::make_shared<Sound>();
	sound->Reset();
	loader->Load(FuzzSupport::StreamOf(data, size), sound, 0);
	return 0;
}
