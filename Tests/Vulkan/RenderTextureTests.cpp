/*
 * Writes known bytes into textures on a live Vulkan device, runs the commands and reads the images
 * back for comparison. Pixels travel two ways: SetPixels and SetSubPixels leave data pending until
 * FlushUploads sends it, while QueueTextureUpload and RecordTextureUploads stage bytes in a
 * command buffer that works at Run. The layout remembered for each level and layer follows the
 * recorded commands, and list slots stay taken as long as their texture lives. Tests that count
 * slots or pooled staging buffers have to allow for what the default textures already used.
 */
#include "TextureFixture.h"

#include <Classes/Core/IDSystem.h>
#include <Classes/Core/RendererSettings.h>
#include <Classes/Pixmap/Pixmap.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// The step of 31 is odd, so the bytes run through all 256 values before they repeat, and a
	// shift of less than 256 bytes shows up as a mismatch. Seed 7 gives 7, 38, 69 and so on,
	// modulo 256.
	std::vector<uint8_t> Pattern(std::size_t size, uint8_t seed)
	{
		std::vector<uint8_t> bytes(size);
		for (std::size_t index = 0; index < size; ++index) bytes[index] = uint8_t(index * 31 + seed);
		return bytes;
	}
}

TEST_F(TextureFixture, MipCountsAndSizes)
{
	// With mipmaps on, a count of 0 asks for the whole chain: 1000 halves to 500, 250, 125, 62,
	// 31, 15, 7, 3 and 1, which makes 10 levels. A count of 3 stops the chain early, and mipmaps
	// off leaves one level.
	const struct
	{
		int32_t width;
		int32_t height;
		bool mipmaps;
		int32_t count;
		int32_t levels;
	} cases[] = {{16, 16, true, 0, 5}, {1000, 600, true, 0, 10}, {16, 16, false, 0, 1}, {16, 16, true, 3, 3}, {1, 1, true, 0, 1}};
	for (const auto& entry : cases)
	{
		auto texture = Texture();
		ASSERT_TRUE(texture->Initialize(TEXTURE_2D, 37, entry.width, entry.height, 1, 0, entry.mipmaps, 1, 0, 1, entry.count));
		EXPECT_EQ(texture->miplevels, entry.levels) << entry.width << "x" << entry.height;
		EXPECT_EQ(texture->CountMipmaps(), entry.levels);
	}
	auto wide = Texture();
	ASSERT_TRUE(wide->Initialize(TEXTURE_2D, 37, 100, 8, 1, 0, true, 1, 0, 1));
	// Sizes halve and round down with a floor of 1: 100 >> 3 is 12, while 8 >> 5 would be 0 and
	// counts as 1. Level 3 therefore holds 12 x 1 texels of four bytes, 48 in all.
	EXPECT_EQ(wide->GetMipWidth(3), 12);
	EXPECT_EQ(wide->GetMipHeight(3), 1);
	EXPECT_EQ(wide->GetMipHeight(5), 1);
	EXPECT_EQ(wide->GetMipDataSize(3), 12u * 1 * 4);
}

