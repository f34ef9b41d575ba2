// libFuzzer target: the legacy TEX reader over arbitrary bytes, into a texture and into a pixmap.
#include <cstddef>
#include <cstdint>

#include "Classes/Assets/Texture.h"
#include "Classes/Loaders/TEXTextureLoader.h"
#include "Classes/Pixmap/Pixmap.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	FuzzSupport::Quiet();
	auto loader = std::make_shared<Core::TEXTextureLoader>();
	loader->Load(FuzzSupport::StreamOf(data, size), std::make_shared<Texture>(), 0);
	const uint8_t pick = size > 0 ? data[size - 1] : 0;
	loader->requestedMip = pick & 7;
	loader->requestedFace = (pick >> 3) & 7;
	loader->Load(FuzzSupport::StreamOf(data, size), std::make_shared<Pixmap>(), 0);
	return 0;
}
