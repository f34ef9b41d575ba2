/*
 * Checks that data queued on the CPU reaches the GPU within a context's frame, in the right order
 * and on both drawing paths. Textures, buffer ranges and draw records are queued first, and Frame
 * submits them, presents and waits. On the full path a compute shader records what the global
 * descriptor set shows into a device buffer, which is copied to a host-visible one and read by
 * Shown. The fallback path has no global set, so its tests read images and buffers directly.
 * Recordings are reused between frames, so the reader must be installed through ReadEachFrame,
 * which invalidates them.
 */
#include "PipelineFixture.h"

#include <cstring>

#include <Classes/Rendering/Culling/VisibilityList.h>
#include <Classes/Rendering/Render/RenderWorld.h>
#include <Classes/Rendering/Vulkan/GPUDeviceSelection.h>
#include <Classes/Rendering/Vulkan/RenderContext.h>
#include <Classes/Rendering/Vulkan/RenderTextureSet.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// Texel (0, 0) as the shaders pack it: red in the low byte.
	constexpr uint32_t Magenta = 0xFFFF00FFu;

	// Puts red in the lowest byte, as the shader does: {10, 20, 30, 255} becomes 0xFF1E140A.
	uint32_t Packed(const std::array<uint8_t, 4>& rgba)
	{
		return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
	}

	// Builds tightly packed pixel data of one colour, four bytes per texel, as SetPixels is given
	// it.
	std::vector<uint8_t> Repeated(const std::array<uint8_t, 4>& rgba, size_t texels)
	{
		std::vector<uint8_t> bytes;
		for (size_t i = 0; i < texels; ++i) bytes.insert(bytes.end(), rgba.begin(), rgba.end());
		return bytes;
	}
}

// A render context on lavapipe, on the path that draws with texture arrays or, forced by hiding
// samplers from the device, on the fallback path. On the first, each recorded frame can run a
// compute shader that copies what the global set shows into a host-visible buffer.
class RenderContextUploadFixture : public PipelineFixture
{
protected:
	// Read by SetUp while the device is being made, so a derived test has to set it before calling
	// that SetUp.
	bool fallback = false;
	std::shared_ptr<RenderContext> context;
	std::shared_ptr<RenderPipeline> reader;
	std::shared_ptr<GPUBuffer> readback;
	// Words of storage buffer 0 the reader copies, besides its texels.
	uint32_t firstword = 0;
	// An index in 32-bit words, not bytes. It is read when a frame is recorded, so a changed value
	// needs a new recording to take effect.
	uint32_t secondword = 0;

	// Starts from VulkanFixture's SetUp because the candidate filter has to be in place before
	// Initialize selects a device.
	void SetUp() override
	{
		VulkanFixture::SetUp();
		// Claims that the device offers just 8 samplers per stage, which makes it take the
		// fallback path. The fullpath check below confirms that.
		if (fallback) device->candidatefilter = [](DeviceCandidate& candidate) { candidate.properties.limits.maxPerStageDescriptorSamplers = 8; };
		ASSERT_TRUE(Initialize());
		ASSERT_EQ(device->fullpath, !fallback);
		context = std::make_shared<RenderContext>(manager);
		context->InitializeSurface(window, 0, 320, 240, false);
		ASSERT_TRUE(context->ready);
	}

	// Waits first, since the GPU may still be using these objects. The context, pipeline and
	// buffer then go before the base class takes the device down.
	void TearDown() override
	{
		if (device->device != VK_NULL_HANDLE) device->WaitIdle();
		if (context) context->Release();
		context.reset();
		reader.reset();
		readback.reset();
		VulkanFixture::TearDown();
	}

