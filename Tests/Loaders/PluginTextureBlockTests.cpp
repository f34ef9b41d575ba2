/*
 * Lays out plug-in texture blocks as raw bytes and checks what ReadPluginTextureBlock accepts,
 * then what TextureFromPluginBlock and PixmapFromPluginBlock make of the result. Block describes a
 * header and its images, Build writes the bytes, and some tests patch those bytes before reading
 * them. The read result points into images that the Block owns, so the Block must outlive it and
 * must not be built again while it is in use. Each image is filled with level * 16 + face, so a
 * single byte tells which image a test was given.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "Classes/Assets/Texture.h"
#include "Classes/Loaders/PluginTextureBridges.h"
#include "Classes/Pixmap/Pixmap.h"
#include "TextureTestSupport.h"

using namespace Orvex;
using namespace TextureTest;

namespace
{
	// A texture block over images the test owns, as a plug-in would hand it out.
	struct Block
	{
		int32_t version = 201;
		int32_t headersize = 68;
		int32_t width = 64;
		int32_t height = 32;
		int32_t format = 37;
		int32_t levels = 3;
		int32_t faces = 1;
		int32_t target = 2;
		int32_t generate = 0;
		// Size fields to write instead of the true ones, by entry.
		std::map<size_t, int32_t> sizes;
		// Ordered level by level with the faces inside, so an image sits at level * faces + face.
		// The keys of sizes use the same index.
		std::vector<std::vector<uint8_t>> images;

		std::vector<uint8_t> Build()
		{
			ByteWriter b;
			b.U32(0x12345678).U32(uint32_t(version)).U32(uint32_t(headersize)).U32(uint32_t(width)).U32(uint32_t(height)).U32(1);
			b.U32(uint32_t(format)).U32(uint32_t(levels)).U32(uint32_t(faces)).U32(uint32_t(target));
			b.Fill(16, 0).U32(1).U32(uint32_t(generate)).U32(0);
			// The fields above fill 68 bytes. A smaller headersize cuts the last ones off and a
			// larger one pads with zeros, so the entries start exactly where the header says.
			b.data.resize(size_t(headersize), 0);
			images.clear();
			for (int32_t level = 0; level < levels; ++level)
				for (int32_t face = 0; face < faces; ++face)
				{
					// Blocks with more levels than a 32-bit side has halvings are built too: those levels are 1x1.
					const auto side = [level](int32_t full) { return level < 31 ? std::max(1, full >> level) : 1; };
					const uint64_t size = GetTextureDataSize(side(width), side(height), 1, format);
					// When the outer vector grows, it moves the inner ones and their buffers stay
					// put, so the pointers already written remain valid.
					images.emplace_back(size, uint8_t(level * 16 + face));
					if (version == 201)
					{
						// The image just added is the last one, so its index is the entry number.
						// Only the written field is forced; the image keeps its true size.
						const auto forced = sizes.find(images.size() - 1);
						b.U32(forced != sizes.end() ? uint32_t(forced->second) : uint32_t(size));
					}
					b.U64(uint64_t(uintptr_t(images.back().data())));
				}
			return b.data;
		}
	};

	// The bytes are gone on return, but the image pointers in out stay good until the block is
	// built again or destroyed.
	Core::TextureBlockResult ReadBlock(Block& block, Core::PluginTextureBlock& out, std::string* printed = nullptr)
	{
		const std::vector<uint8_t> bytes = block.Build();
		testing::internal::CaptureStdout();
		const auto result = Core::ReadPluginTextureBlock(bytes.data(), bytes.size(), out);
		const std::string text = testing::internal::GetCapturedStdout();
		if (printed) *printed = text;
		return result;
	}
}

TEST(PluginTextureBlockTest, Version200EntriesAreBarePointers)
{
	Block block;
	block.version = 200;
	const std::vector<uint8_t> bytes = block.Build();
	// Level 1's pointer follows level 0's directly, 8 bytes later.
	uint64_t second = 0;
	// Without size fields the entries start right after the 68-byte header and are 8 bytes each.
	std::memcpy(&second, bytes.data() + 68 + 8, 8);
	EXPECT_EQ(second, uint64_t(uintptr_t(block.images[1].data())));

	Core::PluginTextureBlock read;
	ASSERT_EQ(Core::ReadPluginTextureBlock(bytes.data(), bytes.size(), read), Core::TextureBlockResult::Ok);
	auto texture = std::make_shared<Texture>();
	texture->keeppixels = true;
	ASSERT_TRUE(Core::TextureFromPluginBlock(*texture, read, 0));
	EXPECT_EQ(texture->CountMipmaps(), 3);
	EXPECT_EQ(texture->flags, TEXTURE_MIPMAPS);
	EXPECT_EQ(texture->GetPixels(1, 0)->GetSize(), 32u * 16 * 4);
	// Level 2, face 0 is filled with 2 * 16 + 0 = 32.
	EXPECT_EQ(static_cast<uint8_t*>(texture->GetPixels(2, 0)->GetData())[0], 32);
	// The texture holds copies: the plug-in's memory may go.
	EXPECT_NE(texture->GetPixels(0, 0)->GetData(), static_cast<void*>(block.images[0].data()));
}

TEST(PluginTextureBlockTest, Version201SizesAreChecked)
{
	Block block;
	// Entry 1 is level 1: 32 x 16 pixels of 4 bytes make 2048, so this forced value agrees with
	// the computed one.
	block.sizes[1] = 2048;
	Core::PluginTextureBlock read;
	std::string printed;
	EXPECT_EQ(ReadBlock(block, read, &printed), Core::TextureBlockResult::Ok);
	EXPECT_EQ(printed, "");
	block.sizes[1] = 2047;
	EXPECT_EQ(ReadBlock(block, read, &printed), Core::TextureBlockResult::SizeMismatch);
	EXPECT_EQ(printed, "Error: Texture reader expected mipmap to be a size of 2048 but was given a size of 2047\n");
}

TEST(PluginTextureBlockTest, BlocksOutsideTheRulesAreDeclinedQuietly)
{
	struct Case
	{
		const char* name;
		std::function<void(Block&)> change;
		// Does nothing by default, so a case that only changes fields can leave it out.
		std::function<void(std::vector<uint8_t>&)> patch = [](std::vector<uint8_t>&) {};
	};
	// The patches hit fixed offsets: the header size is at bytes 8 to 11 and the format at 24 to
	// 27, so byte 25 turns 37 into 0x3025. Dropping one byte leaves the last pointer with 7 of its
	// 8 bytes.
	const Case cases[] = {
		{"version 202", [](Block& b) { b.version = 202; }},
		{"33 levels", [](Block& b) { b.levels = 33; b.width = b.height = 1; }},
		{"2049 faces", [](Block& b) { b.faces = 2049; b.levels = 1; b.width = b.height = 1; }},
		{"zero width", [](Block& b) { b.width = 0; }},
		{"unknown format", [](Block&) {}, [](std::vector<uint8_t>& bytes) { bytes[25] = 0x30; }},
		{"header size beyond the block", [](Block&) {}, [](std::vector<uint8_t>& bytes) { bytes[11] = 0x40; }},
		{"last entry cut short", [](Block&) {}, [](std::vector<uint8_t>& bytes) { bytes.pop_back(); }},
		{"null pointer", [](Block&) {}, [](std::vector<uint8_t>& bytes) { std::fill(bytes.end() - 8, bytes.end(), 0); }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Block block;
		c.change(block);
		std::vector<uint8_t> bytes = block.Build();
		// Patched after Build, because Build itself sizes the images by the format and the buffer
		// by headersize.
		c.patch(bytes);
		Core::PluginTextureBlock read;
		testing::internal::CaptureStdout();
		// An ASSERT would leave the test here with the capture still running; EXPECT lets it end
		// and the other cases run.
		EXPECT_EQ(Core::ReadPluginTextureBlock(bytes.data(), bytes.size(), read), Core::TextureBlockResult::Declined);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	}
	Core::PluginTextureBlock read;
	// Eleven bytes end one short of the header size field's end.
	const uint8_t tiny[11] = {};
	EXPECT_EQ(Core::ReadPluginTextureBlock(tiny, sizeof(tiny), read), Core::TextureBlockResult::Declined);
	EXPECT_EQ(Core::ReadPluginTextureBlock(nullptr, 0, read), Core::TextureBlockResult::Declined);
}

TEST(PluginTextureBlockTest, ShortHeaderLeavesFieldsZero)
{
	// A header of 40 bytes: no filter, no mipmap request; entries start at 40.
	Block block;
	// Cuts the header right after the target field, which takes bytes 36 to 39.
	block.headersize = 40;
	block.levels = 1;
	Core::PluginTextureBlock read;
	ASSERT_EQ(ReadBlock(block, read), Core::TextureBlockResult::Ok);
	EXPECT_EQ(read.filter, 0);
	EXPECT_EQ(read.generatemipmaps, 0);
	EXPECT_EQ(read.images[0], block.images[0].data());
}

TEST(PluginTextureBlockTest, PixmapSelection)
{
	Block block;
	block.faces = 2;
	Core::PluginTextureBlock read;
	ASSERT_EQ(ReadBlock(block, read), Core::TextureBlockResult::Ok);
	struct Case
	{
		int32_t mip, face, minimum;
		int32_t width;
		uint8_t marker;
	};
	// The marker proves level and face: 17 is level 1, face 1, and 33 is level 2, face 1. In the
	// last case face 1 is asked for, but 16 shows level 1, face 0.
	const Case cases[] = {
		{0, 0, 0, 64, 0},
		{1, 1, 0, 32, 17},
		// Beyond the chain: the last level.
		{9, 1, 0, 16, 33},
		// Level 0 is 64 x 32: 32 / 2 = 16 is not below 16; level 1's 16 / 2 is. Always face 0.
		{0, 1, 16, 32, 16},
	};
	for (const Case& c : cases)
	{
		auto pixmap = Core::PixmapFromPluginBlock(read, c.mip, c.face, c.minimum);
		ASSERT_NE(pixmap, nullptr);
		EXPECT_EQ(pixmap->size.x, c.width);
		EXPECT_EQ(PixmapTest::Bytes(pixmap)[0], c.marker);
		// The source fields describe the whole texture, 64 wide with 3 levels, whichever level was
		// picked.
		EXPECT_EQ(pixmap->sourcetexture.width, 64);
		EXPECT_EQ(pixmap->sourcetexture.mipcount, 3);
	}
	// Faces run from 0 to 1 here. A face past the end gives null, unlike a level past the end,
	// which falls back to the last.
	EXPECT_EQ(Core::PixmapFromPluginBlock(read, 0, 2, 0), nullptr);
}

TEST(PluginTextureBlockTest, GenerateMipmapsLeavesTheLowerLevelsToTheDevice)
{
	Block block;
	block.levels = 1;
	block.generate = 1;
	block.target = 4;
	block.faces = 6;
	block.width = block.height = 16;
	Core::PluginTextureBlock read;
	ASSERT_EQ(ReadBlock(block, read), Core::TextureBlockResult::Ok);
	auto texture = std::make_shared<Texture>();
	texture->keeppixels = true;
	ASSERT_TRUE(Core::TextureFromPluginBlock(*texture, read, TEXTURE_CLAMP_U));
	EXPECT_EQ(texture->type, TEXTURE_CUBE);
	// One level was supplied, but the full chain is counted: 16, 8, 4, 2, 1.
	EXPECT_EQ(texture->CountMipmaps(), 5);
	// The caller's flag is kept and the mipmap flag is added to it.
	EXPECT_EQ(texture->flags, TEXTURE_CLAMP_U | TEXTURE_MIPMAPS);
	for (int32_t face = 0; face < 6; ++face)
	{
		auto first = texture->GetPixmap(0, face);
		ASSERT_NE(first, nullptr);
		EXPECT_EQ(first->ReadPixel(0, 0) & 0xFF, uint32_t(face));
		// Built from level 0 on the render thread, never on this one.
		EXPECT_EQ(texture->GetPixmap(1, face), nullptr);
	}
}
