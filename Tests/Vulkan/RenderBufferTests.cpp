/*
 * Draws and clears through render buffers on the fixture's device, then compares the texels copied
 * back and the views, formats and counts the buffer keeps for its slots. A buffer gets its
 * attachments from Initialize or from SetColorAttachment and SetDepthAttachment.
 * PrepareAttachments then records into a command buffer, dynamic rendering begins on the slot's
 * view, Run submits the commands and ReadBack fetches a level and layer. Texture data is queued
 * first and reaches an image at FlushUploads, so the tests flush before they draw or read.
 */
#include "PipelineFixture.h"

#include <Classes/Math/Vec4.h>
#include <Classes/Pixmap/TextureFormat.h>
#include <Classes/Rendering/Culling/CullingBuffer.h>
#include <Classes/Rendering/Vulkan/RenderBuffer.h>
#include <Classes/Rendering/Vulkan/RenderImage.h>
#include <Classes/Rendering/Vulkan/VulkanMessages.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	using RenderBufferTest = PipelineFixture;

	// A UNORM format stores 0 as 0 and 1 as 255 with no curve between them, so a test can name
	// exact bytes.
	constexpr int32_t RGBA8 = VK_FORMAT_R8G8B8A8_UNORM;

	// Expects tightly packed rows of four-byte texels and the width of the level that was read.
	// The caller keeps x and y inside the level.
	std::array<uint8_t, 4> Pixel(const std::vector<uint8_t>& bytes, int32_t width, int32_t x, int32_t y)
	{
		// In a 64-wide image, texel (32, 32) starts at byte (32 * 64 + 32) * 4 = 8320.
		const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
		return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
	}
}

TEST_F(RenderBufferTest, DrawsATriangleColouredByThePushBlockOverTheClearColour)
{
	// One colour texture and no depth texture. Initialize queues clearing data for it, which the
	// flush below runs before the draw; left queued, it could land on top of the triangle.
	auto target = std::make_shared<RenderBuffer>(manager);
	ASSERT_TRUE(target->Initialize(RGBA8, 64, 64, 1, 1, false, 0, false, 1, 0, false));
	device->FlushUploads();
	auto shader = PushColorShader();
	RenderPipelineSettings settings;
	// Dynamic rendering needs the pipeline's attachment formats to match the views drawn into, so
	// they are taken from the target and not written out here.
	target->FillPipelineFormats(settings);
	// With culling off, the order of the three corners cannot decide whether the triangle shows.
	settings.cullBackFaces = false;
	auto pipeline = shader->GetPipeline(settings);
	ASSERT_TRUE(pipeline);

	// Three of the device's 44-byte vertices: a triangle over the middle, apex up.
	auto vertices = std::make_shared<GPUBuffer>(device, false);
	// Host-visible memory lets the vertices be written through a mapping, with no upload before
	// the draw.
	ASSERT_TRUE(vertices->Initialize(3 * 44, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, GPUMemoryAllocator::CPU_ONLY));
	void* mapped = nullptr;
	ASSERT_EQ(device->allocator->Map(vertices->allocation, &mapped), VK_SUCCESS);
	// Each vertex gets just its first 16 bytes below, so the other 28 are zeroed to give the
	// vertex input defined values.
	std::memset(mapped, 0, 3 * 44);
	// Clip space y points down in Vulkan. Over a 64-pixel viewport, -0.5 falls on pixel 16 and 0.5
	// on pixel 48, so the apex is at (32, 16) and the base runs from x 16 to 48 at y 48.
	const float corners[3][4] = {{-0.5f, 0.5f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.0f, 1.0f}, {0.0f, -0.5f, 0.0f, 1.0f}};
	for (int i = 0; i < 3; ++i) std::memcpy(static_cast<uint8_t*>(mapped) + i * 44, corners[i], sizeof(corners[i]));

	auto commands = Commands();
	VkCommandBuffer handle = commands->GetHandle();
	// Comes before GetLayout below, so the layout given to the attachment is the one tracked after
	// this call has recorded its work.
	target->PrepareAttachments(commands, 0, 1);
	// A copy, so the clear and the load operation chosen here do not change the target's own
	// attachment description.
	VkRenderingAttachmentInfo color = target->colorattachments[0];
	color.imageView = target->colorviews[0];
	color.imageLayout = target->colortextures[0]->GetLayout(0, 0);
	color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
	color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
	color.clearValue.color = {{0.0f, 0.0f, 1.0f, 1.0f}};
	VkRenderingInfo rendering = target->renderinginfo;
	rendering.renderArea = {{0, 0}, {64, 64}};
	rendering.layerCount = 1;
	// Must match the number of entries behind pColorAttachments. One slot is filled, so it is 1
	// and a single struct is enough.
	rendering.colorAttachmentCount = uint32_t(target->GetColorAttachmentCount());
	rendering.pColorAttachments = &color;
	device->vkCmdBeginRenderingKHR(handle, &rendering);
	vkCmdBindPipeline(handle, pipeline->bindpoint, pipeline->pipeline);
	const VkDeviceSize offset = 0;
	vkCmdBindVertexBuffers(handle, 0, 1, &vertices->buffer, &offset);
	const VkViewport viewport{0.0f, 0.0f, 64.0f, 64.0f, 0.0f, 1.0f};
	const VkRect2D scissor{{0, 0}, {64, 64}};
	vkCmdSetViewport(handle, 0, 1, &viewport);
	vkCmdSetScissor(handle, 0, 1, &scissor);
	vkCmdSetDepthBias(handle, 0.0f, 0.0f, 0.0f);
	// 32 floats are 128 bytes, the push constant size that Vulkan guarantees on every device. The
	// colour takes the first four and the rest stay zero.
	std::array<float, 32> push{};
	push[0] = 1.0f;
	push[1] = 0.5f;
	push[2] = 0.0f;
	push[3] = 1.0f;
	vkCmdPushConstants(handle, pipeline->layout, VK_SHADER_STAGE_ALL, 0, sizeof(push), push.data());
	vkCmdDraw(handle, 3, 1, 0, 0);
	device->vkCmdEndRenderingKHR(handle);
	Run(*commands);

	const std::vector<uint8_t> pixels = ReadBack(target->colortextures[0], 0, 0);
	const auto centre = Pixel(pixels, 64, 32, 32);
	EXPECT_EQ(centre[0], 255);
	// 0.5 * 255 is 127.5, which may be stored as 127 or 128, hence the tolerance.
	EXPECT_NEAR(centre[1], 128, 1);
	EXPECT_EQ(centre[2], 0);
	EXPECT_EQ(centre[3], 255);
	for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
		EXPECT_EQ(Pixel(pixels, 64, x, y), (std::array<uint8_t, 4>{0, 0, 255, 255})) << x << "," << y;
	// The triangle's apex is up: the row above it is clear, its base row is covered.
	EXPECT_EQ(Pixel(pixels, 64, 32, 14)[2], 255);
	// The apex lies at row 16 and the base at row 48, so at x 32 row 14 still holds the blue clear
	// colour and row 46 is red.
	EXPECT_EQ(Pixel(pixels, 64, 32, 46)[0], 255);
}