TEST_F(TextureFixture, UploadRoundTripAndCompleteness)
{
	auto texture = Texture();
	ASSERT_TRUE(texture->Initialize(TEXTURE_2D, 37, 16, 16, 1, 0, true, 1, 0, 1));
	ASSERT_EQ(texture->miplevels, 5);
	EXPECT_FALSE(texture->ready);
	const std::vector<uint8_t> level0 = Pattern(1024, 7);
	texture->SetPixels(Bytes(level0), 0, 0);
	// One level of five is not enough to be complete, yet the texture already waits in
	// uploadtextures for the next flush.
	EXPECT_FALSE(texture->IsComplete());
	EXPECT_EQ(device->uploadtextures.count(texture), 1u);

	// Staged through the command buffer and copied in: the image holds the bytes exactly.
	auto commands = Commands();
	// A zero extent stands for the whole level, so the returned extent is 16 x 16 x 1.
	const TextureUpload upload = commands->QueueTextureUpload(texture, level0.data(), level0.size(), 0, 0, iVec3(), iVec3());
	EXPECT_EQ(upload.extent.x, 16);
	EXPECT_EQ(upload.extent.y, 16);
	EXPECT_EQ(upload.extent.z, 1);
	EXPECT_TRUE(commands->RecordTextureUploads());
	Run(*commands);
	EXPECT_TRUE(texture->ready);
	EXPECT_EQ(texture->GetLayout(0, 0), VK_IMAGE_LAYOUT_GENERAL);
	EXPECT_EQ(ReadBack(texture, 0, 0), level0);

	// The device's own path: everything pending is uploaded at once.
	for (int32_t level = 1; level < 5; ++level) texture->SetPixels(Bytes(Pattern(texture->GetMipDataSize(level), uint8_t(level))), level, 0);
	EXPECT_TRUE(texture->IsComplete());
	device->FlushUploads();
	EXPECT_TRUE(device->uploadtextures.empty());
	EXPECT_TRUE(texture->pendingdata.empty());
	for (int32_t level = 1; level < 5; ++level) EXPECT_EQ(ReadBack(texture, level, 0), Pattern(texture->GetMipDataSize(level), uint8_t(level))) << level;

	// A sub-region goes where it was asked, from where it was asked.
	auto pixmap = CreatePixmap(8, 8, TEXTURE_RGBA);
	std::memcpy(pixmap->pixels->GetData(), Pattern(256, 99).data(), 256);
	// Takes a 3 x 2 block from (2, 1) in the pixmap to (10, 12) in the texture. The two corners
	// differ, so mixing up source and target offsets would show.
	texture->SetSubPixels(pixmap, 2, 1, 3, 2, 10, 12, 0, 0);
	device->FlushUploads();
	const std::vector<uint8_t> after = ReadBack(texture, 0, 0);
	const uint8_t* source = static_cast<const uint8_t*>(pixmap->pixels->GetData());
	for (int32_t y = 0; y < 16; ++y)
	{
		for (int32_t x = 0; x < 16; ++x)
		{
			const bool inside = x >= 10 && x < 13 && y >= 12 && y < 14;
			// Texel (10, 12) must come from source texel (2, 1), at byte (1 * 8 + 2) * 4 = 40;
			// source rows are 8 texels long, texture rows 16. Texels outside the block must still
			// hold level0.
			const uint8_t* expected = inside ? source + ((y - 12 + 1) * 8 + (x - 10 + 2)) * 4 : level0.data() + (y * 16 + x) * 4;
			ASSERT_EQ(std::memcmp(after.data() + (y * 16 + x) * 4, expected, 4), 0) << x << "," << y;
		}
	}
}

TEST_F(TextureFixture, BlockCompressedLevelsFromImageMagick)
{
	// The exit code of the shell tells whether convert is installed; without it the test is
	// skipped, not failed.
	if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
	const std::string folder = ::testing::TempDir();
	for (const auto& [name, compression, format] : {std::tuple{"bc1.dds", "dxt1", 133}, std::tuple{"bc3.dds", "dxt5", 137}})
	{
		const std::string path = folder + "/" + name;
		const std::string command = std::string("convert -size 32x16 gradient:red-blue -alpha set -channel A -fx i/w +channel -define dds:compression=") + compression + " '" + path + "'";
		ASSERT_EQ(std::system(command.c_str()), 0);
		auto source = LoadTexture(WString(path.c_str()), LOAD_KEEP_PIXELS);
		ASSERT_NE(source, nullptr) << path;
		ASSERT_EQ(source->GetFormat(), format);
		auto texture = Texture();
		// Asking for as many levels as the file holds keeps the texture from waiting for pixels
		// that the loop below does not supply.
		ASSERT_TRUE(texture->Initialize(TEXTURE_2D, format, 32, 16, 1, 0, true, 1, 0, 1, source->CountMipmaps()));
		for (int32_t level = 0; level < source->CountMipmaps(); ++level) texture->SetPixels(source->GetPixels(level, 0), level, 0);
		device->FlushUploads();
		for (int32_t level = 0; level < source->CountMipmaps(); ++level)
		{
			const auto pixels = source->GetPixels(level, 0);
			const std::vector<uint8_t> expected(static_cast<uint8_t*>(pixels->GetData()), static_cast<uint8_t*>(pixels->GetData()) + texture->GetMipDataSize(level));
			EXPECT_EQ(ReadBack(texture, level, 0), expected) << name << " level " << level;
		}
	}
}

