/*
 * Checks what a render world does for its nodes each frame: it works out the interpolation factor
 * from the clock, packs the world record, uploads dirty nodes and links sub-worlds for culling.
 * The tests set the fixture's clock by hand in microseconds, while the tick reference is kept in
 * milliseconds.
 */
#include "RenderFixture.h"

#include <Classes/Rendering/Culling/CullingWorld.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	using RenderWorldTest = RenderFixture;

	// Counts its uploads instead of writing the instance buffer.
	class CountingNode : public RenderNode
	{
	public:
		int32_t uploads = 0;
		void UploadInstance() override
		{
			++uploads;
		}
	};

	TEST_F(RenderWorldTest, InterpolationFollowsTheTickReference)
	{
		microseconds = 20'000'000;
		world->UpdateInterpolation();
		EXPECT_EQ(world->interpolation, 0.0f) << "the first update starts the clock";
		// 20,000,000 microseconds are 20,000 milliseconds.
		EXPECT_EQ(world->tickReference, 20'000.0);
		EXPECT_FALSE(world->newState);

		struct Case
		{
			int64_t offset; // microseconds from the tick reference
			float factor;
		};
		// The factor is the time since the reference over a tick of 16.667 ms, held between 0 and
		// 1: 10 / 16.667 = 0.6, 17 ms is just past a tick, and a clock behind the reference gives
		// 0.
		const Case cases[] = {{10'000, 0.6f}, {17'000, 1.0f}, {40'000, 1.0f}, {0, 0.0f}, {-5'000, 0.0f}};
		for (const Case& test : cases)
		{
			microseconds = uint64_t(int64_t(20'000'000) + test.offset);
			world->UpdateInterpolation();
			EXPECT_NEAR(world->interpolation, test.factor, 1e-6f) << test.offset;
		}

		// New state moves the reference half-way to now plus half a tick.
		microseconds = 20'100'000;
		world->newState = true;
		world->UpdateInterpolation();
		EXPECT_DOUBLE_EQ(world->tickReference, (20'100.0 + 20'000.0) * 0.5 + 8.333333333333334);
		// The reference is now 20,058.33, which leaves 41.67 ms to the clock, more than a tick.
		EXPECT_EQ(world->interpolation, 1.0f);
	}

	TEST_F(RenderWorldTest, MovingNodesAreDrawnAtTheWorldsFactor)
	{
		auto node = DrawnNode(Vec3(0.0f, 0.0f, 0.0f));
		Move(*node, Vec3(10.0f, 0.0f, 0.0f));
		ASSERT_EQ(world->movingNodes.size(), 1u);
		microseconds = 1'000'000;
		world->UpdateInterpolation();
		// Set after the first update, which starts the clock and would overwrite it. The clock is
		// at 1000 ms, so 10 ms have passed and the node is drawn at 0.6 of the way to 10.
		world->tickReference = 990.0;
		world->UpdateInterpolation();
		EXPECT_NEAR(node->renderMatrix.t.x, 6.0f, 1e-5f);
		world->ClearMovingNodes();
		EXPECT_TRUE(world->movingNodes.empty());
		EXPECT_FALSE(node->inMovingList);
	}

	TEST_F(RenderWorldTest, WorldRecordMatchesItsLayout)
	{
		microseconds = 5'250'750;
		world->UpdateInterpolation();
		// Written after the update, which computes the factor itself.
		world->interpolation = 0.5f;
		world->SetAmbientLight(Vec3(0.5f, 0.25f, 2.0f));
		world->recordCounter = 7;
		uint8_t record[RenderWorld::RECORDBYTES];
		world->GetWorldRecord(record);
		// Built by hand: 250 ms since creation, 0.5, no bone texture (-1), four zero bytes, the
		// ambient light, the counter, seven empty environment slots, 1.0.
		const uint8_t golden[RenderWorld::RECORDBYTES] = {
			0xFA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
			0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x40, 0x07, 0x00, 0x00, 0x00,
			0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
			0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F};
		EXPECT_EQ(std::memcmp(record, golden, sizeof(golden)), 0);
		world->GetWorldRecord(record);
		// Byte 28 is the low byte of the counter, which is written first and then raised: 7, then
		// 8, leaving 9.
		EXPECT_EQ(record[28], 8) << "one count per record";
		EXPECT_EQ(world->recordCounter, 9u);

		// Only the value the record can carry is taken.
		world->SetRecordSetting(0.5f);
		// The 0.5 is ignored and the setting stays at 1.
		EXPECT_EQ(world->recordSetting, 1.0f);
	}

	TEST_F(RenderWorldTest, DirtyNodesUploadOncePerFlush)
	{
		auto node = std::make_shared<CountingNode>();
		node->SetWorld(world);
		node->MarkDirty();
		node->MarkDirty();
		// Interpolating a node that is already marked twice adds no further upload.
		node->Interpolate(0.5f);
		world->FlushDirtyNodes();
		EXPECT_EQ(node->uploads, 1);
		EXPECT_TRUE(world->dirtyNodes.empty());
		world->FlushDirtyNodes();
		EXPECT_EQ(node->uploads, 1);
	}

	TEST_F(RenderWorldTest, RecordStatsResetsOnlyOnAChange)
	{
		world->RecordStats(true);
		world->stats.polygons = 12;
		world->stats.framerate = 30;
		world->statsFrames = 4;
		// Recording is already on, so the figures survive this call; switching it off below clears
		// them.
		world->RecordStats(true);
		EXPECT_EQ(world->stats.polygons, 12);
		EXPECT_EQ(world->statsFrames, 4);
		world->RecordStats(false);
		EXPECT_EQ(world->stats.polygons, 0);
		EXPECT_EQ(world->stats.framerate, 30) << "the frame rate is kept until the next sample";
		EXPECT_EQ(world->statsFrames, 0);
	}

	TEST_F(RenderWorldTest, SubWorldsJoinTheCullingTwin)
	{
		auto sub = MakeWorld();
		world->AddSubWorld(sub);
		EXPECT_EQ(world->subWorlds.size(), 1u);
		EXPECT_TRUE(world->cullingworld->children.empty()) << "through the culling thread's batch";
		RunCulling();
		ASSERT_EQ(world->cullingworld->children.size(), 1u);
		EXPECT_EQ(world->cullingworld->children[0], sub->cullingworld);
	}
}