	// From now on every recorded frame runs the reader.
	void ReadEachFrame()
	{
		// The reader binds the global set, which stays null on the fallback path, so this is for
		// full-path tests.
		ASSERT_NE(device->globalset, VK_NULL_HANDLE);
		reader = Shader({Module(u"ReadBindings.comp", RenderShaderModule::STAGE_COMPUTE)})->GetPipeline(RenderPipelineSettings());
		ASSERT_TRUE(reader);
		readback = std::make_shared<GPUBuffer>(device, false);
		// 256 bytes hold the 64 words that Shown returns.
		ASSERT_TRUE(readback->Initialize(256, VK_BUFFER_USAGE_TRANSFER_DST_BIT, GPUMemoryAllocator::CPU_ONLY));
		// Runs when a frame is recorded, not at each submit. The set, the buffers and the two word
		// offsets are those of that moment.
		context->framerecorder = [this](RenderContext&, GPUCommandBuffer& commands, uint32_t) {
			const VkCommandBuffer handle = commands.GetHandle();
			vkCmdBindPipeline(handle, VK_PIPELINE_BIND_POINT_COMPUTE, reader->pipeline);
			vkCmdBindDescriptorSets(handle, VK_PIPELINE_BIND_POINT_COMPUTE, reader->layout, 0, 1, &device->globalset, 0, nullptr);
			std::array<uint32_t, 32> push{};
			push[0] = firstword;
			push[1] = secondword;
			vkCmdPushConstants(handle, reader->layout, VK_SHADER_STAGE_ALL, 0, sizeof(push), push.data());
			vkCmdDispatch(handle, 1, 1, 1);
			// Makes the shader's writes available to the copy below; without it the copy could
			// read the buffer before the dispatch has filled it.
			VkMemoryBarrier written{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT};
			vkCmdPipelineBarrier(handle, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &written, 0, nullptr, 0, nullptr);
			const VkBufferCopy region{0, 0, 256};
			// Device buffer 1 is where the reader shader leaves its words. The copy takes them to
			// memory the host can map.
			vkCmdCopyBuffer(handle, device->buffers[1]->buffer, readback->buffer, 1, &region);
			// Makes the copied bytes visible to host reads. The wait in Frame then tells when they
			// may be read.
			VkMemoryBarrier copied{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT};
			vkCmdPipelineBarrier(handle, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &copied, 0, nullptr, 0, nullptr);
		};
		// Frames recorded before now lack the reader, and would be submitted again as they are if
		// they were kept.
		context->InvalidateFrames();
	}

	// Submits and presents one frame and waits for it.
	void Frame()
	{
		// Waiting for the device after each frame lets the caller read results at once and destroy
		// what the frame used.
		ASSERT_TRUE(context->SubmitFrame(false));
		context->Present();
		device->WaitIdle();
	}

	// What the reader copied in the last frame: 64 words.
	std::vector<uint32_t> Shown()
	{
		// Words 0 to 15 are the sampled textures by slot and 16 to 31 the storage elements. Words
		// 32 to 47 come from storage buffer 0 at firstword, and 48 to 63 from the same buffer at
		// secondword.
		void* mapped = nullptr;
		EXPECT_EQ(device->allocator->Map(readback->allocation, &mapped), VK_SUCCESS);
		std::vector<uint32_t> words(64);
		std::memcpy(words.data(), mapped, 256);
		device->allocator->Unmap(readback->allocation);
		return words;
	}

	// A 2-D RGBA texture of one colour per level, queued for upload.
	std::shared_ptr<RenderTexture> Filled(int32_t size, int32_t flags, const std::vector<std::array<uint8_t, 4>>& levels)
	{
		// The number of colours sets the number of levels, and a single colour makes a texture
		// without a mip chain.
		auto texture = Texture();
		EXPECT_TRUE(texture->Initialize(TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, size, size, 1, 0, levels.size() > 1, 1, flags, VK_FILTER_NEAREST, int32_t(levels.size())));
		for (int32_t level = 0; level < int32_t(levels.size()); ++level)
		{
			// Each level needs data of its own size: a texture of size 8 takes 64, 16, 4 and 1
			// texels.
			const size_t texels = size_t(texture->GetMipWidth(level)) * size_t(texture->GetMipHeight(level));
			texture->SetPixels(Bytes(Repeated(levels[size_t(level)], texels)), level, 0);
		}
		return texture;
	}
};

