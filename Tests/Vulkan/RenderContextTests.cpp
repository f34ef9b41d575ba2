/*
 * Runs whole frames of a render context on the fixture's window and checks what lands in the swap
 * chain's images and when commands are recorded. InitializeSurface makes the context ready; then
 * SubmitFrame acquires an image and submits, and Present shows it, always in that order. Two frame
 * slots take turns, each with its own image buffer and fence of recordings, which are reused until
 * invalidated or the swap chain is rebuilt. The tests wait for the device to go idle before they
 * read an image back.
 */
#include "TextureFixture.h"

#include <map>
#include <utility>

#include <Classes/Math/Vec4.h>
#include <Classes/Rendering/Culling/CullingBuffer.h>
#include <Classes/Rendering/Vulkan/RenderContext.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	using RenderContextTest = TextureFixture;

	// The bytes a colour of 0 and 1 components clears to in the swap chain's format.
	std::vector<uint8_t> Cleared(VkFormat format, const Vec4& colour, size_t pixels)
	{
		// Surfaces differ in channel order, so red and blue trade places for the two BGRA formats.
		const bool bgra = format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
		// The cast cuts off fractions, and an sRGB format would bend middle values. Components of
		// 0 and 1 give 0 and 255 either way, which is why callers keep to those.
		const uint8_t r = uint8_t(colour.x * 255), g = uint8_t(colour.y * 255), b = uint8_t(colour.z * 255), a = uint8_t(colour.w * 255);
		std::vector<uint8_t> bytes;
		for (size_t i = 0; i < pixels; ++i)
		{
			if (bgra)
				bytes.insert(bytes.end(), {b, g, r, a});
			else
				bytes.insert(bytes.end(), {r, g, b, a});
		}
		return bytes;
	}
}

TEST_F(RenderContextTest, FramesAlternateAndEachShowsItsClearColour)
{
	// The 320 by 240 passed in reaches the culling twin, while the images take the window's client
	// size.
	auto context = std::make_shared<RenderContext>(manager);
	context->InitializeSurface(window, 0, 320, 240, false);
	ASSERT_TRUE(context->ready);
	EXPECT_EQ(context->cullingtwin->width, 320);
	EXPECT_EQ(context->cullingtwin->height, 240);
	// A headless surface leaves the extent to the swap chain: the window's client area.
	const iVec2 client = window->ClientSize();
	EXPECT_EQ(context->size, client);
	EXPECT_GE(context->images.size(), 2u);
	ASSERT_EQ(context->imagebuffers.size(), 2u);

	const std::array<Vec4, 2> colours = {Vec4(1.0f, 0.0f, 0.0f, 1.0f), Vec4(0.0f, 1.0f, 0.0f, 1.0f)};
	for (int32_t i = 0; i < 120; ++i)
	{
		// Read before SubmitFrame and Present, because the index has moved on by the next pass. It
		// names the slot whose image is checked below.
		const uint64_t frame = context->frameindex;
		EXPECT_EQ(frame, uint64_t(i % 2));
		context->SetClearColor(colours[size_t(i % 2)]);
		ASSERT_TRUE(context->SubmitFrame(false)) << i;
		context->Present();
		// Waiting on each frame would hide overlap between the two slots, so just every tenth pass
		// and the last two are read. The tenth passes are even and show red; pass 119 checks the
		// green of slot 1.
		if (i % 10 != 0 && i < 118) continue;
		device->WaitIdle();
		const auto pixels = ReadBack(context->imagebuffers[frame]->colortextures[0], 0, 0);
		ASSERT_EQ(pixels, Cleared(context->swapchaininfo.imageFormat, colours[size_t(i % 2)], size_t(client.x) * size_t(client.y))) << i;
	}
	context->Release();
	EXPECT_EQ(context->swapchain, VK_NULL_HANDLE);
	EXPECT_EQ(context->window, nullptr);
	// Release hands the window to the manager's list and does not let go of it on the spot.
	ASSERT_EQ(manager->releaseList.size(), 1u) << "the window goes on the main thread";
	EXPECT_EQ(manager->releaseList[0], window);
}

