/*
 * Runs whole cycles of the culling thread manager on the calling thread, against a clock that
 * moves only when a test says so. Cycle posts a command that hands over world and buffer, and
 * Submit then runs it, culls the cameras, builds the lists and sleeps off the rest of the cycle.
 * Commands, culls, builds and sleeps each push the shared clock forward, so the times in the
 * result are exact. SetUp resets clock and sleep record before each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "CullingTestSupport.h"

using namespace Orvex;

namespace
{
	// Clock and record sit at namespace level because the manager is given plain function
	// pointers, which cannot carry state.
	uint64_t now = 1000;
	std::vector<uint32_t> sleeps;

	uint64_t FakeMilliseconds()
	{
		return now;
	}

	void FakeSleep(uint32_t milliseconds)
	{
		sleeps.push_back(milliseconds);
		// A sleep must move the clock too, so that time read afterwards includes it.
		now += milliseconds;
	}

	// A camera list whose build takes 50 ms on the fake clock.
	class SlowList : public Culling::CameraVisibilityList
	{
	public:
		void Build(const std::shared_ptr<Render::RenderCamera>& camera, const std::shared_ptr<Culling::VisibilityList>& list) override
		{
			now += 50;
			CameraVisibilityList::Build(camera, list);
		}
	};

	// A camera whose cull takes a set time on the fake clock and records the size it culled at.
	class TimedCamera : public Culling::CullingCamera
	{
	public:
		uint64_t cost = 0;
		bool slowBuild = false;
		iVec2 culledSize;

		std::shared_ptr<Culling::CameraVisibilityList> Cull(const std::shared_ptr<Culling::CullingWorld>& world,
			const std::shared_ptr<Culling::CullingBuffer>& buffer, const std::shared_ptr<Culling::VisibilityList>& list) override
		{
			now += cost;
			culledSize = iVec2(buffer->width, buffer->height);
			// Files the slow list before the base cull runs, so that the cull finds an entry for
			// this camera. The key is the render camera, which must therefore still be alive.
			if (slowBuild) list->cameraLists.try_emplace(renderCamera.lock(), std::make_shared<SlowList>());
			return CullingCamera::Cull(world, buffer, list);
		}
	};

	class CullingThreadManagerTest : public ::testing::Test
	{
	protected:
		Testing::CullingScene scene;
		std::shared_ptr<Culling::CullingThreadManager> manager = std::make_shared<Culling::CullingThreadManager>();

		void SetUp() override
		{
			now = 1000;
			sleeps.clear();
			// Makes Submit run the cycle on the test's own thread, so the clock and the sleep
			// record need no lock.
			manager->singlethreaded = true;
			manager->SetTimeSource(&FakeMilliseconds, &FakeSleep);
		}

		void TearDown() override
		{
			manager->Finish();
		}

		std::shared_ptr<TimedCamera> AddCamera(const std::shared_ptr<Culling::CullingWorld>& world, uint64_t cost)
		{
			auto twin = scene.MakeCamera<Render::RenderCamera, TimedCamera>();
			auto camera = std::static_pointer_cast<TimedCamera>(twin->cullingcamera);
			camera->renderCamera = twin;
			camera->cost = cost;
			camera->SetWorld(world);
			// The render twin owns the culling camera, and the world does not keep it alive.
			// Without this entry, cameras whose return value a test ignores would expire before
			// the cycle.
			twins.push_back(twin);
			return camera;
		}

		// Posts the hand-over (taking commandtime on the fake clock) and runs one cycle.
		bool Cycle(const std::shared_ptr<Culling::CullingWorld>& world, const std::shared_ptr<Culling::CullingBuffer>& buffer, uint64_t commandtime = 0)
		{
			auto target = manager;
			manager->AddCommand([target, world, buffer, commandtime] {
				// Runs inside Submit, ahead of the cull, so this time passes within the call but
				// must not show up in the measured cull.
				now += commandtime;
				target->SetCullingData(7, world, buffer);
			});
			return manager->Submit();
		}

		std::vector<std::shared_ptr<Render::RenderCamera>> twins;
	};

	TEST_F(CullingThreadManagerTest, CyclesLastThirtyMillisecondsAndTimeOnlyTheCull)
	{
		auto world = scene.world->cullingworld;
		auto camera = AddCamera(world, 5);
		ASSERT_TRUE(Cycle(world, scene.buffer, 40));
		// The 40 ms of the command are left out: 30 minus the 5 ms cull leaves 25 to sleep.
		EXPECT_EQ(sleeps, (std::vector<uint32_t>{25}));
		auto list = std::dynamic_pointer_cast<Culling::VisibilityList>(manager->GetResult(true));
		ASSERT_NE(list, nullptr);
		EXPECT_EQ(list->stats.cullingtime, 5);
		EXPECT_EQ(list->stats.cameras, 1);
		EXPECT_EQ(manager->frameValue, 7);
		EXPECT_EQ(manager->cycleCount, 1u);

		// A 30 ms cull does not sleep; building the batches is not counted.
		sleeps.clear();
		camera->cost = 30;
		ASSERT_TRUE(Cycle(world, scene.buffer));
		list = std::dynamic_pointer_cast<Culling::VisibilityList>(manager->GetResult(true));
		ASSERT_NE(list, nullptr);
		EXPECT_TRUE(sleeps.empty());
		EXPECT_EQ(list->stats.cullingtime, 30);

		camera->cost = 1;
		camera->slowBuild = true;
		sleeps.clear();
		ASSERT_TRUE(Cycle(world, scene.buffer));
		list = std::dynamic_pointer_cast<Culling::VisibilityList>(manager->GetResult(true));
		ASSERT_NE(list, nullptr);
		// The 50 ms build stays out of cullingtime but does count towards the length of the cycle.
		EXPECT_EQ(list->stats.cullingtime, 1);
		EXPECT_TRUE(sleeps.empty()); // the cycle as a whole took 51 ms
	}

	TEST_F(CullingThreadManagerTest, NoBufferNoListAndStopsWithoutCulling)
	{
		auto world = scene.world->cullingworld;
		auto camera = AddCamera(world, 5);
		ASSERT_TRUE(Cycle(world, nullptr));
		EXPECT_EQ(manager->GetResult(true), nullptr);
		// No camera was culled without a buffer, so its 5 ms never passed and the full 30 are
		// slept.
		EXPECT_EQ(sleeps, (std::vector<uint32_t>{30}));

		manager->Stop();
		const uint64_t cycles = manager->cycleCount;
		// After Stop, Submit reports false, counts no cycle and leaves no result behind.
		EXPECT_FALSE(Cycle(world, scene.buffer));
		EXPECT_EQ(manager->cycleCount, cycles);
		EXPECT_EQ(manager->GetResult(true), nullptr);
	}

	TEST_F(CullingThreadManagerTest, ChildWorldsShareOneList)
	{
		auto world = scene.world->cullingworld;
		auto first = std::make_shared<Culling::CullingWorld>();
		auto second = std::make_shared<Culling::CullingWorld>();
		world->AddChildWorld(first);
		world->AddChildWorld(second);
		AddCamera(world, 0);
		AddCamera(first, 0);
		AddCamera(second, 0);
		// An expired camera is dropped from its world.
		{
			auto gone = std::make_shared<Culling::CullingCamera>();
			gone->SetWorld(second);
		}
		// The entry of the expired camera is still there next to the live one; the cycle removes
		// it, which leaves 1.
		EXPECT_EQ(second->cameras.size(), 2u);
		ASSERT_TRUE(Cycle(world, scene.buffer));
		auto list = std::dynamic_pointer_cast<Culling::VisibilityList>(manager->GetResult(true));
		ASSERT_NE(list, nullptr);
		EXPECT_EQ(list->cameraLists.size(), 3u);
		EXPECT_EQ(list->stats.cameras, 3);
		EXPECT_EQ(second->cameras.size(), 1u);
		EXPECT_EQ(list->drawData.size() % 4, 0u);
		// Each of the three camera lists adds its own stretch of 3076 entries to one shared array.
		EXPECT_EQ(list->cellTables.size(), 3u * 3076u);
	}

	TEST_F(CullingThreadManagerTest, ViewportsAndOwnTargetsSetTheCullSize)
	{
		auto world = scene.world->cullingworld;
		scene.buffer->SetSize(1920, 1080);
		auto viewported = AddCamera(world, 0);
		// The fractions are cut off and not rounded: 640.9 becomes 640.
		viewported->viewport = Vec4(0, 0, 640.9f, 480.2f);
		viewported->hasViewport = true;
		auto targeted = AddCamera(world, 0);
		auto own = std::make_shared<Culling::CullingBuffer>();
		own->SetSize(256, 128);
		targeted->SetRenderTarget(own);
		auto hidden = AddCamera(world, 0);
		hidden->Hide();
		auto flat = AddCamera(world, 0);
		flat->SetProjectionMode(0);
		ASSERT_TRUE(Cycle(world, scene.buffer));
		EXPECT_EQ(viewported->culledSize, iVec2(640, 480));
		EXPECT_EQ(targeted->culledSize, iVec2(256, 128));
		// The size still has its initial zeros, which shows that Cull was never called for the
		// hidden camera, nor for the one with projection mode 0.
		EXPECT_EQ(hidden->culledSize, iVec2(0, 0));
		EXPECT_EQ(flat->culledSize, iVec2(0, 0));
		// The viewport's 640 by 480 must not stay behind in the shared buffer, as other cameras
		// take their size from it.
		EXPECT_EQ(scene.buffer->width, 1920);
		EXPECT_EQ(scene.buffer->height, 1080);
		auto list = std::dynamic_pointer_cast<Culling::VisibilityList>(manager->GetResult(true));
		ASSERT_NE(list, nullptr);
		EXPECT_EQ(list->cameraLists.size(), 2u);
	}
}