using RenderContextDescriptorTest = RenderContextUploadFixture;

TEST_F(RenderContextDescriptorTest, ATextureShowsTheDefaultUntilItsUploadFrameAndItsTexelsAfter)
{
	ReadEachFrame();
	auto texture = Texture();
	ASSERT_TRUE(texture->Initialize(TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 0, false, 1, 0, VK_FILTER_NEAREST));
	const size_t slot = size_t(texture->core->slot);
	// The reader shows 16 sampled slots, so a higher slot could not be seen in its output.
	ASSERT_LT(slot, 16u);
	// The texture exists but has no data yet, so this frame must show the default in its slot and
	// not undefined memory.
	Frame();
	EXPECT_EQ(Shown()[slot], Magenta) << "no data yet: the default stands in";

	const std::array<uint8_t, 4> colour = {10, 20, 30, 255};
	texture->SetPixels(Bytes(Repeated(colour, 16)), 0, 0);
	Frame();
	EXPECT_TRUE(texture->ready);
	EXPECT_EQ(Shown()[slot], Packed(colour)) << "the upload frame rewrites the set before its commands run";
	// The set object keeps the core of each texture it names, so the image lives at least as long
	// as a set that can reach it.
	EXPECT_EQ(device->textureset->images.count(texture->core), 1u);

	// A texture let go marks the set for writing: by the time its upload frame has run again (its
	// transfer buffer holds it till then) the set names the default in its place, and the image
	// is released with the set that named it.
	std::weak_ptr<RenderTexture> released = texture;
	// Weak pointers show when the texture and its core are gone without keeping either alive.
	std::weak_ptr<RenderTextureCore> core = texture->core;
	texture.reset();
	Frame();
	Frame();
	ASSERT_TRUE(released.expired());
	EXPECT_EQ(Shown()[slot], Magenta);
	EXPECT_TRUE(core.expired());
}

TEST_F(RenderContextDescriptorTest, AStorageTextureFillsOneStorageElementPerLevel)
{
	ReadEachFrame();
	// Plain textures take the slots up to 9, so the storage texture's levels hold 10 to 13.
	std::vector<std::shared_ptr<RenderTexture>> fillers;
	// Slots are handed out one after another, so small textures are made until one lands on slot
	// 9. Holding them in the vector keeps those slots taken.
	while (fillers.empty() || fillers.back()->core->slot < 9)
	{
		fillers.push_back(Texture());
		ASSERT_TRUE(fillers.back()->Initialize(TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, 1, 1, 1, 0, false, 1, 0, VK_FILTER_NEAREST));
	}
	ASSERT_EQ(fillers.back()->core->slot, 9);
	const std::vector<std::array<uint8_t, 4>> levels = {{{255, 0, 0, 255}}, {{0, 255, 0, 255}}, {{0, 0, 255, 255}}, {{255, 255, 0, 255}}};
	// Four colours on a size of 8 give levels of 8, 4, 2 and 1 texels, each told apart by its
	// colour.
	auto storage = Filled(8, RenderTexture::FLAG_STORAGE, levels);
	ASSERT_EQ(storage->core->slot, 10);
	// A storage texture takes one slot per level, so the next free slot after 10 would be 14.
	ASSERT_EQ(storage->core->slotcount, 4);
	Frame();

	const auto shown = Shown();
	// Storage elements start at word 16, so level 0 at slot 10 is word 26 and level 3 is word 29.
	for (size_t level = 0; level < 4; ++level) EXPECT_EQ(shown[16 + 10 + level], Packed(levels[level])) << level;
	EXPECT_EQ(shown[16 + 14], Magenta) << "the walk goes on after the last level";
	EXPECT_EQ(shown[16 + 9], Magenta) << "a plain texture shows the storage default";
	// Sampled, the texture holds its own index only.
	EXPECT_EQ(shown[10], Packed(levels[0]));
	// Slots 11 to 13 belong to the texture's lower levels as storage elements. As sampled textures
	// they must show the default.
	for (size_t element = 11; element < 14; ++element) EXPECT_EQ(shown[element], Magenta) << element;
}

