/*
 * Checks which texture buffers can be created, which textures may be attached, and that the
 * GPU-side twin ends up holding the same textures. The main-thread calls under test post commands
 * to a counting manager, and Settle then submits them so the twin catches up. Checks on the buffer
 * itself can come straight after a call, but those on GetRenderBuffer come after Settle. One test
 * goes as far as the pixels, clearing every attachment through the twin and reading the stored
 * values back.
 */
#include "EngineManagerStandIn.h"
#include "TextureFixture.h"

#include <cmath>
#include <cstring>

#include <Classes/Assets/Texture.h>
#include <Classes/Assets/TextureBuffer.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Rendering/Vulkan/RenderBuffer.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

using namespace Orvex;

namespace
{
	// Counts what the main thread posts, and runs it.
	class CountingRenderer : public Render::RenderingThreadManager
	{
	public:
		int32_t posted = 0;

		void AddCommand(Core::Command command) override
		{
			// Counted before forwarding, so a command counts as soon as it is posted, whether or
			// not a Submit has run it yet. Tests set the field back to zero to measure one stretch
			// of calls.
			++posted;
			Render::RenderingThreadManager::AddCommand(std::move(command));
		}
	};

	// Texture buffers whose commands reach a started device: a counting manager stands in as the
	// engine's and runs each batch on this thread when asked.
	class TextureBufferTest : public TextureFixture
	{
	protected:
		EngineManagerStandIn standin;
		std::shared_ptr<CountingRenderer> counting;

		std::shared_ptr<Render::RenderingThreadManager> MakeManager() override
		{
			// The base SetUp calls this and stores the result as manager, so counting and manager
			// are the same object. The typed pointer is kept only to reach posted.
			counting = std::make_shared<CountingRenderer>();
			return counting;
		}

		void SetUp() override
		{
			TextureFixture::SetUp();
			if (HasFatalFailure()) return;
			standin.Begin(manager);
		}

		void TearDown() override
		{
			// The buffers are gone by now; their last commands let go of the twins while the
			// device still exists.
			standin.Restore();
			TextureFixture::TearDown();
		}

		void Settle()
		{
			// Commands go first, so that uploads they queue are part of the flush that follows.
			manager->Submit();
			device->FlushUploads();
		}

		// A half float as the device stores it (normal values, zero and the signs).
		static float Half(int bits)
		{
			// Five exponent bits biased by 15 sit above ten mantissa bits with an implied leading
			// one. 0x3400 has exponent 13 and mantissa 0, giving 2^-2 = 0.25; 0xC000 has the sign
			// bit and exponent 16, giving -2. Exponent 0 is read as zero, so subnormals lose their
			// value here.
			const int exponent = (bits >> 10) & 0x1F;
			const float magnitude = exponent == 0 ? 0.0f : std::ldexp(1.0f + float(bits & 0x3FF) / 1024.0f, exponent - 15);
			return (bits & 0x8000) != 0 ? -magnitude : magnitude;
		}

		// Hides the base fixture's version to keep what is printed during the call out of the test
		// output. The message is stored rather than returned from the catch, because the capture
		// has to be ended on both paths. An empty result means nothing was raised.
		static std::string Raised(const std::function<void()>& call)
		{
			testing::internal::CaptureStdout();
			std::string message;
			try
			{
				call();
			}
			catch (const RuntimeErrorException& error)
			{
				message = error.what();
			}
			testing::internal::GetCapturedStdout();
			return message;
		}
	};
}

TEST_F(TextureBufferTest, CreationRefusesBuffersWithoutAttachmentsOrWithTooManyOrNoArea)
{
	struct Case
	{
		int32_t width, height, colors;
		bool depth;
	};
	// Each case breaks one rule: no attachment at all, five colors, a negative count, zero width,
	// negative height. Depth is on in the two bad color counts, so a missing attachment can't be
	// what refuses them.
	for (const Case& c : {Case{64, 32, 0, false}, Case{64, 32, 5, true}, Case{64, 32, -1, true}, Case{0, 32, 1, false}, Case{64, -1, 0, true}})
		EXPECT_EQ(CreateTextureBuffer(c.width, c.height, c.colors, c.depth), nullptr) << c.width << "x" << c.height << " " << c.colors << " " << c.depth;
	EXPECT_EQ(counting->posted, 0) << "a refusal posts nothing";

	auto depthonly = CreateTextureBuffer(64, 32, 0, true);
	ASSERT_TRUE(depthonly);
	// Slot 0 is a valid index that is merely empty, so it gives null and raises nothing.
	EXPECT_EQ(depthonly->GetColorAttachment(0), nullptr);
	ASSERT_TRUE(depthonly->GetDepthAttachment());
	EXPECT_EQ(depthonly->GetDepthAttachment()->GetFormat(), 126);
	EXPECT_EQ(depthonly->GetWindow(), nullptr);
	Settle();
}