TEST_F(TextureFixture, MipChainFromLevelZero)
{
	auto texture = Texture();
	ASSERT_TRUE(texture->Initialize(TEXTURE_2D, 37, 16, 8, 1, 0, true, 1, 0, 1));
	ASSERT_EQ(texture->miplevels, 5);
	std::vector<uint8_t> level0(16 * 8 * 4);
	for (int32_t y = 0; y < 8; ++y)
	{
		for (int32_t x = 0; x < 16; ++x)
		{
			const uint8_t value = x < 8 ? 0 : 255;
			for (int32_t c = 0; c < 3; ++c) level0[(y * 16 + x) * 4 + c] = value;
			level0[(y * 16 + x) * 4 + 3] = 255;
		}
	}
	texture->SetPixels(Bytes(level0), 0, 0);
	device->FlushUploads();
	// Only level 0 has been uploaded, so GenerateMipmaps has to bring the other levels out of
	// UNDEFINED itself.
	for (int32_t level = 1; level < 5; ++level) EXPECT_EQ(texture->GetLayout(level, 0), VK_IMAGE_LAYOUT_UNDEFINED);

	auto commands = Commands();
	commands->GenerateMipmaps(texture, 0, 1);
	Run(*commands);
	// Levels first seen UNDEFINED end in GENERAL; level 0 goes back to where it was.
	for (int32_t level = 0; level < 5; ++level) EXPECT_EQ(texture->GetLayout(level, 0), VK_IMAGE_LAYOUT_GENERAL) << level;

	// 16x8, 8x4, 4x2, 2x1, 1x1: the halves stay apart until the last two levels.
	const std::vector<uint8_t> level2 = ReadBack(texture, 2, 0);
	ASSERT_EQ(level2.size(), 4u * 2 * 4);
	EXPECT_EQ(level2[0], 0);
	EXPECT_EQ(level2[3 * 4], 255);
	const std::vector<uint8_t> level4 = ReadBack(texture, 4, 0);
	ASSERT_EQ(level4.size(), 4u);
	// The single texel mixes equal parts of 0 and 255, about 127.5, and the tolerance leaves room
	// for the device's rounding. Alpha was 255 throughout and must not drift.
	for (int c = 0; c < 3; ++c) EXPECT_NEAR(level4[c], 128, 2);
	EXPECT_EQ(level4[3], 255);
}

TEST_F(TextureFixture, DefaultTexturesHoldTheirData)
{
	ASSERT_NE(device->commandpool, nullptr);
	for (const auto& texture : device->defaulttextures)
	{
		ASSERT_NE(texture, nullptr);
		EXPECT_TRUE(texture->ready);
		EXPECT_NE(texture->core->slot, -1);
	}
	const auto& color = device->defaulttextures[GPUDevice::DEFAULT_2D];
	const std::vector<uint8_t> magenta = ReadBack(color, 0, 0);
	ASSERT_EQ(magenta.size(), 1024u);
	for (std::size_t index = 0; index < magenta.size(); index += 4) ASSERT_EQ((std::vector<uint8_t>(magenta.begin() + index, magenta.begin() + index + 4)), (std::vector<uint8_t>{255, 0, 255, 255}));
	// Shadow maps default to unshadowed: depth 1.0 everywhere, on every face of the cube.
	for (const auto& [kind, layers] : {std::pair{GPUDevice::DEFAULT_SHADOW, 1}, std::pair{GPUDevice::DEFAULT_CUBESHADOW, 6}})
	{
		const auto& shadow = device->defaulttextures[kind];
		EXPECT_EQ(shadow->format, VK_FORMAT_D16_UNORM);
		for (int32_t layer = 0; layer < layers; ++layer)
		{
			// D16 takes two bytes a texel and 0xFFFF is its 1.0, so the 512 bytes are 256 texels.
			const std::vector<uint8_t> depth = ReadBack(shadow, 0, layer);
			EXPECT_EQ(depth, std::vector<uint8_t>(512, 0xFF)) << kind << " layer " << layer;
		}
	}
	const auto& volume = device->defaulttextures[GPUDevice::DEFAULT_VOLUME];
	const std::vector<uint8_t> orange = ReadBack(volume, 0, 0);
	ASSERT_EQ(orange.size(), 64u);
	EXPECT_EQ((std::vector<uint8_t>(orange.begin(), orange.begin() + 4)), (std::vector<uint8_t>{255, 0, 128, 255}));
	// A shadow cube map compares less-or-equal and is viewed as a cube array.
	const auto& cubeshadow = device->defaulttextures[GPUDevice::DEFAULT_CUBESHADOW];
	EXPECT_EQ(cubeshadow->viewinfo.viewType, VK_IMAGE_VIEW_TYPE_CUBE_ARRAY);
	EXPECT_TRUE(cubeshadow->shadow);
	EXPECT_NE(cubeshadow->core->cubearrayview, VK_NULL_HANDLE);
}

