#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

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
	std::string ReadAll(const std::shared_ptr<Stream>& stream)
	{
		std::string bytes(stream->GetSize(), '\0');
		if (!bytes.empty()) stream->Read(bytes.data(), bytes.size());
		return bytes;
	}

	WString Wide(const std::string& text)
	{
		return WString(std::u16string(text.begin(), text.end()));
	}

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
	for (const std::string& path : {std::string("Fonts/arial.ttf"), std::string("./Fonts/arial.ttf"), std::string("Fonts\\arial.ttf"), (dir / "Fonts/arial.ttf").string()})
	{
		auto stream = ReadBuiltinFile(Wide(path));
		ASSERT_TRUE(stream) << path;
		EXPECT_TRUE(stream->path().empty());
		const std::string bytes = ReadAll(stream);
		EXPECT_EQ(bytes, font) << path;
		EXPECT_EQ(bytes.substr(0, 4), std::string("\0\1\0\0", 4));
	}
	EXPECT_FALSE(ReadBuiltinFile(u"fonts/arial.ttf"));
	EXPECT_FALSE(ReadBuiltinFile(u"Fonts/arial.TTF"));
	EXPECT_FALSE(ReadBuiltinFile(u"/Fonts/arial.ttf"));
}

TEST_F(BuiltinFilesTest, TheLightingTableIsAnUncompressedDdsWithItsSideFile)
{
	auto stream = ReadFile(u"Materials/BRDF/lut_ggx.dds");
	ASSERT_TRUE(stream);
	const std::string dds = ReadAll(stream);
	ASSERT_EQ(dds.size(), 1048704u);
	EXPECT_EQ(dds.substr(0, 4), "DDS ");
	EXPECT_EQ(Le32(dds, 4), 124u);
	EXPECT_EQ(Le32(dds, 12), 512u);
	EXPECT_EQ(Le32(dds, 16), 512u);
	EXPECT_EQ(Le32(dds, 28), 1u);
	EXPECT_EQ(Le32(dds, 76), 32u);
	EXPECT_EQ(Le32(dds, 80), 0x40u);
	EXPECT_EQ(Le32(dds, 88), 32u);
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
	EXPECT_GT(at(511, 0, 2), 240);
	EXPECT_LT(at(511, 0, 1), 10);
	EXPECT_GT(at(0, 0, 1), at(511, 0, 1));
	EXPECT_LT(at(511, 511, 2), at(511, 0, 2));

	auto meta = ReadFile(u"Materials/BRDF/lut_ggx.dds.meta");
	ASSERT_TRUE(meta);
	EXPECT_EQ(ReadAll(meta), "{\r\n    \"clamp\": [true, true],\r\n    \"filter\": 1\r\n}");
}

TEST_F(BuiltinFilesTest, TerrainPatchesAreTriangleListsOnTheGrid)
{
	for (int patch = 1; patch <= 5; ++patch)
	{
		SCOPED_TRACE(patch);
		auto indexstream = ReadBuiltinFile(WString(u"Source/patch") + WString(patch) + u".indicearray");
		auto vertexstream = ReadBuiltinFile(WString(u"Source/patch") + WString(patch) + u".vertexarray");
		ASSERT_TRUE(indexstream && vertexstream);
		const std::string indices = ReadAll(indexstream);
		const std::string vertices = ReadAll(vertexstream);
		ASSERT_EQ(indices.size() % 6, 0u);
		ASSERT_EQ(vertices.size() % 2, 0u);
		if (patch == 1)
		{
			EXPECT_EQ(vertices.size(), 8450u);
			EXPECT_EQ(indices.size(), 49152u);
		}
		const std::size_t count = vertices.size() / 2;
		std::set<std::pair<int, int>> points;
		for (std::size_t v = 0; v < count; ++v)
		{
			const int column = uint8_t(vertices[2 * v]);
			const int row = uint8_t(vertices[2 * v + 1]);
			ASSERT_LE(column, 64);
			ASSERT_LE(row, 64);
			points.insert({column, row});
		}
		EXPECT_EQ(points.size(), count) << "no point twice";
		EXPECT_TRUE(points.count({0, 0}) && points.count({64, 64}) && points.count({0, 64}) && points.count({64, 0}));
		for (std::size_t i = 0; i < indices.size(); i += 2)
		{
			const unsigned index = uint8_t(indices[i]) | (uint8_t(indices[i + 1]) << 8);
			ASSERT_LT(index, count);
		}
	}
}

TEST_F(BuiltinFilesTest, LogosAreSvgDocuments)
{
	for (const char* name : {"openxr", "openal", "orvex", "newtondynamics", "vulkan"})
	{
		auto stream = ReadBuiltinFile(WString(u"Materials/Logos/") + WString(name) + u".svg");
		ASSERT_TRUE(stream) << name;
		const std::string text = ReadAll(stream);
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
		EXPECT_EQ(memory->GetBuffer(), buffer);
	}
	buffer->PokeInt(0, 7);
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
	auto builtin = ReadFile(u"Fonts/arial.ttf");
	ASSERT_TRUE(builtin);
	EXPECT_TRUE(builtin->path().empty());
}
