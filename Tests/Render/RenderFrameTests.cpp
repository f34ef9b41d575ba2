/*
 * Runs whole render cycles through the fixture's manager and checks what they leave behind:
 * results, the world's record in the instance buffer, frame statistics, the default material and
 * the data textures. In all tests but the last, a Render call does its work on the calling thread,
 * so its results can be read straight after it. The fake clock stands still until a test adds to
 * microseconds, which makes elapsed times exact. The last test turns single-threading off and
 * polls for results instead.
 */
#include "RenderFrameFixture.h"

#include <Classes/Rendering/Culling/VisibilityList.h>
#include <Classes/Rendering/Vulkan/RenderTexture.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	class RenderFrameTest : public RenderFrameFixture
	{
	};

	TEST_F(RenderFrameTest, FirstResultNamesTheDeviceAndEachFrameWritesTheWorldRecord)
	{
		for (uint64_t frame = 1; frame <= 3; ++frame)
		{
			// The clock moves before the draw, so the three frames fall 16, 32 and 48 ms after the
			// world was made.
			microseconds += 16'000;
			Render(world, context, frame);
		}
		const auto results = Results();
		ASSERT_EQ(results.size(), 3u);
		ASSERT_EQ(results[0]->events.size(), 1u);
		const Event& notice = results[0]->events[0];
		EXPECT_EQ(notice.id, EVENT_RENDERNOTICE);
		EXPECT_EQ(notice.data, 1);
		EXPECT_EQ(notice.text, manager->device->devicename);
		// Find returns 0 when the name starts with the text: llvmpipe is the device name lavapipe
		// reports, so a hardware driver fails here.
		EXPECT_EQ(notice.text.ToString().Find("llvmpipe"), 0) << notice.text.ToString();
		EXPECT_TRUE(results[1]->events.empty());
		EXPECT_TRUE(results[2]->events.empty());
		for (const auto& result : results) EXPECT_TRUE(result->rendered);
		EXPECT_EQ(world->statsFrames, 3);
		EXPECT_EQ(context->visibility, world->visibilityList);

		// Block 0 holds the last frame's record: 48 ms after the world was made, counter 2.
		const auto record = InstanceBytes(0, RenderWorld::RECORDBYTES);
		int32_t elapsed = 0, counter = 0, environment = 0;
		float setting = 0.0f;
		std::memcpy(&elapsed, &record[0], 4);
		std::memcpy(&counter, &record[28], 4);
		std::memcpy(&environment, &record[32], 4);
		std::memcpy(&setting, &record[60], 4);
		EXPECT_EQ(elapsed, 48);
		EXPECT_EQ(counter, 2);
		EXPECT_EQ(environment, -1);
		EXPECT_EQ(setting, 1.0f);
		// The counter is written first and raised afterwards: frame three wrote 2 and left 3 for
		// the next record.
		EXPECT_EQ(world->recordCounter, 3u);
	}

	TEST_F(RenderFrameTest, FrameRateIsSampledOverASecond)
	{
		world->RecordStats(true);
		// 60 frames a second, sampled once at least 1000 ms have passed since the first frame.
		for (uint64_t frame = 1; frame <= 61; ++frame)
		{
			Render(world, context, frame);
			if (frame == 30) EXPECT_EQ(world->stats.framerate, 0) << "no sample yet";
			// The division gives 16666, and the added 1 matters: 60 steps of 16667 put frame 61 at
			// 1000.02 ms after the first, while 60 steps of 16666 would stop at 999.96 ms and take
			// no sample.
			microseconds += 1'000'000 / 60 + 1;
		}
		EXPECT_EQ(world->stats.framerate, 60);
		const auto results = Results();
		ASSERT_EQ(results.size(), 61u);
		EXPECT_EQ(results.back()->stats.framerate, 60);
		EXPECT_EQ(results.back()->stats.memory, manager->device->devicelocalmemory);
		// Kept until the next sample.
		microseconds += 100'000;
		// This frame comes about 117 ms after the sample: the loop's last step of 16.667 ms plus
		// 100 ms.
		Render(world, context, 62);
		EXPECT_EQ(world->stats.framerate, 60);
	}

	TEST_F(RenderFrameTest, NodeRecordsReachTheirBlocksOnlyOnceAllocated)
	{
		auto node = DrawnNode(Vec3(1.0f, 2.0f, 3.0f));
		InstanceBuffer().dirtyranges.clear();
		node->UploadInstance();
		EXPECT_TRUE(InstanceBuffer().dirtyranges.empty()) << "no block before AllocateInstance";

		node->AllocateInstance();
		// Block 0 belongs to the world's record, so the first node gets block 1, which starts at
		// byte 64.
		ASSERT_EQ(node->instanceIndex, 1);
		node->MarkDirty();
		Render(world, context, 1);
		const auto bytes = InstanceBytes(64, 64);
		EXPECT_EQ(std::memcmp(bytes.data(), node->record.data(), 64), 0);
		float x = 0.0f;
		std::memcpy(&x, &bytes[48], 4);
		EXPECT_EQ(x, 1.0f);

		// A block past the buffer's end grows it by 30 % of what is needed.
		auto far = std::make_shared<RenderNode>();
		far->SetWorld(world);
		far->instanceIndex = 10'000;
		far->UploadInstance();
		// Block 10,000 ends at 10,001 * 64 = 640,064 bytes; 1.3 times that is 832,083.2, cut to
		// 832,083.
		EXPECT_EQ(InstanceBuffer().GetSize(), uint64_t(double(10'001 * 64) * 1.3));
	}

	TEST_F(RenderFrameTest, DefaultMaterialIsMadeOnceAndKept)
	{
		const auto material = manager->GetDefaultMaterial();
		ASSERT_NE(material, nullptr);
		EXPECT_EQ(manager->GetDefaultMaterial(), material);
		EXPECT_EQ(manager->defaultMaterial, material);
		Render(world, context, 1);
		// TearDown does not reset the default material, so the manager's reference is dropped
		// here, before the device shuts down.
		manager->defaultMaterial.reset();
	}

	TEST_F(RenderFrameTest, DataTexturesAlternateAndFollowTheBufferHeight)
	{
		// A row takes 4096 bytes, so 8192 bytes fill two rows of 512 texels.
		auto data = CreateBuffer(8192);
		manager->UploadBufferTexture(data);
		ASSERT_NE(manager->dataTextures[0], nullptr);
		EXPECT_EQ(manager->dataTextureIndex, 0);
		EXPECT_EQ(manager->dataTextures[0]->size.x, 512);
		EXPECT_EQ(manager->dataTextures[0]->size.y, 2);
		const auto first = manager->dataTextures[0];
		manager->UploadBufferTexture(data);
		EXPECT_EQ(manager->dataTextureIndex, 1);
		ASSERT_NE(manager->dataTextures[1], nullptr);
		EXPECT_NE(manager->dataTextures[1], first);
		manager->UploadBufferTexture(data);
		EXPECT_EQ(manager->dataTextures[0], first) << "same height: the texture is reused";

		// Another height drops both and makes the one filled now.
		manager->UploadBufferTexture(CreateBuffer(3 * 4096));
		// The fourth upload takes its turn in slot 1, so slot 0 stays empty after the drop.
		EXPECT_EQ(manager->dataTextures[0], nullptr);
		ASSERT_NE(manager->dataTextures[1], nullptr);
		EXPECT_EQ(manager->dataTextures[1]->size.y, 3);
		Render(world, context, 1);
	}
}

namespace
{
	TEST_F(RenderFrameTest, RenderThreadDrawsOnceTheCullingThreadHasDeliveredAList)
	{
		manager->singlethreaded = false;
		culling->singlethreaded = false;
		culling->SetTimeSource(nullptr, nullptr);
		std::vector<std::shared_ptr<RenderThreadResult>> results;
		bool rendered = false;
		// At 10 ms a round this gives up after about five seconds; it stops at the first rendered
		// result.
		for (uint64_t frame = 1; frame < 500 && !rendered; ++frame)
		{
			Render(world, context, frame);
			Sleep(10);
			for (const auto& result : Results())
			{
				results.push_back(result);
				rendered = rendered || result->rendered;
			}
		}
		ASSERT_TRUE(rendered);
		ASSERT_GE(results.size(), 2u);
		// The render thread does not wait for culling: it sent results before the first list came.
		EXPECT_FALSE(results[0]->rendered);
		EXPECT_EQ(results[0]->events.size(), 1u);
		std::size_t notices = 0;
		for (const auto& result : results) notices += result->events.size();
		EXPECT_EQ(notices, 1u);
		manager->Finish();
		// TearDown finishes only the render manager, so the culling manager has to be finished
		// here.
		culling->Finish();
	}
}