TEST_F(TextureFixture, Refusals)
{
	auto integercube = Texture();
	EXPECT_EQ(Raised([&] { integercube->Initialize(TEXTURE_CUBE, 98, 16, 16, 1, 0, false, 6, 0, 0); }), "Cubemaps with integer image formats are not allowed.");
	auto signedcube = Texture();
	EXPECT_EQ(Raised([&] { signedcube->Initialize(TEXTURE_CUBE, 99, 16, 16, 1, 0, false, 6, 0, 0); }), "Cubemaps with integer image formats are not allowed.");

	auto texture = Texture();
	ASSERT_TRUE(texture->Initialize(TEXTURE_2D, 37, 8, 8, 1, 0, false, 1, 0, 1));
	EXPECT_EQ(Raised([&] { texture->Initialize(TEXTURE_2D, 37, 8, 8, 1, 0, false, 1, 0, 1); }), "Texture is already initialized.");
	// Level 0 needs 8 * 8 * 4 = 256 bytes, so 255 is one short. The next call has the right size
	// for level 0 but names level 1, which does not exist without mipmaps.
	EXPECT_EQ(Raised([&] { texture->SetPixels(Bytes(std::vector<uint8_t>(255)), 0, 0); }), "Assert failed.");
	EXPECT_EQ(Raised([&] { texture->SetPixels(Bytes(std::vector<uint8_t>(256)), 1, 0); }), "Assert failed.");
	auto bgra = CreatePixmap(8, 8, TEXTURE_BGRA);
	EXPECT_EQ(Raised([&] { texture->SetSubPixels(bgra, 0, 0, 4, 4, 0, 0, 0, 0); }), "Error: Pixmap format in Texture::SetSubPixels() must match texture.");
	auto rgba = CreatePixmap(8, 8, TEXTURE_RGBA);
	// The target block would end at 5 + 4 = 9, past the width of 8. In the next call the source
	// block runs over instead, at 6 + 4 = 10. Neither is clipped; both are refused.
	EXPECT_EQ(Raised([&] { texture->SetSubPixels(rgba, 0, 0, 4, 4, 5, 0, 0, 0); }), "Assert failed.");
	EXPECT_EQ(Raised([&] { texture->SetSubPixels(rgba, 6, 0, 4, 4, 0, 0, 0, 0); }), "Assert failed.");

	// Format 0 with no device format to stand for it makes nothing.
	device->swapchaintemplate.imageFormat = VK_FORMAT_UNDEFINED;
	// Both device formats stay cleared for the rest of the test, which works because the textures
	// made later name their own format.
	device->floatsurfaceformat = VK_FORMAT_UNDEFINED;
	auto formatless = Texture();
	EXPECT_FALSE(formatless->Initialize(TEXTURE_2D, 0, 8, 8, 1, 0, false, 1, 0, 1));
	EXPECT_EQ(formatless->GetImage(), VK_NULL_HANDLE);
	EXPECT_EQ(formatless->core->slot, -1);

	auto commands = Commands();
	EXPECT_EQ(Raised([&] { commands->Resolve(texture, texture); }), "Assert failed.");
	EXPECT_EQ(Raised([&] { commands->CopyImage(texture, texture, 0, 0, 1); }), "Assert failed.");

	// A cube whose layer 3 was left elsewhere cannot be moved as one.
	auto cube = Texture();
	ASSERT_TRUE(cube->Initialize(TEXTURE_CUBE, 37, 8, 8, 1, 0, false, 6, 0, 1));
	commands->TransitionLayout(cube, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 3, 1);
	// Layer 3 is now in GENERAL and its neighbours are still UNDEFINED, while one barrier over the
	// range can name just one old layout.
	EXPECT_EQ(Raised([&] { commands->TransitionLayout(cube, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, 6); }), "Incorrect image layout.");
	// Already there: nothing to do, however the other layers stand.
	commands->TransitionLayout(cube, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 3, 3);
	// Layer 4 lies in the requested range 3 to 5 but keeps its old layout, so returning without an
	// error does not prove that the whole range was moved.
	EXPECT_EQ(cube->GetLayout(0, 4), VK_IMAGE_LAYOUT_UNDEFINED);
	Run(*commands);
}