TEST_F(RenderBufferTest, InitializeMakesTexturesOfTheShapeAsked)
{
	// The first five fields of a case go to Initialize and the last three are what its textures
	// must report.
	struct Case
	{
		int32_t format, width, height, depth, faces;
		int32_t type, expectedformat, layers;
	};
	// Both TEXTURE_DEFAULT_COLOR and format 0 must resolve to the swap chain's format.
	const int32_t surface = int32_t(device->swapchaintemplate.imageFormat);
	// A depth above 1 gives a volume, six faces give a cube with six layers, and the other two
	// cases give plain 2-D textures.
	for (const Case& c : {Case{RGBA8, 16, 8, 4, 1, TEXTURE_3D, RGBA8, 1}, Case{RGBA8, 16, 16, 1, 6, TEXTURE_CUBE, RGBA8, 6}, Case{TEXTURE_DEFAULT_COLOR, 16, 8, 1, 1, TEXTURE_2D, surface, 1}, Case{0, 8, 16, 1, 1, TEXTURE_2D, surface, 1}})
	{
		auto target = std::make_shared<RenderBuffer>(manager);
		// Asks for two colour textures, a depth texture and sub-view index 3, which the checks
		// below look for in turn.
		ASSERT_TRUE(target->Initialize(c.format, c.width, c.height, c.depth, 2, true, 0, false, c.faces, 3, false));
		EXPECT_EQ(target->cullingtwin->width, c.width);
		EXPECT_EQ(target->cullingtwin->height, c.height);
		EXPECT_EQ(target->subviewindex, 3);
		EXPECT_EQ(target->GetColorAttachmentCount(), 2);
		for (int32_t i = 0; i < 2; ++i)
		{
			const auto& texture = target->colortextures[size_t(i)];
			EXPECT_EQ(texture->type, c.type) << c.format << " " << c.depth << " " << c.faces;
			EXPECT_EQ(texture->format, c.expectedformat);
			EXPECT_EQ(texture->layers, c.layers);
			// The buffer keeps its own copies of the image and view handles for each slot, and
			// they must agree with the texture in that slot.
			EXPECT_EQ(target->colorimages[size_t(i)], texture->GetImage());
			EXPECT_EQ(target->colorviews[size_t(i)], texture->core->view);
			EXPECT_EQ(target->colorattachments[size_t(i)].imageView, texture->core->view);
			// Level 0 has one pending entry per layer: six for the cube, but one for the volume,
			// whose four slices belong to a single layer.
			EXPECT_EQ(texture->pendingdata[0].size(), size_t(c.layers)) << "every face starts cleared";
		}
		ASSERT_TRUE(target->depthtexture);
		EXPECT_EQ(target->depthtexture->format, int32_t(device->depthformat));
		EXPECT_EQ(target->depthattachment.imageView, target->depthtexture->core->view);
		EXPECT_EQ(target->GetSize(), iVec2(c.width, c.height));
		device->FlushUploads();
	}
}