TEST_F(RenderContextTest, EachFrameDrawsIntoTheImageItAcquiredWithOneRecordingPerImage)
{
	auto context = std::make_shared<RenderContext>(manager);
	context->InitializeSurface(window, 0, 320, 240, false);
	ASSERT_TRUE(context->ready);
	const iVec2 client = window->ClientSize();
	// A recording that draws nothing: the image shows what it held before.
	std::map<std::pair<uint32_t, uint32_t>, int32_t> recorded;
	// Counts recordings by frame slot and image. PrepareAttachments is still called, so the image
	// is made ready for use although nothing is drawn.
	context->framerecorder = [&](RenderContext& target, GPUCommandBuffer&, uint32_t frame) {
		++recorded[{frame, target.imageindex}];
		target.imagebuffers[frame]->PrepareAttachments(target.rendercommands[frame], 0, 1);
	};
	for (int32_t i = 0; i < 12; ++i)
	{
		const uint32_t frame = uint32_t(context->frameindex);
		ASSERT_TRUE(context->SubmitFrame(false)) << i;
		// Known after SubmitFrame, since that call acquires the image.
		const uint32_t image = context->imageindex;
		EXPECT_EQ(context->imagebuffers[frame]->colortextures[0]->GetImage(), context->images[image]) << "no image of the frame's own, no copy";
		context->Present();
		if (i != 0) continue;
		device->WaitIdle();
		EXPECT_EQ(ReadBack(context->imagebuffers[frame]->colortextures[0], 0, 0), std::vector<uint8_t>(size_t(client.x) * size_t(client.y) * 4, 0)) << "a new image starts cleared";
	}
	ASSERT_FALSE(recorded.empty());
	// Twelve frames went out, yet each pair of slot and image was recorded once; the later ones
	// resubmitted those commands.
	for (const auto& [pair, count] : recorded) EXPECT_EQ(count, 1) << "frame " << pair.first << ", image " << pair.second;

	// Invalidated, the recording of the next frame's image is made again.
	recorded.clear();
	// The map was emptied first, so the single entry found after one frame can only be a new
	// recording.
	context->InvalidateFrames();
	ASSERT_TRUE(context->SubmitFrame(false));
	context->Present();
	EXPECT_EQ(recorded.size(), 1u);
	device->WaitIdle();
}

TEST_F(RenderContextTest, VSyncChangesRebuildTheSwapChainAndRecordBothFramesAgain)
{
	auto context = std::make_shared<RenderContext>(manager);
	context->InitializeSurface(window, 0, 320, 240, false);
	ASSERT_TRUE(context->ready);
	ASSERT_TRUE(context->SubmitFrame(false));
	context->Present();
	// Kept to show that setting vsync to its current value leaves the swap chain in place.
	const VkSwapchainKHR first = context->swapchain;
	EXPECT_TRUE(context->vsync) << "as the world's render call has it by default";
	context->SetVSync(true);
	EXPECT_EQ(context->swapchain, first) << "the current value changes nothing";
	EXPECT_EQ(context->swapchaininfo.presentMode, VK_PRESENT_MODE_FIFO_KHR);
	// Turns vsync off and runs a frame, so that turning it on below is a real change.
	context->SetVSync(false);
	ASSERT_TRUE(context->SubmitFrame(false));
	context->Present();

	int32_t recorded = 0;
	context->framerecorder = [&](RenderContext& target, GPUCommandBuffer& commands, uint32_t frame) {
		++recorded;
		target.imagebuffers[frame]->PrepareAttachments(target.rendercommands[frame], 0, 1);
	};
	context->SetVSync(true);
	// The change drops the swap chain at once, and the next SubmitFrame builds the new one.
	EXPECT_EQ(context->swapchain, VK_NULL_HANDLE);
	ASSERT_TRUE(context->SubmitFrame(false));
	context->Present();
	EXPECT_NE(context->swapchain, VK_NULL_HANDLE);
	EXPECT_EQ(context->swapchaininfo.presentMode, VK_PRESENT_MODE_FIFO_KHR);
	// With the frame before and the one after, three are submitted over two slots, so the third
	// finds its slot recorded already.
	ASSERT_TRUE(context->SubmitFrame(false));
	context->Present();
	ASSERT_TRUE(context->SubmitFrame(false));
	context->Present();
	EXPECT_EQ(recorded, 2) << "each frame recorded once after the rebuild, then resubmitted";

	// Without immediate or mailbox modes, vsync off keeps FIFO.
	device->presentmodes = {VK_PRESENT_MODE_FIFO_KHR};
	// With FIFO as the sole entry in the mode list, the rebuild has nothing else to choose.
	context->SetVSync(false);
	ASSERT_TRUE(context->SubmitFrame(true));
	context->Present();
	EXPECT_EQ(context->swapchaininfo.presentMode, VK_PRESENT_MODE_FIFO_KHR);
	device->WaitIdle();
}

