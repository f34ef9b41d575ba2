/*
 * Checks how the clamp list in a JSON file beside a texture, named after it with .meta appended,
 * turns into clamp flags. The first test rewrites one such file per case and reads the flags
 * directly; the second loads a real texture and looks at its per-axis clamp array. Missing,
 * malformed or wrongly typed input leaves the axes it concerns unclamped.
 */
#include "AssetsTestSupport.h"

#include <fstream>

using namespace Orvex;
using AssetsTest::AssetsFixture;

namespace
{
	class TextureSideFileTest : public AssetsFixture
	{
	};
}

TEST_F(TextureSideFileTest, ClampEntries)
{
	struct Case
	{
		const char* text;
		// Entries map to U, V and W by position. An entry other than true skips its own axis only,
		// so [true, 1, true] gives U and W, and a fourth entry is ignored.
		int32_t flags;
	} cases[] = {
		{R"({"clamp": [true]})", TEXTURE_CLAMP_U},
		{R"({"clamp": [false, true]})", TEXTURE_CLAMP_V},
		{R"({"clamp": [true, true, true, true]})", TEXTURE_CLAMP_U | TEXTURE_CLAMP_V | TEXTURE_CLAMP_W},
		{"{\r\n    \"clamp\": [true, true],\r\n    \"filter\": 1\r\n}", TEXTURE_CLAMP_U | TEXTURE_CLAMP_V},
		{R"({"clamp": true})", 0},
		{R"({"clamp": [1, 1, 1]})", 0},
		{R"({"clamp": [true, 1, true]})", TEXTURE_CLAMP_U | TEXTURE_CLAMP_W},
		{R"([true, true])", 0},
		{R"({"clamp": [true)", 0},
		{"", 0},
	};
	const std::filesystem::path texture = dir / "t.png";
	for (const Case& c : cases)
	{
		// The temporary stream closes at the end of the statement, so the text is written out
		// before the flags are read.
		std::ofstream(dir / "t.png.meta", std::ios::binary) << c.text;
		EXPECT_EQ(LoadTextureClampFlags(WString(TextureTest::Wide(texture))), c.flags) << c.text;
	}
	std::filesystem::remove(dir / "t.png.meta");
	EXPECT_EQ(LoadTextureClampFlags(WString(TextureTest::Wide(texture))), 0);
	// A folder of that name is not a side file.
	std::filesystem::create_directory(dir / "t.png.meta");
	EXPECT_EQ(LoadTextureClampFlags(WString(TextureTest::Wide(texture))), 0);
}

TEST_F(TextureSideFileTest, ReachesTheLoadedTextureOnlyThroughAPath)
{
	const std::filesystem::path file = WriteDds("c.dds", 4, 1);
	std::ofstream(dir / "c.dds.meta") << R"({"clamp": [false, true]})";
	auto texture = LoadTexture(WString(TextureTest::Wide(file)), LOAD_QUIET);
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->clamp, (std::array<bool, 3>{false, true, false}));

	// The same bytes from a stream without a path clamp nothing.
	const std::vector<uint8_t> raw = PixmapTest::FileBytes(file);
	auto bytes = CreateBuffer(raw.size());
	std::memcpy(bytes->GetData(), raw.data(), raw.size());
	auto streamed = LoadTexture(CreateBufferStream(bytes), LOAD_QUIET);
	ASSERT_NE(streamed, nullptr);
	EXPECT_EQ(streamed->clamp, (std::array<bool, 3>{}));
}