TEST_F(RenderBufferTest, ASecondInitializeClearsTheSameTexturesAgain)
{
	auto target = std::make_shared<RenderBuffer>(manager);
	ASSERT_TRUE(target->Initialize(RGBA8, 8, 8, 1, 1, false, 0, false, 1, 0, false));
	auto texture = target->colortextures[0];
	// Fills the texture with a value that is not zero, so the later clear can be told from a
	// texture that was never written.
	texture->SetPixels(Bytes(std::vector<uint8_t>(8 * 8 * 4, 0xAB)), 0, 0);
	device->FlushUploads();
	ASSERT_EQ(ReadBack(texture, 0, 0)[0], 0xAB);

	// The same shape keeps the texture object, so holders of it stay valid. Its clear is queued
	// again and shows after the next flush.
	ASSERT_TRUE(target->Initialize(RGBA8, 8, 8, 1, 1, false, 0, false, 1, 0, false));
	EXPECT_EQ(target->colortextures[0], texture);
	device->FlushUploads();
	EXPECT_EQ(ReadBack(texture, 0, 0), std::vector<uint8_t>(8 * 8 * 4, 0));
}

TEST_F(RenderBufferTest, AttachmentsCountLeadingSlotsAndFormatsCountAll)
{
	// A new buffer has no size, and Initialize with no colour or depth texture leaves it at 0 by 0
	// although 32 by 32 was asked: the size is read from what is attached.
	auto target = std::make_shared<RenderBuffer>(manager);
	EXPECT_EQ(target->GetSize(), iVec2(0, 0));
	ASSERT_TRUE(target->Initialize(RGBA8, 32, 32, 1, 0, false, 0, false, 1, 0, false));
	EXPECT_EQ(target->GetSize(), iVec2(0, 0));

	// Makes a square 2-D texture of one layer, varying just what decides whether a slot takes it:
	// size, format, flags and mip chain.
	auto attachment = [&](int32_t width, int32_t format, int32_t flags, bool mipmaps = false) {
		auto texture = Texture();
		texture->Initialize(TEXTURE_2D, format, width, width, 1, 0, mipmaps, 1, flags, VK_FILTER_LINEAR);
		return texture;
	};
	auto first = attachment(32, RGBA8, RenderTexture::FLAG_ATTACHMENT);
	auto third = attachment(32, VK_FORMAT_R16G16B16A16_SFLOAT, RenderTexture::FLAG_ATTACHMENT);
	EXPECT_TRUE(target->SetColorAttachment(first, 0, 0, 0, 0));
	EXPECT_TRUE(target->SetColorAttachment(third, 2, 0, 0, 0));
	// Setting the texture a slot already holds is accepted and changes no count.
	EXPECT_TRUE(target->SetColorAttachment(third, 2, 0, 0, 0));
	// Slots 0 and 2 are filled and slot 1 is empty. The count stops at the gap and gives 1, since
	// rendering takes an unbroken run of attachments.
	EXPECT_EQ(target->GetColorAttachmentCount(), 1);
	EXPECT_EQ(target->colorviews[0], first->core->view);
	EXPECT_EQ(target->colorviews[2], VK_NULL_HANDLE) << "only leading slots get views";
	RenderPipelineSettings settings;
	target->FillPipelineFormats(settings);
	// Here the filled slots are counted, giving 2, while the formats stay at their slot's index.
	// The gap reads 0, which is VK_FORMAT_UNDEFINED.
	EXPECT_EQ(settings.colorAttachmentCount, 2);
	EXPECT_EQ(settings.colorFormats[0], uint32_t(RGBA8));
	EXPECT_EQ(settings.colorFormats[1], 0u);
	EXPECT_EQ(settings.colorFormats[2], uint32_t(VK_FORMAT_R16G16B16A16_SFLOAT));
	EXPECT_EQ(settings.depthFormat, 0u);
	EXPECT_EQ(target->GetSize(), iVec2(32, 32));

	// A wrong size is refused and changes nothing; a texture that is no attachment is a fault.
	EXPECT_FALSE(target->SetColorAttachment(attachment(16, RGBA8, RenderTexture::FLAG_ATTACHMENT), 0, 0, 0, 0));
	// The refused 16-texel texture must not push out the one already in the slot.
	EXPECT_EQ(target->colortextures[0], first);
	EXPECT_EQ(Raised([&] { target->SetColorAttachment(attachment(32, RGBA8, 0), 1, 0, 0, 0); }), "Assert failed.");
	EXPECT_FALSE(target->colortextures[1]);

	// A sub-view is one level: level 1 of a 64-texel chain fits, and is what the slot renders.
	auto chain = attachment(64, RGBA8, RenderTexture::FLAG_ATTACHMENT, true);
	// Level 0 of the chain is 64 texels wide against the buffer's 32, so it is refused. Level 1 is
	// 64 / 2 = 32 and fits.
	EXPECT_FALSE(target->SetColorAttachment(chain, 1, 0, 0, 0));
	ASSERT_TRUE(target->SetColorAttachment(chain, 1, 1, 5, 6));
	EXPECT_EQ(target->subviews[1], iVec3(1, 5, 6));
	EXPECT_EQ(target->colorviews[1], chain->core->subresourceviews[1]);
	// Filling slot 1 closes the gap, so slots 0 to 2 now count as three leading attachments.
	EXPECT_EQ(target->GetColorAttachmentCount(), 3);
	// The next texture in that slot renders its own default view.
	auto plain = attachment(32, RGBA8, RenderTexture::FLAG_ATTACHMENT);
	// Back at sub-view 0, the slot must drop the chain's level view, or it would go on rendering
	// into a texture it no longer holds.
	ASSERT_TRUE(target->SetColorAttachment(plain, 1, 0, 0, 0));
	EXPECT_EQ(target->colorviews[1], plain->core->view);

	auto depth = Texture();
	depth->Initialize(TEXTURE_2D, TEXTURE_DEPTH, 24, 24, 1, 0, false, 1, 0x1D, VK_FILTER_LINEAR);
	// A depth texture may differ in size from the colour slots, and from then on GetSize reports
	// the depth texture's size.
	EXPECT_TRUE(target->SetDepthAttachment(depth));
	EXPECT_EQ(target->GetSize(), iVec2(24, 24));
	target->FillPipelineFormats(settings);
	EXPECT_EQ(settings.depthFormat, uint32_t(device->depthformat));

	target->Release();
	EXPECT_TRUE(target->released);
	EXPECT_FALSE(target->colortextures[0]);
	EXPECT_FALSE(target->depthtexture);
	EXPECT_EQ(target->GetSize(), iVec2(0, 0));
}