TEST_F(TextureBufferTest, ColorAndDepthTexturesOfOneSizeReachTheRenderBuffer)
{
	auto buffer = CreateTextureBuffer(256, 128, 3, true);
	ASSERT_TRUE(buffer);
	EXPECT_EQ(buffer->GetSize(), iVec2(256, 128));
	// This counts slots, not textures: three are filled, slot 3 is empty and gives null, and only
	// index 4 is out of range.
	EXPECT_EQ(buffer->CountColorAttachments(), 4);
	std::vector<std::shared_ptr<Orvex::Texture>> colors;
	for (int32_t i = 0; i < 3; ++i)
	{
		auto texture = buffer->GetColorAttachment(i);
		ASSERT_TRUE(texture) << i;
		EXPECT_EQ(texture->size, iVec3(256, 128, 1));
		EXPECT_EQ(texture->GetFormat(), TEXTURE_RGBA16);
		EXPECT_NE(texture->flags & TEXTURE_RENDERTARGET, 0);
		EXPECT_EQ(texture->bindCount, 1);
		for (const auto& other : colors) EXPECT_NE(other, texture);
		colors.push_back(texture);
	}
	EXPECT_EQ(buffer->GetColorAttachment(3), nullptr);
	EXPECT_EQ(Raised([&] { buffer->GetColorAttachment(4); }), "Index out of range.");
	EXPECT_EQ(Raised([&] { buffer->GetColorAttachment(-1); }), "Index out of range.");
	const auto depth = buffer->GetDepthAttachment();
	ASSERT_TRUE(depth);
	EXPECT_EQ(depth->size, iVec3(256, 128, 1));

	Settle();
	const auto twin = buffer->GetRenderBuffer();
	ASSERT_TRUE(twin);
	EXPECT_EQ(twin->size, iVec2(256, 128));
	EXPECT_EQ(twin->GetColorAttachmentCount(), 3);
	for (size_t i = 0; i < 3; ++i) EXPECT_EQ(twin->colortextures[i], colors[i]->GetRenderTexture());
	EXPECT_EQ(twin->depthtexture, depth->GetRenderTexture());

	// Each attachment is a target that takes and keeps its own clear value.
	auto commands = Commands();
	twin->PrepareAttachments(commands, 0, 1);
	std::array<VkRenderingAttachmentInfo, 3> color{};
	// Every value is exact as a half float, so the comparison below needs no tolerance. The -2 and
	// 8 lie outside 0 to 1 and would be clamped by a normalized format.
	const float values[3][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.5f, 0.0f, 0.25f}, {0.0f, 0.0f, -2.0f, 8.0f}};
	for (size_t i = 0; i < 3; ++i)
	{
		color[i] = twin->colorattachments[i];
		color[i].imageView = twin->colorviews[i];
		// Vulkan needs the layout the image is in when rendering begins, so it is read after
		// PrepareAttachments has recorded its work.
		color[i].imageLayout = twin->colortextures[i]->GetLayout(0, 0);
		color[i].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
		color[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
		std::memcpy(color[i].clearValue.color.float32, values[i], sizeof(values[i]));
	}
	VkRenderingAttachmentInfo depthinfo = twin->depthattachment;
	depthinfo.imageLayout = twin->depthtexture->GetLayout(0, 0);
	depthinfo.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
	depthinfo.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
	depthinfo.clearValue.depthStencil = {0.75f, 0};
	VkRenderingInfo rendering = twin->renderinginfo;
	rendering.renderArea = {{0, 0}, {256, 128}};
	rendering.layerCount = 1;
	rendering.colorAttachmentCount = 3;
	rendering.pColorAttachments = color.data();
	rendering.pDepthAttachment = &depthinfo;
	// Nothing is drawn in between: the clear is the load operation itself, and the render area
	// covers the whole image, so begin and end alone write every texel.
	device->vkCmdBeginRenderingKHR(commands->GetHandle(), &rendering);
	device->vkCmdEndRenderingKHR(commands->GetHandle());
	Run(*commands);

	for (size_t i = 0; i < 3; ++i)
	{
		const std::vector<uint8_t> bytes = ReadBack(twin->colortextures[i], 0, 0);
		ASSERT_EQ(bytes.size(), size_t(256 * 128 * 8));
		for (auto [x, y] : {std::pair{0, 0}, std::pair{255, 127}, std::pair{100, 60}})
		{
			// Four channels of two bytes make 8 bytes a texel, low byte first. Texel (100, 60)
			// starts at (60 * 256 + 100) * 8 = 123680.
			const size_t at = (size_t(y) * 256 + size_t(x)) * 8;
			for (size_t c = 0; c < 4; ++c)
				EXPECT_EQ(Half(bytes[at + c * 2] | bytes[at + c * 2 + 1] << 8), values[i][c]) << i << " at " << x << "," << y << " channel " << c;
		}
	}
	const std::vector<uint8_t> depthbytes = ReadBack(twin->depthtexture, 0, 0);
	float stored = 0.0f;
	std::memcpy(&stored, depthbytes.data() + (size_t(60) * 256 + 100) * 4, sizeof(stored));
	EXPECT_EQ(stored, 0.75f);
}

