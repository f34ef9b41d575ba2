// libFuzzer target: the DDS reader over arbitrary bytes, into a texture and into a pixmap (which is
// then decoded to RGBA8), must accept or decline without crashing, throwing, reading out of bounds
// or allocating more than the bytes justify.
#include <cstddef>
#include <cstdint>

#include "Classes/Assets/Texture.h"
#include "Classes/Loaders/DDSTextureLoader.h"
#include "Classes/Pixmap/Pixmap.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	FuzzSupport::Quiet();
	auto loader = std::make_shared<Core::DDSTextureLoader>();
	auto texture = std::make_shared<Texture>();
	loader->Load(FuzzSupport::StreamOf(data, size), texture, 0);

	// The last byte picks the image a pixmap asks for.
	const uint8_t pick = size > 0 ? data[size - 1] : 0;
	loader->requestedMip = pick & 7;
	loader->requestedFace = (pick >> 3) & 7;
	loader->minimumSize = (pick & 0xC0) == 0xC0 ? 16 : 0;
	auto pixmap = std::make_shared<Pixmap>();
	// A delivered image of any size and format is decoded as a viewer would, up to a million
	// pixels so that the decode stays small beside the file.
	if (loader->Load(FuzzSupport::StreamOf(data, size), pixmap, 0) && int64_t(pixmap->size.x) * pixmap->size.y <= (int64_t(1) << 20)) pixmap->Convert(TEXTURE_RGBA);
	return 0;
}