TEST_F(RenderContextDescriptorTest, ATextureThatDoesNotFitItsBindingRaisesAndLeavesTheSetAsItWas)
{
	// Made right, then given a face count or a list that does not fit.
	struct Case
	{
		// The first three fields make a valid texture; the last two say how it is then made not to
		// fit.
		const char* name;
		int32_t type;
		int32_t faces;
		int32_t claimedfaces;
		// The list the texture is moved into; -1 leaves it where it was made.
		int32_t list;
	};
	const Case cases[] = {
		{"a cube with 5 faces", TEXTURE_CUBE, 6, 5, -1},
		{"a 2-D texture with 2 faces", TEXTURE_2D, 1, 2, -1},
		{"a 2-D texture in the cube list", TEXTURE_2D, 1, 1, RenderingThreadManager::TEXTURELIST_CUBE},
		{"8-bit colour in the shadow-map list", TEXTURE_2D, 1, 1, RenderingThreadManager::TEXTURELIST_SHADOW},
	};
	for (const Case& c : cases)
	{
		auto texture = Texture();
		ASSERT_TRUE(texture->Initialize(c.type, VK_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 0, false, c.faces, 0, VK_FILTER_NEAREST)) << c.name;
		// 4 * 4 texels of four bytes are 64 bytes for each face the texture was really made with.
		for (int32_t face = 0; face < c.faces; ++face) texture->SetPixels(Bytes(std::vector<uint8_t>(64, 1)), 0, face);
		device->FlushUploads();
		// Changed after the upload has run, so the wrong count is met by the descriptor write and
		// not by the texture's creation.
		texture->layers = c.claimedfaces;
		// The manager finds a texture by list and slot, and writing the set walks those lists.
		auto& made = manager->texturelists[size_t(texture->core->list)][size_t(texture->core->slot)];
		// With list -1 both references name the same entry, so the reset and assignment below put
		// the texture back where it was.
		auto& moved = c.list < 0 ? made : manager->texturelists[size_t(c.list)][size_t(texture->core->slot)];
		made.reset();
		moved = texture;
		// Rebuilding must raise before it replaces the device's set, so the pointer has to be the
		// same afterwards.
		const auto before = device->textureset;
		EXPECT_EQ(Raised([&] { context->RebuildDescriptorSet(); }), "Assert failed.") << c.name;
		EXPECT_EQ(device->textureset, before) << c.name;
		// Takes the misfit out and restores its true layer count before it is destroyed. The
		// rebuild and frame then give the next case a valid set to start from.
		moved.reset();
		texture->layers = c.faces;
		texture.reset();
		context->RebuildDescriptorSet();
		Frame();
	}
}

TEST_F(RenderContextDescriptorTest, ADepthStencilUploadFillsBothAspects)
{
	auto texture = Texture();
	ASSERT_TRUE(texture->Initialize(TEXTURE_2D, VK_FORMAT_D32_SFLOAT_S8_UINT, 4, 4, 1, 0, false, 1, 0, VK_FILTER_NEAREST));
	// 0x3F3F3F3F is a depth of about 0.75; the stencil region reads the same bytes, one per texel.
	texture->SetPixels(Bytes(std::vector<uint8_t>(texture->GetMipDataSize(0), 0x3F)), 0, 0);
	Frame();
	ASSERT_TRUE(texture->ready);

	auto target = std::make_shared<GPUBuffer>(device, false);
	// 16 texels of four depth bytes make 64 bytes, followed by 16 stencil bytes, one per texel.
	ASSERT_TRUE(target->Initialize(64 + 16, VK_BUFFER_USAGE_TRANSFER_DST_BIT, GPUMemoryAllocator::CPU_ONLY));
	auto commands = Commands();
	commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, 1);
	// A buffer copy region may name just one aspect of a depth-stencil image, so depth and stencil
	// each get a region.
	std::array<VkBufferImageCopy, 2> regions{};
	regions[0].imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 0, 1};
	regions[0].imageExtent = {4, 4, 1};
	regions[1] = regions[0];
	regions[1].imageSubresource.aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
	// Places the stencil bytes behind the 64 depth bytes, so the two do not overlap.
	regions[1].bufferOffset = 64;
	vkCmdCopyImageToBuffer(commands->GetHandle(), texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target->buffer, 2, regions.data());
	// Returns the image to the general layout it is kept in between uses.
	commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, 1);
	Run(*commands);
	void* mapped = nullptr;
	ASSERT_EQ(device->allocator->Map(target->allocation, &mapped), VK_SUCCESS);
	std::vector<uint8_t> bytes(80);
	std::memcpy(bytes.data(), mapped, bytes.size());
	device->allocator->Unmap(target->allocation);
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64), std::vector<uint8_t>(64, 0x3F)) << "depth";
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 64, bytes.end()), std::vector<uint8_t>(16, 0x3F)) << "stencil";
}

