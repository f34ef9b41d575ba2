#include "RenderFixture.h"

#include <Classes/Files/Buffer.h>
#include <Classes/Files/BufferPool.h>
#include <Classes/Rendering/Culling/CullingBuffer.h>
#include <Classes/Rendering/Culling/VisibilityList.h>
#include <Classes/Rendering/Vulkan/RenderBuffer.h>
#include <Classes/Rendering/Vulkan/RenderThreadResult.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// An off-screen target of the manager: the cycle draws nothing into it without a device, but
	// runs everything around drawing.
	class RenderingThreadManagerTest : public RenderFixture
	{
	protected:
		std::shared_ptr<RenderBuffer> target;

		void SetUp() override
		{
			RenderFixture::SetUp();
			target = std::make_shared<RenderBuffer>(manager);
			target->cullingtwin = std::make_shared<Culling::CullingBuffer>();
		}
	};

	TEST_F(RenderingThreadManagerTest, PooledBuffersGoToOneUserOnly)
	{
		auto exact = CreateBuffer(256);
		auto larger = CreateBuffer(1024);
		manager->ReturnBuffer(larger);
		manager->ReturnBuffer(exact);
		EXPECT_EQ(manager->TakeBuffer(256), exact);
		EXPECT_EQ(manager->bufferPool.size(), 1u);
		// No exact fit: a new buffer, and the pooled one stays for another user.
		auto fresh = manager->TakeBuffer(512);
		EXPECT_NE(fresh, larger);
		EXPECT_EQ(fresh->GetSize(), 512u);
		EXPECT_EQ(manager->bufferPool.size(), 1u);
		manager->bufferPool.clear();
		EXPECT_EQ(manager->TakeBuffer(64)->GetSize(), 64u);
	}

	TEST_F(RenderingThreadManagerTest, WithoutWorldOrTargetACycleOnlyRunsCommands)
	{
		bool ran = false;
		manager->AddCommand([&ran] { ran = true; });
		manager->Submit();
		Render(world, nullptr, 2);
		Render(nullptr, target, 3);
		EXPECT_TRUE(ran);
		EXPECT_EQ(manager->cycleCount, 3u);
		EXPECT_TRUE(Results().empty());
		EXPECT_EQ(culling->cycleCount, 0u) << "no culling was asked for";
	}

	TEST_F(RenderingThreadManagerTest, EveryCycleWithWorldAndTargetSendsAResultAndTheFirstNamesTheDevice)
	{
		world->RecordStats(true);
		for (uint64_t frame = 1; frame <= 3; ++frame) Render(world, target, frame);
		const auto results = Results();
		ASSERT_EQ(results.size(), 3u);
		ASSERT_EQ(results[0]->events.size(), 1u);
		EXPECT_EQ(results[0]->events[0].id, EVENT_RENDERNOTICE);
		EXPECT_EQ(results[0]->events[0].data, 1);
		EXPECT_TRUE(results[1]->events.empty());
		EXPECT_TRUE(results[2]->events.empty());
		// Single-threaded, each cycle culls inline and so draws with a list of its own frame.
		for (const auto& result : results) EXPECT_TRUE(result->rendered);
		EXPECT_EQ(culling->cycleCount, 3u);
		EXPECT_EQ(world->frameCount, 3u);
		EXPECT_EQ(world->frameNumber, 3u);
		EXPECT_EQ(culling->frameValue, 3);
		ASSERT_NE(world->visibilityList, nullptr);
		EXPECT_EQ(world->visibilityList->buffer, target->cullingtwin);
	}

	TEST_F(RenderingThreadManagerTest, AListCulledForAnotherTargetEndsTheCycle)
	{
		auto stale = std::make_shared<Culling::VisibilityList>();
		stale->buffer = std::make_shared<Culling::CullingBuffer>();
		culling->AddResult(stale);
		Render(world, target, 1);
		EXPECT_TRUE(Results().empty());
		EXPECT_EQ(world->visibilityList, stale) << "kept by the world";
		EXPECT_EQ(world->frameCount, 0u) << "nothing drawn";
		// The list of this cycle's own cull is next.
		Render(world, target, 2);
		const auto results = Results();
		ASSERT_EQ(results.size(), 1u);
		EXPECT_TRUE(results[0]->rendered);
	}

	TEST_F(RenderingThreadManagerTest, TwinCommandsOfACycleRunAfterTheNextFrameNumber)
	{
		Render(world, target, 1);
		// Posted by render objects between two hand-overs: they must see the frame number of the
		// hand-over that submits them.
		int64_t seen = -1;
		Culling::CullingThreadManager* state = culling.get();
		culling->AddCommand([state, &seen] { seen = state->frameValue; });
		Render(world, target, 7);
		EXPECT_EQ(seen, 7);
	}

	TEST_F(RenderingThreadManagerTest, NewStateSnapsMovingNodesFirst)
	{
		Render(world, target, 2);
		auto node = DrawnNode(Vec3(0.0f, 0.0f, 0.0f));
		Move(*node, Vec3(4.0f, 0.0f, 0.0f));
		node->Interpolate(0.25f);
		ASSERT_EQ(world->movingNodes.size(), 1u);
		// The next batch: the node is drawn at its latest state before new state arrives.
		Vec4 drawnbefore;
		auto probe = node;
		manager->AddCommand([probe, &drawnbefore] { drawnbefore = probe->renderMatrix.t; });
		manager->Submit();
		EXPECT_EQ(drawnbefore, Vec4(4.0f, 0.0f, 0.0f, 1.0f));
		EXPECT_FALSE(node->inMovingList);
		EXPECT_TRUE(world->movingNodes.empty());
	}

	TEST_F(RenderingThreadManagerTest, ResultsDropTheirObjectsOnTheMainThreadAndReturnBuffers)
	{
		auto released = std::make_shared<Object>();
		const std::weak_ptr<Object> watch = released;
		manager->releaseList.push_back(std::move(released));
		auto buffer = CreateBuffer(4096);
		manager->returnedBuffers.push_back(buffer);
		const std::size_t pooled = GetGameEngine()->bufferpool->CountPooled();
		Render(world, target, 1);
		EXPECT_TRUE(manager->releaseList.empty());
		EXPECT_TRUE(manager->returnedBuffers.empty());
		EXPECT_FALSE(watch.expired()) << "held by the result until the main thread takes it";
		FlushEvents();
		EXPECT_EQ(manager->DeliverResults(), 1);
		EXPECT_TRUE(watch.expired());
		EXPECT_EQ(GetGameEngine()->bufferpool->CountPooled(), pooled + 1);
		// The device-name notice reached the event queue.
		ASSERT_TRUE(PeekEvent());
		EXPECT_EQ(WaitEvent().id, EVENT_RENDERNOTICE);
	}
}