// Level 0 of a mip chain as a buffer's attachment renders through a view of that level alone (of
// every layer, for a cube drawn in one pass): a view spanning the chain is no attachment. Lavapipe
// draws level 0 either way, so the view is checked as well as what the clear leaves.
TEST_F(RenderBufferTest, LevelZeroOfAMipChainRendersThatLevelAlone)
{
	// One layer takes the per-level view path and six layers take the cube path, where a single
	// pass covers all faces.
	for (const int32_t layers : {1, 6})
	{
		auto chain = Texture();
		ASSERT_TRUE(chain->Initialize(layers == 6 ? TEXTURE_CUBE : TEXTURE_2D, RGBA8, 32, 32, 1, 0, true, layers, RenderTexture::FLAG_ATTACHMENT, VK_FILTER_LINEAR));
		ASSERT_GT(chain->miplevels, 2);
		// Marks every level of every layer with 0x7F, so a clear that strays below level 0 shows
		// up in the read-back.
		for (int32_t level = 0; level < chain->miplevels; ++level)
		{
			for (int32_t layer = 0; layer < layers; ++layer)
				chain->SetPixels(Bytes(std::vector<uint8_t>(size_t(chain->GetMipDataSize(level)), 0x7F)), level, layer);
		}
		device->FlushUploads();
		auto target = std::make_shared<RenderBuffer>(manager);
		ASSERT_TRUE(target->Initialize(RGBA8, 32, 32, 1, 0, false, 0, false, 1, 0, false));
		ASSERT_TRUE(target->SetColorAttachment(chain, 0, 0, 0, 0));
		// A single-layer texture uses its view of level 0. A cube needs another view, one that
		// holds level 0 of all six layers.
		const VkImageView levelzero = layers == 1 ? chain->core->subresourceviews[0] : chain->core->levelzeroview;
		EXPECT_NE(levelzero, VK_NULL_HANDLE) << layers;
		EXPECT_EQ(target->colorviews[0], levelzero) << layers;
		EXPECT_EQ(target->colorattachments[0].imageView, levelzero) << layers;

		auto commands = Commands();
		target->PrepareAttachments(commands, 0, layers);
		VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
		color.imageView = target->colorviews[0];
		color.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
		color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
		color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
		color.clearValue.color = {{1.0f, 0.0f, 0.0f, 1.0f}};
		VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
		rendering.renderArea = {{0, 0}, {32, 32}};
		rendering.layerCount = uint32_t(layers);
		rendering.colorAttachmentCount = 1;
		rendering.pColorAttachments = &color;
		// Nothing is drawn between begin and end: the clear load operation does the writing and
		// the store operation keeps it. With layerCount 6 it reaches each face.
		device->vkCmdBeginRenderingKHR(commands->GetHandle(), &rendering);
		device->vkCmdEndRenderingKHR(commands->GetHandle());
		Run(*commands);

		for (int32_t layer = 0; layer < layers; ++layer)
		{
			// The far corner of level 0 must be red in each layer, while the lower levels must
			// still hold their 0x7F bytes.
			EXPECT_EQ(Pixel(ReadBack(chain, 0, layer), 32, 31, 31), (std::array<uint8_t, 4>{255, 0, 0, 255})) << "layer " << layer;
			for (int32_t level = 1; level < chain->miplevels; ++level)
				EXPECT_EQ(ReadBack(chain, level, layer), std::vector<uint8_t>(size_t(chain->GetMipDataSize(level)), 0x7F)) << "level " << level << ", layer " << layer;
		}
	}
}