TEST_F(TextureFixture, SlotsOfTheTwoDimensionalList)
{
	// The defaults hold the first two 2D slots; the list fills at 512 on the full path.
	ASSERT_TRUE(device->fullpath);
	auto& slots = manager->textureslots[RenderingThreadManager::TEXTURELIST_2D];
	EXPECT_EQ(slots->GetNext(), 2);

	auto storage = Texture();
	// A storage texture takes one slot and one view per level, in an unbroken run: 512 x 512 has
	// 10 levels, so slots 2 to 11 are used and 12 is next.
	ASSERT_TRUE(storage->Initialize(TEXTURE_2D, 37, 512, 512, 1, 0, true, 1, RenderTexture::FLAG_STORAGE, 1));
	ASSERT_EQ(storage->miplevels, 10);
	EXPECT_EQ(storage->core->slot, 2);
	EXPECT_EQ(storage->core->slotcount, 10);
	EXPECT_EQ(slots->GetNext(), 12);
	EXPECT_EQ(manager->texturelists[RenderingThreadManager::TEXTURELIST_2D][2].lock(), storage);
	EXPECT_EQ(storage->core->subresourceviews.size(), 10u);

	// The manager's list holds weak pointers, so this vector is what keeps the textures, and with
	// them their slots, in use. Slots 12 to 511 take 500 textures of one slot each.
	std::vector<std::shared_ptr<RenderTexture>> textures;
	for (int32_t slot = 12; slot < 512; ++slot)
	{
		textures.push_back(Texture());
		ASSERT_TRUE(textures.back()->Initialize(TEXTURE_2D, 37, 1, 1, 1, 0, false, 1, 0, 0)) << slot;
	}
	EXPECT_EQ(textures.back()->core->slot, 511);
	auto extra = Texture();
	EXPECT_EQ(Raised([&] { extra->Initialize(TEXTURE_2D, 37, 1, 1, 1, 0, false, 1, 0, 0); }), "Too many 2D textures.");
	EXPECT_EQ(extra->core->slot, -1);

	// A released texture's slots are taken again, and its list entries are cleared.
	const int32_t freed = textures[100]->core->slot;
	// The vector began at slot 12, so index 100 gives up slot 112.
	textures[100].reset();
	EXPECT_EQ(manager->texturelists[RenderingThreadManager::TEXTURELIST_2D][freed].lock(), nullptr);
	auto again = Texture();
	ASSERT_TRUE(again->Initialize(TEXTURE_2D, 37, 1, 1, 1, 0, false, 1, 0, 0));
	EXPECT_EQ(again->core->slot, freed);
	// Slot 112 is taken again by now, so the ten slots given up here are the sole gap. The next
	// texture needs ten in a row and has to land on slot 2.
	storage.reset();
	auto wide = Texture();
	ASSERT_TRUE(wide->Initialize(TEXTURE_2D, 37, 512, 512, 1, 0, true, 1, RenderTexture::FLAG_STORAGE, 1));
	EXPECT_EQ(wide->core->slot, 2);
}

TEST_F(TextureFixture, StagingBuffersAreRecycled)
{
	auto texture = Texture();
	ASSERT_TRUE(texture->Initialize(TEXTURE_2D, 37, 16, 16, 1, 0, false, 1, 0, 1));
	std::vector<uint8_t> bytes(1600);
	// The default textures' uploads left their staging buffers in the pool.
	device->stagingpool.clear();
	// The larger buffer goes in first, so taking the first one that is big enough would return
	// 1600 and fail the check below.
	for (uint64_t size : {1600u, 1400u})
	{
		auto staging = std::make_shared<GPUBuffer>(device, false);
		ASSERT_TRUE(staging->Initialize(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, GPUMemoryAllocator::CPU_ONLY));
		device->stagingpool.push_back(staging);
	}
	auto commands = Commands();
	const TextureUpload upload = commands->QueueTextureUpload(texture, bytes.data(), 1000, 0, 0, iVec3(), iVec3(4, 4, 1));
	EXPECT_EQ(upload.staging->GetSize(), 1400u);
	EXPECT_EQ(upload.extent.x, 4);
	ASSERT_EQ(device->stagingpool.size(), 1u);
	EXPECT_EQ(device->stagingpool[0]->GetSize(), 1600u);
	// One that fits nowhere gets a buffer of its own size; Reset hands both back to the front.
	const TextureUpload small = commands->QueueTextureUpload(texture, bytes.data(), 64, 0, 0, iVec3(), iVec3(4, 4, 1));
	// The 1600 buffer is still in the pool and could hold 64 bytes, but it is passed over as too
	// large for them.
	EXPECT_EQ(small.staging->GetSize(), 64u);
	// Dropping the queued copies does not give up their staging buffers. They still come back
	// after Run, ahead of the one left in the pool: 1400, 64, 1600.
	commands->uploads.clear();
	Run(*commands);
	ASSERT_EQ(device->stagingpool.size(), 3u);
	EXPECT_EQ(device->stagingpool[0], upload.staging);
	EXPECT_EQ(device->stagingpool[1], small.staging);
}

