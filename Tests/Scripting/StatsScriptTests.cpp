/*
 * Compares the statistics records with what scripts may see of them, then checks their arithmetic
 * directly in C++. The script cases walk tables of class and field names, building a short Lua
 * chunk for each. The fields a script can reach and the keys debug() lists are separate sets, so a
 * new field may need adding to both tables.
 */
#include <gtest/gtest.h>

#include "Classes/Core/AnimationStats.h"
#include "Classes/Core/PhysicsStats.h"
#include "Classes/Core/RenderStats.h"
#include "ScriptTestSupport.h"

using namespace Orvex;

namespace
{
	class StatsScriptTest : public Testing::ScriptTest
	{
	};

	TEST_F(StatsScriptTest, EveryPublishedFieldReadsAndWrites)
	{
		const std::pair<const char*, std::vector<const char*>> types[] = {
			{"RenderStatsClass", {"cullingtime", "rendertime", "framerate", "polygons", "shadowpolygons", "shadows", "meshbatches", "instances"}},
			{"PhysicsStatsClass",
				{"physicstime", "particletime", "particles", "activebodies", "collisions", "activejoints", "threads", "substeps", "iterations"}},
			{"AnimationStatsClass", {"time", "threads"}},
		};
		for (const auto& [type, fields] : types)
		{
			ASSERT_EQ(Run(std::string("s = ") + type + "()"), "") << type;
			// Values climb from 11 and each field must read 0 before its own write, so two names
			// bound to the same member would be caught.
			int value = 11;
			for (const char* field : fields)
			{
				EXPECT_EQ(Eval(std::string("s.") + field), "0") << type << "." << field;
				EXPECT_EQ(Run(std::string("s.") + field + " = " + std::to_string(value)), "") << type << "." << field;
				EXPECT_EQ(Eval(std::string("s.") + field), std::to_string(value)) << type << "." << field;
				++value;
			}
		}
	}

	TEST_F(StatsScriptTest, DebugTablesListTheirFieldsAtZero)
	{
		const std::pair<const char*, std::vector<const char*>> tables[] = {
			{"RenderStatsClass",
				{"vertices", "polygons", "rendertime", "cullingtime", "meshbatches", "pipelines", "instances", "shadows", "shadowpolygons"}},
			{"PhysicsStatsClass",
				{"collisions", "activebodies", "substeps", "iterations", "physicstime", "activejoints", "particletime", "threads"}},
			{"AnimationStatsClass", {"time", "threads", "bones", "skeletons"}},
		};
		for (const auto& [type, keys] : tables)
		{
			ASSERT_EQ(Run(std::string("t = ") + type + "():debug() n = 0 for k, v in pairs(t) do n = n + 1 end"), "") << type;
			// Matching the count as well as the names means an extra key fails too.
			EXPECT_EQ(Eval("n"), std::to_string(keys.size())) << type;
			for (const char* key : keys) EXPECT_EQ(Eval(std::string("t.") + key), "0") << type << "." << key;
		}
		// Both are readable as fields above, yet debug() omits them.
		EXPECT_EQ(Eval("RenderStatsClass():debug().framerate"), "nil");
		EXPECT_EQ(Eval("PhysicsStatsClass():debug().particles"), "nil");
	}

	TEST(StatsRecordTest, ClearAndAccumulate)
	{
		RenderStats render;
		render.framerate = 60;
		render.polygons = 5;
		render.memory = 100;
		RenderStats other;
		other.polygons = 7;
		other.framerate = 30;
		other.cameras = 2;
		other.memory = 50;
		// Counters add up (5 + 7 = 12), the frame rate keeps its own 60, and memory takes the
		// larger figure: 100 against 50 stays 100, then 400 replaces it.
		render.Accumulate(other);
		EXPECT_EQ(render.polygons, 12);
		EXPECT_EQ(render.cameras, 2);
		EXPECT_EQ(render.framerate, 60);
		EXPECT_EQ(render.memory, 100u);
		other.memory = 400;
		render.Accumulate(other);
		EXPECT_EQ(render.memory, 400u);
		render.Clear();
		EXPECT_EQ(render.polygons, 0);
		EXPECT_EQ(render.memory, 0u);
		// Clear leaves the frame rate alone, though it zeroes the counters and memory.
		EXPECT_EQ(render.framerate, 60);

		AnimationStats animation;
		animation.smoothedtime = 3.5f;
		animation.time = 4;
		animation.threads = 2;
		AnimationStats step;
		step.time = 6;
		step.threads = 9;
		animation.Accumulate(step);
		EXPECT_EQ(animation.time, 10);
		// Time is summed, 4 + 6 = 10, but the thread count is not.
		EXPECT_EQ(animation.threads, 2);
		animation.Clear();
		EXPECT_EQ(animation.time, 0);
		EXPECT_EQ(animation.threads, 0);
		// The smoothed time survives Clear.
		EXPECT_EQ(animation.smoothedtime, 3.5f);

		PhysicsStats physics;
		physics.particles = 3;
		physics.threads = 2;
		physics.Clear();
		EXPECT_EQ(physics.particles, 0);
		EXPECT_EQ(physics.threads, 0);
	}
}