TEST_F(RenderContextDescriptorTest, GrownBuffersKeepTheirOldBytesOnTheGpuOrTheirWholeCpuCopy)
{
	ReadEachFrame();
	const std::vector<uint8_t> first(64, 0xA1);
	const std::vector<uint8_t> later(64, 0xB2);
	const std::vector<uint8_t> tail(64, 0xC3);
	// Buffer 0 is read by the shader as storage and buffer 7 is a vertex buffer. Both get the same
	// first bytes, so their ways of growing can be compared.
	for (int32_t index : {0, 7}) device->buffers[size_t(index)]->SetData(first.data(), 0, first.size());
	Frame();

	// The CPU copies change behind the buffers' backs: only what is uploaded whole shows it.
	secondword = uint32_t(device->buffers[0]->GetSize() / 4);
	for (int32_t index : {0, 7})
	{
		auto& buffer = *device->buffers[size_t(index)];
		// Written straight into the CPU copy, without SetData, so these bytes reach the GPU only
		// if the whole copy is uploaded.
		std::memcpy(buffer.cpucopy->GetData(), later.data(), later.size());
		const uint64_t end = buffer.GetSize();
		// Adds 4096 bytes and puts the tail at the start of the new part, right behind the old
		// contents.
		buffer.Grow(end + 4096);
		buffer.SetData(tail.data(), end, tail.size());
	}
	// Taken after Grow and before the frame: the device buffer is replaced by the frame, not by
	// the Grow call.
	const auto oldvertices = device->buffers[7];
	const auto oldstorage = device->buffers[0];
	Frame();
	ASSERT_NE(device->buffers[7], oldvertices);
	ASSERT_NE(device->buffers[0], oldstorage);
	EXPECT_EQ(device->buffers[7]->allocatedsize, oldvertices->GetSize());

	const auto vertices = device->buffers[7];
	EXPECT_EQ(ReadBuffer(vertices, 0, 64), first) << "copied on the GPU from the old buffer";
	// The buffer grew by 4096, so its size less 4096 is the old end, where the tail was written.
	EXPECT_EQ(ReadBuffer(vertices, vertices->GetSize() - 4096, 64), tail);
	// Buffer 0 reaches the reader through the rewritten set.
	const auto shown = Shown();
	// Repeats the first four bytes as 16 words, which equals the 64-byte block because its bytes
	// are all the same.
	auto words = [](const std::vector<uint8_t>& bytes) {
		uint32_t word = 0;
		std::memcpy(&word, bytes.data(), 4);
		return std::vector<uint32_t>(16, word);
	};
	EXPECT_EQ(std::vector<uint32_t>(shown.begin() + 32, shown.begin() + 48), words(later)) << "uploaded whole from the CPU copy";
	EXPECT_EQ(std::vector<uint32_t>(shown.begin() + 48, shown.end()), words(tail));
}

// The same frames on both paths: uploads, growth, draw records, hooks and extra work, with the
// validation layer watching.
class RenderContextPathTest : public RenderContextUploadFixture, public testing::WithParamInterface<bool>
{
protected:
	void SetUp() override
	{
		// Has to come before the base SetUp, which reads the flag when it chooses the device.
		fallback = GetParam();
		RenderContextUploadFixture::SetUp();
	}
};

