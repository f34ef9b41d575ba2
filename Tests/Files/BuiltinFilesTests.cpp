/*
 * Reads files that the engine carries inside itself and checks their content byte by byte, along
 * with the rules for finding them. The fixture makes its temporary folder the working directory,
 * so relative paths resolve there and no file on disk answers unless a test writes one. Streams
 * from ReadBuiltinFile or ReadFile go through ReadAll into a string, which is compared with known
 * values or walked as a DDS image or a triangle mesh. The later tests register buffers of their
 * own and check that a file on disk is preferred to a builtin one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Core/GameEngine.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/BuiltinFiles.h"
#include "Classes/Files/File.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/Stream.h"
#include "FilesTestSupport.h"
#include "Platform/Dialogs.h"

using namespace Orvex;
using FilesTest::FileBytes;
using FilesTest::WriteBytes;
namespace fs = std::filesystem;

namespace
{
	// Reads GetSize() bytes from the current position without rewinding, so a second call on the
	// same stream needs Seek(0) first.
	std::string ReadAll(const std::shared_ptr<Stream>& stream)
	{
		std::string bytes(stream->GetSize(), '\0');
		if (!bytes.empty()) stream->Read(bytes.data(), bytes.size());
		return bytes;
	}

	// Turns each char into one UTF-16 unit without decoding UTF-8, so it is right only for ASCII
	// text, the temporary folder's path included.
	WString Wide(const std::string& text)
	{
		return WString(std::u16string(text.begin(), text.end()));
	}

	// Copies four bytes in the host's own order, so the result is little-endian only on a
	// little-endian machine; memcpy allows an unaligned offset. The caller must make sure that
	// offset + 4 lies within the string.
	uint32_t Le32(const std::string& bytes, std::size_t offset)
	{
		uint32_t value = 0;
		std::memcpy(&value, bytes.data() + offset, 4);
		return value;
	}

	class BuiltinFilesTest : public FilesTest::TempDirTest
	{
	protected:
		WString previous;

		void SetUp() override
		{
			FilesTest::TempDirTest::SetUp();
			Platform::SetInteractive(false);
			ASSERT_NE(GetGameEngine(), nullptr);
			// Must be read before ChangeDir, or TearDown would have no way back.
			previous = CurrentDir();
			ASSERT_TRUE(ChangeDir(Wide(dir.string())));
		}

		void TearDown() override
		{
			ChangeDir(previous);
			FilesTest::TempDirTest::TearDown();
		}
	};
}

TEST_F(BuiltinFilesTest, TheFontIsFoundUnderEverySpellingOfItsPath)
{
	const std::string font = FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
	ASSERT_FALSE(font.empty());
	// The absolute spelling matches because dir is the working directory: builtin names are
	// relative to it.
	for (const std::string& path : {std::string("Fonts/arial.ttf"), std::string("./Fonts/arial.ttf"), std::string("Fonts\\arial.ttf"), (dir / "Fonts/arial.ttf").string()})
	{
		auto stream = ReadBuiltinFile(Wide(path));
		ASSERT_TRUE(stream) << path;
		// An empty path marks a stream that did not come from disk; a disk file reports the path
		// it was opened with.
		EXPECT_TRUE(stream->path().empty());
		const std::string bytes = ReadAll(stream);
		EXPECT_EQ(bytes, font) << path;
		// The length is given because the text starts with a zero byte; without it the string
		// would end up empty.
		EXPECT_EQ(bytes.substr(0, 4), std::string("\0\1\0\0", 4));
	}
	// Letter case must match exactly, and a leading slash means the root of the file system rather
	// than the working directory.
	EXPECT_FALSE(ReadBuiltinFile(u"fonts/arial.ttf"));
	EXPECT_FALSE(ReadBuiltinFile(u"Fonts/arial.TTF"));
	EXPECT_FALSE(ReadBuiltinFile(u"/Fonts/arial.ttf"));
}

TEST_F(BuiltinFilesTest, TheLightingTableIsAnUncompressedDdsWithItsSideFile)
{
	auto stream = ReadFile(u"Materials/BRDF/lut_ggx.dds");
	ASSERT_TRUE(stream);
	const std::string dds = ReadAll(stream);
	// A 128-byte header (4 of magic, 124 of fields) plus 512 * 512 pixels of 4 bytes: 128 +
	// 1048576 = 1048704.
	ASSERT_EQ(dds.size(), 1048704u);
	EXPECT_EQ(dds.substr(0, 4), "DDS ");
	EXPECT_EQ(Le32(dds, 4), 124u);
	EXPECT_EQ(Le32(dds, 12), 512u);
	EXPECT_EQ(Le32(dds, 16), 512u);
	EXPECT_EQ(Le32(dds, 28), 1u);
	EXPECT_EQ(Le32(dds, 76), 32u);
	EXPECT_EQ(Le32(dds, 80), 0x40u);
	EXPECT_EQ(Le32(dds, 88), 32u);
	// With red in bits 16 to 23 of a little-endian pixel, the bytes lie as blue, green, red,
	// unused. Channel 2 in the checks below is therefore red and channel 1 green.
	EXPECT_EQ(Le32(dds, 92), 0xFF0000u);
	EXPECT_EQ(Le32(dds, 96), 0xFF00u);
	EXPECT_EQ(Le32(dds, 100), 0xFFu);
	EXPECT_EQ(Le32(dds, 104), 0u);
	for (std::size_t pixel = 128; pixel < dds.size(); pixel += 4)
	{
		ASSERT_EQ(uint8_t(dds[pixel]), 0) << pixel;
		ASSERT_EQ(uint8_t(dds[pixel + 3]), 255) << pixel;
	}
	// Scale and bias of the split sum: a smooth surface seen head-on reflects nearly all of the
	// light through the scale; at a grazing angle the bias takes over.
	auto at = [&](int column, int row, int channel) { return uint8_t(dds[128 + (std::size_t(row) * 512 + column) * 4 + channel]); };
	// Column 511 of row 0, channel 2, is byte 128 + 511 * 4 + 2 = 2174.
	EXPECT_GT(at(511, 0, 2), 240);
	EXPECT_LT(at(511, 0, 1), 10);
	EXPECT_GT(at(0, 0, 1), at(511, 0, 1));
	EXPECT_LT(at(511, 511, 2), at(511, 0, 2));

	auto meta = ReadFile(u"Materials/BRDF/lut_ggx.dds.meta");
	ASSERT_TRUE(meta);
	EXPECT_EQ(ReadAll(meta), "{\r\n    \"clamp\": [true, true],\r\n    \"filter\": 1\r\n}");
}

// Each level tiles the 64 x 64 patch exactly: every triangle turns up (+y) with area, the areas
// add up to the square, every inner edge is shared by two triangles running opposite ways, and
// only the 256 unit steps of the border stand alone, so every level meets any other without cracks.
TEST_F(BuiltinFilesTest, TerrainPatchesTileThePatchWithFullResolutionEdges)
{
	struct Level
	{
		// A full triangulation has 2 * vertices - border - 2 triangles of 6 index bytes. Level 5:
		// 2 * 272 - 256 - 2 = 286 triangles, 1716 bytes.
		size_t indexbytes;
		size_t interior;
		// Interior coordinates start at first and go up by spacing: level 3 has 2, 6, ... 62,
		// which is 16 on each axis.
		int first;
		int spacing;
	};
	// Interior vertices: the full grid at level 1, then cell centres of cells 2, 4, 8, 16 wide.
	const Level levels[5] = {{49152, 63 * 63, 1, 1}, {13812, 32 * 32, 1, 2}, {4596, 16 * 16, 2, 4}, {2292, 8 * 8, 4, 8}, {1716, 4 * 4, 8, 16}};
	for (int patch = 1; patch <= 5; ++patch)
	{
		SCOPED_TRACE(patch);
		const Level& level = levels[patch - 1];
		auto indexstream = ReadBuiltinFile(WString(u"Source/patch") + WString(patch) + u".indicearray");
		auto vertexstream = ReadBuiltinFile(WString(u"Source/patch") + WString(patch) + u".vertexarray");
		ASSERT_TRUE(indexstream && vertexstream);
		const std::string indices = ReadAll(indexstream);
		const std::string vertices = ReadAll(vertexstream);
		EXPECT_EQ(indices.size(), level.indexbytes);
		ASSERT_EQ(indices.size() % 6, 0u);
		// A vertex is two bytes, x then z. The border has 4 * 64 = 256 points, with each corner
		// counted once.
		ASSERT_EQ(vertices.size(), 2 * (256 + level.interior));
		const std::size_t count = vertices.size() / 2;
		std::vector<std::pair<int, int>> at(count);
		std::set<std::pair<int, int>> points;
		size_t edge = 0;
		for (std::size_t v = 0; v < count; ++v)
		{
			at[v] = {uint8_t(vertices[2 * v]), uint8_t(vertices[2 * v + 1])};
			const auto [x, z] = at[v];
			ASSERT_TRUE(x <= 64 && z <= 64);
			points.insert(at[v]);
			if (x == 0 || z == 0 || x == 64 || z == 64)
				++edge;
			else
			{
				ASSERT_EQ((x - level.first) % level.spacing, 0) << x;
				ASSERT_EQ((z - level.first) % level.spacing, 0) << z;
			}
		}
		EXPECT_EQ(points.size(), count) << "no point twice";
		EXPECT_EQ(edge, 256u);

		std::set<std::pair<unsigned, unsigned>> directed;
		long twiceArea = 0;
		for (std::size_t i = 0; i < indices.size(); i += 6)
		{
			unsigned corner[3];
			for (int c = 0; c < 3; ++c)
			{
				// The casts to uint8_t stop bytes above 127 from being sign-extended and spoiling
				// the 16-bit index.
				corner[c] = uint8_t(indices[i + 2 * c]) | (uint8_t(indices[i + 2 * c + 1]) << 8);
				ASSERT_LT(corner[c], count);
			}
			const auto [ax, az] = at[corner[0]];
			const auto [bx, bz] = at[corner[1]];
			const auto [cx, cz] = at[corner[2]];
			// y of (b - a) x (c - a).
			const long up = long(bz - az) * (cx - ax) - long(bx - ax) * (cz - az);
			// For (x, z) corners (0,0), (0,1), (1,0) this gives 1 * 1 - 0 * 0 = 1: twice the
			// triangle's area, positive when it faces up.
			ASSERT_GT(up, 0) << "triangle " << i / 6;
			twiceArea += up;
			// Neighbours with the same winding run along their common edge in opposite directions,
			// so the same directed edge twice means overlapping or flipped triangles.
			for (int c = 0; c < 3; ++c) ASSERT_TRUE(directed.insert({corner[c], corner[(c + 1) % 3]}).second) << "edge twice";
		}
		EXPECT_EQ(twiceArea, 2 * 64 * 64);
		size_t alone = 0;
		for (const auto& [from, to] : directed)
		{
			// An edge whose reverse exists lies between two triangles; what is left must be the
			// outline.
			if (directed.count({to, from})) continue;
			++alone;
			const auto [fx, fz] = at[from];
			const auto [tx, tz] = at[to];
			EXPECT_EQ(std::abs(fx - tx) + std::abs(fz - tz), 1);
			EXPECT_TRUE((fx == tx && (fx == 0 || fx == 64)) || (fz == tz && (fz == 0 || fz == 64)));
		}
		EXPECT_EQ(alone, 256u);
	}
}

TEST_F(BuiltinFilesTest, LogosAreSvgDocuments)
{
	for (const char* name : {"openxr", "openal", "orvex", "newtondynamics", "vulkan"})
	{
		auto stream = ReadBuiltinFile(WString(u"Materials/Logos/") + WString(name) + u".svg");
		ASSERT_TRUE(stream) << name;
		const std::string text = ReadAll(stream);
		// Searching backwards from position 0 can match only at the start, which makes this a
		// prefix test.
		EXPECT_EQ(text.rfind("<?xml", 0), 0u) << name;
		EXPECT_NE(text.find("<svg"), std::string::npos) << name;
		EXPECT_NE(text.find("</svg>"), std::string::npos) << name;
	}
}

TEST_F(BuiltinFilesTest, EachReadIsAnIndependentCopy)
{
	auto first = ReadBuiltinFile(u"Materials/Logos/orvex.svg");
	auto second = ReadBuiltinFile(u"Materials/Logos/orvex.svg");
	ASSERT_TRUE(first && second);
	const std::string original = ReadAll(second);
	first->Seek(0);
	// Overwrites the start of the first copy; neither the second stream nor a later read may show
	// it.
	first->WriteInt(0x12345678);
	second->Seek(0);
	EXPECT_EQ(ReadAll(second), original);
	EXPECT_EQ(ReadAll(ReadBuiltinFile(u"Materials/Logos/orvex.svg")), original);
}

TEST_F(BuiltinFilesTest, RegisteredFilesShareTheirBufferAndAreFoundThroughAnySpelling)
{
	auto buffer = CreateBuffer(4);
	buffer->PokeInt(0, 42);
	AddBuiltinFile(u"Shaders/a.bin", buffer);
	for (const std::string& path : {std::string("Shaders/a.bin"), std::string("./Shaders/a.bin"), (dir / "Shaders/a.bin").string()})
	{
		auto stream = ReadBuiltinFile(Wide(path));
		ASSERT_TRUE(stream) << path;
		EXPECT_TRUE(stream->path().empty());
		auto memory = std::dynamic_pointer_cast<BufferStream>(stream);
		ASSERT_TRUE(memory);
		// Compares pointers: the stream wraps the registered buffer itself, unlike the embedded
		// files, which are copied for each read.
		EXPECT_EQ(memory->GetBuffer(), buffer);
	}
	buffer->PokeInt(0, 7);
	// The new value shows up without registering again, because the buffer is shared.
	EXPECT_EQ(ReadFile(u"Shaders/a.bin")->ReadInt(), 7);
	// Replaced under the same name.
	auto other = CreateBuffer(1);
	AddBuiltinFile(u"Shaders/a.bin", other);
	EXPECT_EQ(std::dynamic_pointer_cast<BufferStream>(ReadBuiltinFile(u"Shaders/a.bin"))->GetBuffer(), other);
	EXPECT_FALSE(ReadBuiltinFile(u"shaders/a.bin"));
	EXPECT_EQ(FilesTest::ErrorOf([] { AddBuiltinFile(u"Shaders/b.bin", nullptr); }), "Buffer cannot be NULL");
}

TEST_F(BuiltinFilesTest, AFileOnDiskWinsOverABuiltinOne)
{
	fs::create_directories(dir / "Fonts");
	WriteBytes(dir / "Fonts/arial.ttf", "my font");
	auto stream = ReadFile(u"Fonts/arial.ttf");
	ASSERT_TRUE(stream);
	EXPECT_EQ(ReadAll(stream), "my font");
	EXPECT_EQ(stream->path(), u"Fonts/arial.ttf");
	fs::remove(dir / "Fonts/arial.ttf");
	// With the disk file gone, the same name leads to the builtin one again.
	auto builtin = ReadFile(u"Fonts/arial.ttf");
	ASSERT_TRUE(builtin);
	EXPECT_TRUE(builtin->path().empty());
}