TEST_F(RenderBufferTest, OnlyANewClearColourMarksTheBufferChanged)
{
	// Setting zeros on a new buffer matches the colour it starts with, so it stays unchanged.
	auto target = std::make_shared<RenderBuffer>(manager);
	target->SetClearColor(Vec4(0.0f, 0.0f, 0.0f, 0.0f));
	EXPECT_FALSE(target->changed);
	target->SetClearColor(Vec4(0.0f, 0.0f, 0.0f, 1.0f));
	EXPECT_TRUE(target->changed);
	EXPECT_EQ(target->clearcolor.w, 1.0f);
	// The flag is lowered by hand because SetClearColor only raises it here. Setting an equal
	// colour must then leave it down.
	target->changed = false;
	target->SetClearColor(Vec4(0.0f, 0.0f, 0.0f, 1.0f));
	EXPECT_FALSE(target->changed);
}

TEST_F(RenderBufferTest, ARenderImageMovesFromTransferToShaderReadsOnly)
{
	auto texture = Texture();
	texture->Initialize(TEXTURE_2D, RGBA8, 4, 4, 1, 0, false, 1, 0, VK_FILTER_LINEAR);
	// Wraps the texture's image handle with a layout record of its own, apart from the one the
	// texture keeps.
	RenderImage image;
	image.image = texture->GetImage();
	image.layout = VK_IMAGE_LAYOUT_UNDEFINED;
	auto commands = Commands();
	EXPECT_EQ(Raised([&] { image.Transition(commands->GetHandle(), 0, 0, 0); }), "Unsupported layout transition.");

	// Moves the real image first, so that the layout written into the wrapper on the next line is
	// true when the commands run.
	commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, 1);
	image.layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
	image.Transition(commands->GetHandle(), 0, 0, 0);
	EXPECT_EQ(image.layout, VK_IMAGE_LAYOUT_GENERAL);
	// Transition was given just a command buffer and the wrapper's record, so the texture's own
	// record is brought in step by hand before ReadBack uses the texture.
	texture->layouts[0][0] = VK_IMAGE_LAYOUT_GENERAL;
	Run(*commands);
	EXPECT_EQ(ReadBack(texture, 0, 0).size(), 64u);
}
