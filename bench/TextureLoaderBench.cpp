// Reading textures: a DDS mip chain into a texture and one level into a pixmap, and an image
// through the texture plug-in (PNG decode and the block copy), as the launcher reads its icons.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Classes/Assets/Texture.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/SaveFlags.h"
#include "Classes/Loaders/DDSTextureLoader.h"
#include "Classes/Loaders/Plugin.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Pixmap/SaveTexture.h"
#include "TestPaths.h"

using namespace Orvex;

namespace
{
	// A file written by the engine: RGBA8, 1024 x 1024 with every level, or a PNG through the plug-in.
	std::shared_ptr<Buffer> Encoded(const char16_t* name, int32_t side, bool chain)
	{
		std::vector<std::shared_ptr<Pixmap>> images;
		// Halving ends when 1 / 2 gives 0, so a side of 1024 yields 11 levels, 1024 down to 1.
		// Without a chain only the first is made.
		for (int32_t s = side; s >= 1; s /= 2)
		{
			auto p = CreatePixmap(s, s, TEXTURE_RGBA);
			auto* bytes = static_cast<uint8_t*>(p->pixels->GetData());
			// The product is 64 bits wide and the cast keeps its bits 24 to 31, so neighbouring
			// bytes jump about: i = 1 gives 158, i = 2 gives 60. A flat picture would make the PNG
			// decode unusually cheap.
			for (uint64_t i = 0; i < p->pixels->GetSize(); ++i) bytes[i] = uint8_t(i * 2654435761u >> 24);
			images.push_back(p);
			if (!chain) break;
		}
		// The name's ending is all that tells a DDS from a PNG here; nothing else passed to
		// SaveTexture differs in kind.
		auto stream = CreateBufferStream(nullptr, name);
		if (!SaveTexture(stream, TEXTURE_2D, images, 1, SAVE_QUIET)) return nullptr;
		return stream->GetBuffer();
	}

	void DdsChainIntoTexture(benchmark::State& state)
	{
		auto file = Encoded(u"a.dds", 1024, true);
		auto loader = std::make_shared<Core::DDSTextureLoader>();
		for (auto _ : state)
		{
			// Texture and stream are new in each pass, so every load reads from the start of the
			// file into an empty target; the encoded buffer is shared.
			auto texture = std::make_shared<Texture>();
			benchmark::DoNotOptimize(loader->Load(CreateBufferStream(file), texture, 0));
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file->GetSize()));
	}
	BENCHMARK(DdsChainIntoTexture)->Unit(benchmark::kMillisecond);

	void DdsLevelIntoPixmap(benchmark::State& state)
	{
		auto file = Encoded(u"a.dds", 1024, true);
		auto loader = std::make_shared<Core::DDSTextureLoader>();
		// Level 2 of a 1024 chain is 256 x 256. It is set once, before the first Load, and holds
		// for all passes.
		loader->requestedMip = 2;
		for (auto _ : state)
		{
			auto pixmap = std::make_shared<Pixmap>();
			benchmark::DoNotOptimize(loader->Load(CreateBufferStream(file), pixmap, 0));
		}
	}
	BENCHMARK(DdsLevelIntoPixmap)->Unit(benchmark::kMicrosecond);

	void PngThroughPlugin(benchmark::State& state)
	{
		// The plug-in comes first because writing the PNG needs it as well as reading it.
		auto plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
		if (plugin == nullptr)
		{
			state.SkipWithError("no texture plug-in");
			return;
		}
		auto file = Encoded(u"a.png", int32_t(state.range(0)), false);
		if (file == nullptr)
		{
			state.SkipWithError("PNG not written");
			return;
		}
		for (auto _ : state) benchmark::DoNotOptimize(plugin->LoadPixmap(file, u"a.png", 0, 0, 0, 0));
		// Items are pixels: a side of 64 counts 4,096 per pass.
		state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * state.range(0));
	}
	BENCHMARK(PngThroughPlugin)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
}