TEST_F(TextureFixture, CopiesResolvesAndBarriers)
{
	auto source = Texture();
	auto target = Texture();
	ASSERT_TRUE(source->Initialize(TEXTURE_2D, 37, 8, 8, 1, 0, false, 1, 0, 1));
	ASSERT_TRUE(target->Initialize(TEXTURE_2D, 37, 8, 8, 1, 0, false, 1, 0, 1));
	const std::vector<uint8_t> bytes = Pattern(256, 3);
	source->SetPixels(Bytes(bytes), 0, 0);
	device->FlushUploads();

	// A whole copy, then a region copied over part of it; both end where they started (the
	// target, never touched before, in GENERAL).
	auto commands = Commands();
	commands->CopyImage(source, target, 0, 0, 1);
	// Both copies write texels (6, 6) to (7, 7) of the target. Without a barrier between them the
	// device may overlap the two, and either could win.
	commands->FullBarrier();
	commands->CopyImageRegion(source, target, 0, 0, 1, iVec3(0, 0, 0), iVec3(2, 2, 1), iVec3(6, 6, 0));
	Run(*commands);
	EXPECT_EQ(source->GetLayout(0, 0), VK_IMAGE_LAYOUT_GENERAL);
	EXPECT_EQ(target->GetLayout(0, 0), VK_IMAGE_LAYOUT_GENERAL);
	std::vector<uint8_t> expected = bytes;
	// Two rows of two texels, 8 bytes each, land at (6 * 8 + 6) * 4 = 216 and (7 * 8 + 6) * 4 =
	// 248.
	for (int32_t y = 0; y < 2; ++y) std::memcpy(expected.data() + ((6 + y) * 8 + 6) * 4, bytes.data() + (y * 8) * 4, 8);
	EXPECT_EQ(ReadBack(target, 0, 0), expected);

	// A multisampled attachment resolves into a single-sampled texture of its format; a
	// remembered UNDEFINED leaves each in its transfer layout.
	auto multisampled = Texture();
	ASSERT_TRUE(multisampled->Initialize(TEXTURE_2D, 37, 8, 8, 1, 4, false, 1, RenderTexture::FLAG_ATTACHMENT, 1));
	EXPECT_EQ(multisampled->samplecount, 4);
	auto resolved = Texture();
	ASSERT_TRUE(resolved->Initialize(TEXTURE_2D, 37, 8, 8, 1, 0, false, 1, 0, 1));
	// The earlier Run finished the first recording, so the same command buffer has to be opened
	// again.
	commands->Begin();
	commands->Resolve(multisampled, resolved);
	Run(*commands);
	EXPECT_EQ(multisampled->GetLayout(0, 0), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
	EXPECT_EQ(resolved->GetLayout(0, 0), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
	auto other = Texture();
	// This target differs from the resolved one in its format alone, so nothing else can be the
	// reason for the refusal.
	ASSERT_TRUE(other->Initialize(TEXTURE_2D, 44, 8, 8, 1, 0, false, 1, 0, 1));
	EXPECT_EQ(Raised([&] { commands->Resolve(multisampled, other); }), "Assert failed.");

	// Mip chains asked for per face are remembered on the device.
	auto cube = Texture();
	ASSERT_TRUE(cube->Initialize(TEXTURE_CUBE, 37, 8, 8, 1, 0, true, 6, 0, 1));
	cube->QueueMipmaps(2);
	cube->QueueMipmaps(5);
	EXPECT_EQ(device->mipmaptextures.count(cube), 1u);
	EXPECT_EQ(cube->changedfaces, (std::set<int32_t>{2, 5}));
}