TEST_F(RenderContextTest, AWindowWithoutAreaSubmitsNothingUntilItHasOneAgain)
{
	auto context = std::make_shared<RenderContext>(manager);
	context->InitializeSurface(window, 0, 320, 240, false);
	ASSERT_TRUE(context->ready);
	// Vulkan allows no swap chain without area, so SubmitFrame must return false here, and no
	// Present follows a frame that was not submitted.
	window->SetSize(0, 0);
	for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(context->SubmitFrame(true));
	EXPECT_FALSE(context->SubmitFrame(false));
	EXPECT_EQ(context->swapchain, VK_NULL_HANDLE);

	window->SetSize(200, 100);
	// The first frame after the window has an area again rebuilds the swap chain at the new client
	// size.
	ASSERT_TRUE(context->SubmitFrame(true));
	context->Present();
	EXPECT_EQ(context->size, window->ClientSize());
	EXPECT_NE(context->swapchain, VK_NULL_HANDLE);
	ASSERT_TRUE(context->SubmitFrame(false));
	context->Present();
	device->WaitIdle();
}

TEST_F(RenderContextTest, QueuedTextureDataAndMipChainsReachTheImagesInTheFramesTransfer)
{
	auto context = std::make_shared<RenderContext>(manager);
	context->InitializeSurface(window, 0, 320, 240, false);
	ASSERT_TRUE(context->ready);
	auto texture = Texture();
	ASSERT_TRUE(texture->Initialize(TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 0, true, 1, 0, VK_FILTER_LINEAR));
	// Halving 4 gives levels of 4, 2 and 1 texels.
	ASSERT_EQ(texture->miplevels, 3);
	texture->SetPixels(Bytes(std::vector<uint8_t>(4 * 4 * 4, 200)), 0, 0);
	texture->QueueMipmaps(0);
	// The data is merely queued, so the texture must not count as ready before a frame has carried
	// it.
	EXPECT_FALSE(texture->ready);

	ASSERT_TRUE(context->SubmitFrame(false));
	context->Present();
	// Both queues are emptied by submitting the frame, so the same work is not recorded twice.
	EXPECT_TRUE(device->uploadtextures.empty());
	EXPECT_TRUE(device->mipmaptextures.empty());
	device->WaitIdle();
	EXPECT_TRUE(texture->ready);
	EXPECT_EQ(ReadBack(texture, 0, 0), std::vector<uint8_t>(64, 200));
	// Level 2 is one texel of four bytes. Averaging equal texels keeps 200, though no data was
	// given for that level.
	EXPECT_EQ(ReadBack(texture, 2, 0), std::vector<uint8_t>(4, 200)) << "the chain was built from level 0";
	EXPECT_TRUE(texture->changedfaces.empty());
	// One more frame runs with both queues empty, after the upload is done.
	ASSERT_TRUE(context->SubmitFrame(false));
	context->Present();
	device->WaitIdle();
}
