// libFuzzer target: a texture block as a plug-in might answer. The block's checks must decline
// or accept without reading outside it; an accepted block's images (pointed at memory of the
// target's own, since a fuzzed pointer points nowhere) must build a texture and a pixmap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Classes/Assets/Texture.h"
#include "Classes/Loaders/PluginTextureBridges.h"
#include "Classes/Pixmap/Pixmap.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	FuzzSupport::Quiet();
	// The block in memory of its exact size, so any read past it is caught.
	std::vector<uint8_t> bytes(data, data + size);
	Core::PluginTextureBlock block;
	if (Core::ReadPluginTextureBlock(bytes.empty() ? nullptr : bytes.data(), bytes.size(), block) != Core::TextureBlockResult::Ok) return 0;

	// A plug-in whose images total more than this is not what a fuzzer can stand in for.
	uint64_t total = 0, largest = 0;
	for (int32_t level = 0; level < block.levels; ++level)
	{
		total += block.ImageSize(level) * uint64_t(block.faces);
		largest = std::max(largest, block.ImageSize(level));
	}
	if (total > (uint64_t(4) << 20)) return 0;
	std::vector<uint8_t> pixels(largest, 0x5A);
	for (const void*& image : block.images) image = pixels.data();

	auto texture = std::make_shared<Texture>();
	Core::TextureFromPluginBlock(*texture, block, 0);
	const uint8_t pick = size > 0 ? data[size - 1] : 0;
	Core::PixmapFromPluginBlock(block, pick & 15, (pick >> 4) & 3, (pick & 0xC0) == 0xC0 ? 8 : 0);
	return 0;
}