// Runs each test of the suite twice, with the parameter false for the full path and true for the
// fallback.
INSTANTIATE_TEST_SUITE_P(Paths, RenderContextPathTest, testing::Values(false, true), [](const testing::TestParamInfo<bool>& info) { return info.param ? std::string("Fallback") : std::string("Full"); });

TEST_P(RenderContextPathTest, FramesUploadBuffersTexturesAndDrawRecordsAndRunTheHooks)
{
	auto world = std::make_shared<RenderWorld>();
	// The hooks are kept by the world, and the frame finds them through the manager's current
	// world.
	manager->currentWorld = world;
	// The fills below share these 64 bytes: the extra commands write word 0 and the transfer hook
	// writes words 1 to 15.
	auto target = std::make_shared<GPUBuffer>(device, false);
	ASSERT_TRUE(target->Initialize(64, VK_BUFFER_USAGE_TRANSFER_DST_BIT, GPUMemoryAllocator::CPU_ONLY));
	int32_t once = 0, every = 0, orphaned = 0;
	world->AddHook(HOOKID_TRANSFER, [&](const VkRenderer& renderer, std::shared_ptr<Object>) {
		++once;
		// Recorded into the transfer buffer being built: it runs with the frame.
		vkCmdFillBuffer(static_cast<VkCommandBuffer>(renderer.commandbuffer), target->buffer, 4, 60, 0x5A5A5A5A);
	}, nullptr, false);
	// Added with true, so it stays for later frames. The target it is given as its extra object
	// outlives them all.
	world->AddHook(HOOKID_TRANSFER, [&](const VkRenderer& renderer, std::shared_ptr<Object> extra) {
		++every;
		EXPECT_EQ(static_cast<VkDevice>(renderer.device), device->device);
		EXPECT_NE(extra, nullptr);
	}, target, true);
	auto gone = std::make_shared<Object>();
	// Its extra object is let go on the next line. The hook must then be dropped without being
	// called, which needs the world not to keep that object alive.
	world->AddHook(HOOKID_TRANSFER, [&](const VkRenderer&, std::shared_ptr<Object>) { ++orphaned; }, gone, true);
	gone.reset();

	auto visibility = std::make_shared<Culling::VisibilityList>();
	visibility->drawCommands.resize(1000);
	// Three indices and one instance per record, with the first index rising by three, so record
	// 999 can be known by its 2997.
	for (uint32_t i = 0; i < 1000; ++i) visibility->drawCommands[i] = {3, 1, i * 3, 0, i};
	context->visibility = visibility;
	// Held to compare with the buffer after the frame, which on the full path has to be a larger
	// one.
	const auto records = device->buffers[RenderContext::DRAWCOMMANDBUFFER];

	// Levels 1 to 4 start out as zeros, so finding the first colour in level 4 shows that the
	// chain was built after the uploads.
	auto texture = Filled(16, 0, {{{9, 8, 7, 255}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}});
	texture->QueueMipmaps(0);
	std::vector<uint8_t> vertices(4096);
	// The cast wraps at 256, so entry 37 holds 259 - 256 = 3. A changing pattern shows bytes that
	// land at a wrong offset, which one value would not.
	for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = uint8_t(i * 7);
	// Starts at offset 1000, so the upload has to carry the range's start and not just its length.
	device->buffers[7]->SetData(vertices.data(), 1000, vertices.size());

	// Extra work recorded with the frame goes with its render commands, once.
	context->framerecorder = [&](RenderContext& recorded, GPUCommandBuffer&, uint32_t frame) {
		// Each frame slot has its own extra command buffer, and the flag set at the end asks for
		// it to be submitted along with this frame.
		GPUCommandBuffer& extra = *recorded.extracommands[frame];
		extra.Begin();
		vkCmdFillBuffer(extra.GetHandle(), target->buffer, 0, 4, 0x11111111);
		extra.End();
		device->extrawork = true;
	};
	Frame();
	// Submitting lowers the flag, so a later frame that reuses its recording does not send the
	// extra commands again.
	EXPECT_FALSE(device->extrawork);
	void* mapped = nullptr;
	ASSERT_EQ(device->allocator->Map(target->allocation, &mapped), VK_SUCCESS);
	std::vector<uint32_t> words(16);
	std::memcpy(words.data(), mapped, 64);
	device->allocator->Unmap(target->allocation);
	EXPECT_EQ(words[0], 0x11111111u) << "the extra commands ran after the transfer";
	EXPECT_EQ(words[1], 0x5A5A5A5Au) << "the hook's fill ran";

	// With the frame above this makes six, so the lasting hook counts 6 and the one-off still 1.
	for (int32_t i = 0; i < 5; ++i) Frame();
	EXPECT_EQ(once, 1);
	EXPECT_EQ(every, 6);
	EXPECT_EQ(orphaned, 0);
	EXPECT_EQ(world->hooks[HOOKID_TRANSFER].size(), 1u) << "the one-off and the orphan are gone";

	EXPECT_TRUE(texture->ready);
	// Level 4 is 16 / 2 / 2 / 2 / 2 = 1 texel, so four bytes are the whole level.
	EXPECT_EQ(ReadBack(texture, 4, 0), std::vector<uint8_t>({9, 8, 7, 255}));
	EXPECT_EQ(ReadBuffer(device->buffers[7], 1000, vertices.size()), vertices);
	// Uploaded ranges have to be forgotten, or they would be sent again with the next frame.
	EXPECT_TRUE(device->buffers[7]->dirtyranges.empty());
	if (fallback)
	{
		EXPECT_EQ(device->globalset, VK_NULL_HANDLE);
		EXPECT_EQ(visibility->drawCommands.size(), 1000u) << "the fallback path draws without records";
		EXPECT_EQ(device->buffers[RenderContext::DRAWCOMMANDBUFFER], records);
	}
	else
	{
		// The list is emptied once its records are in the device's buffer, which keeps later
		// frames from uploading it again.
		EXPECT_TRUE(visibility->drawCommands.empty()) << "uploaded once per list";
		const auto& grown = device->buffers[RenderContext::DRAWCOMMANDBUFFER];
		ASSERT_NE(grown, records) << "16384 bytes hold fewer than 1000 records";
		// 1000 records of 20 bytes need 20000 bytes, which is exactly what the new buffer
		// allocates.
		EXPECT_EQ(grown->allocatedsize, 20000u);
		Culling::DrawCommand last{};
		// Record 999 starts at byte 19980 and ends the buffer, so reading it shows that the copy
		// took in the whole list.
		std::memcpy(&last, static_cast<const uint8_t*>(grown->cpucopy->GetData()) + 999 * 20, 20);
		EXPECT_EQ(last.firstIndex, 2997u);
	}
}