TEST_F(TextureBufferTest, OnlyTexturesOfTheSizeMadeAsRenderTargetsAreAttached)
{
	auto buffer = CreateTextureBuffer(32, 16, 1, false);
	ASSERT_TRUE(buffer);
	Settle();
	const auto first = buffer->GetColorAttachment(0);
	auto other = CreateTexture(TEXTURE_2D, 16, 16, TEXTURE_RGBA16, {}, 1, TEXTURE_RENDERTARGET);
	auto plain = CreateTexture(TEXTURE_2D, 32, 16, TEXTURE_RGBA16, {}, 1, 0);
	// Its format differs from the TEXTURE_RGBA16 of the texture it replaces, and it is still
	// accepted: size and the render target flag are what count.
	auto fitting = CreateTexture(TEXTURE_2D, 32, 16, TEXTURE_RGBA, {}, 1, TEXTURE_RENDERTARGET);
	// Starts the count afresh, leaving out whatever making the buffer and textures posted.
	counting->posted = 0;
	EXPECT_FALSE(buffer->SetColorAttachment(other, 0));
	EXPECT_FALSE(buffer->SetColorAttachment(plain, 0));
	EXPECT_FALSE(buffer->SetDepthAttachment(other));
	// A bad index is refused with false here, while GetColorAttachment raises for one.
	EXPECT_FALSE(buffer->SetColorAttachment(fitting, 4));
	EXPECT_FALSE(buffer->SetColorAttachment(fitting, -1));
	EXPECT_TRUE(buffer->SetColorAttachment(first, 0)) << "the texture already there";
	EXPECT_EQ(counting->posted, 0);
	EXPECT_EQ(buffer->GetColorAttachment(0), first);

	// One texture may fill two slots. bindCount goes up once for each slot, and each accepted
	// change posts one command, hence 2 for both.
	EXPECT_TRUE(buffer->SetColorAttachment(fitting, 1));
	EXPECT_TRUE(buffer->SetColorAttachment(fitting, 0));
	EXPECT_EQ(counting->posted, 2);
	EXPECT_EQ(first->bindCount, 0) << "replaced";
	EXPECT_EQ(fitting->bindCount, 2);
	Settle();
	EXPECT_EQ(buffer->GetRenderBuffer()->colortextures[0], fitting->GetRenderTexture());
	EXPECT_EQ(buffer->GetRenderBuffer()->colortextures[1], fitting->GetRenderTexture());

	buffer.reset();
	EXPECT_EQ(fitting->bindCount, 0) << "a buffer that goes lets go of its textures";
	Settle();
}