TEST_P(RenderContextPathTest, MaterialSetsShowTheirTexturesAndLeaveTheDevicesSetAlone)
{
	auto texture = Filled(4, 0, {{{1, 2, 3, 4}}});
	Frame();
	const auto global = device->textureset;
	// Remembered to show that writing another set adds nothing to the device's own record of
	// textures.
	const size_t held = global->images.size();
	// The second pass allocates and writes a set again after the first one was freed.
	for (int32_t i = 0; i < 2; ++i)
	{
		VkDescriptorSet set = VK_NULL_HANDLE;
		VkDescriptorSetAllocateInfo allocation{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
		allocation.descriptorPool = device->descriptorpool;
		allocation.descriptorSetCount = 1;
		allocation.pSetLayouts = &device->globalsetlayout;
		ASSERT_EQ(vkAllocateDescriptorSets(device->device, &allocation, &set), VK_SUCCESS);
		// Slot 0 is left null on purpose: a material need not fill each of its slots.
		const std::vector<std::shared_ptr<RenderTexture>> slots = {nullptr, texture};
		// Returns the record of textures the written set names. The caller holds it, and the
		// device's own record stays as it was.
		const auto referenced = context->UpdateDescriptorSet(set, false, &slots);
		EXPECT_EQ(referenced->images.count(texture->core), 1u) << i;
		EXPECT_EQ(device->textureset, global) << i;
		EXPECT_EQ(global->images.size(), held) << i;
		vkFreeDescriptorSets(device->device, device->descriptorpool, 1, &set);
	}
}

TEST_F(RenderContextDescriptorTest, EveryKindOfTextureReachesItsBindingsWithoutValidationErrors)
{
	ReadEachFrame();
	// The fields are the arguments of Initialize, with a name for messages, so each row is one
	// valid way to make a texture.
	struct Kind
	{
		const char* name;
		int32_t type;
		int32_t format;
		int32_t size;
		int32_t depth;
		int32_t samples;
		int32_t faces;
		int32_t flags;
		int32_t levels;
	};
	// Covers 2-D, cube and volume shapes, plain and storage use, shadow maps, integer formats and
	// multisampling, which differ in the view or binding they need.
	const Kind kinds[] = {
		{"2D", TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, 8, 1, 0, 1, 0, 4},
		{"storage 2D", TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, 8, 1, 0, 1, RenderTexture::FLAG_STORAGE, 4},
		{"cube", TEXTURE_CUBE, VK_FORMAT_R8G8B8A8_UNORM, 8, 1, 0, 6, 0, 4},
		{"storage cube", TEXTURE_CUBE, VK_FORMAT_R8G8B8A8_UNORM, 8, 1, 0, 6, RenderTexture::FLAG_STORAGE, 4},
		{"shadow map", TEXTURE_2D, VK_FORMAT_D16_UNORM, 8, 1, 0, 1, RenderTexture::FLAG_SHADOW, 1},
		{"cube shadow map", TEXTURE_CUBE, VK_FORMAT_D16_UNORM, 8, 1, 0, 6, RenderTexture::FLAG_SHADOW, 1},
		{"integer", TEXTURE_2D, VK_FORMAT_R32_SINT, 8, 1, 0, 1, 0, 1},
		{"unsigned integer", TEXTURE_2D, VK_FORMAT_R32_UINT, 8, 1, 0, 1, 0, 1},
		{"volume", TEXTURE_3D, VK_FORMAT_R8G8B8A8_UNORM, 8, 8, 0, 1, 0, 4},
		{"storage volume", TEXTURE_3D, VK_FORMAT_R8G8B8A8_UNORM, 8, 8, 0, 1, RenderTexture::FLAG_STORAGE, 4},
		{"multisampled", TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, 8, 1, 4, 1, 0, 1},
	};
	std::vector<std::shared_ptr<RenderTexture>> textures;
	for (const Kind& kind : kinds)
	{
		auto texture = Texture();
		ASSERT_TRUE(texture->Initialize(kind.type, kind.format, kind.size, kind.size, kind.depth, kind.samples, kind.levels > 1, kind.faces, kind.flags, VK_FILTER_NEAREST, kind.levels)) << kind.name;
		for (int32_t level = 0; level < texture->miplevels; ++level)
		{
			// Each face of each level gets data of that level's size, so no part is left without
			// an upload.
			for (int32_t face = 0; face < kind.faces; ++face) texture->SetPixels(Bytes(std::vector<uint8_t>(texture->GetMipDataSize(level), 0x40)), level, face);
		}
		// Keeps the textures alive through both frames; a texture let go would drop out of the set
		// before it is checked.
		textures.push_back(texture);
	}
	Frame();
	// A second frame uses the other of the context's two frame slots with the same set.
	Frame();
	for (size_t i = 0; i < textures.size(); ++i)
	{
		EXPECT_TRUE(textures[i]->ready) << kinds[i].name;
		EXPECT_EQ(device->textureset->images.count(textures[i]->core), 1u) << kinds[i].name;
	}
	// The checks above see only the CPU's records. A view of the wrong type or format in a binding
	// would show up here, in the validation layer's count.
	EXPECT_EQ(device->validationerrors.load(), 0);
}
