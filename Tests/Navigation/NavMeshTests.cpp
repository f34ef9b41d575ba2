#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <recastnavigation/Recast.h>

#include "Classes/Math/MathFunctions.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/ModelBuilders.h"
#include "Classes/SceneObjects/Terrain.h"
#include "NavigationTestSupport.h"

using namespace Orvex;

namespace
{
	using NavMeshTest = Testing::NavigationWorldTest;

	// Holds the builds of the tiles that take it until the test lets them go, so a case can look
	// at builds in flight without racing them. Let go when it goes, so a failed case never leaves
	// a tile's destructor waiting on a build that cannot end.
	class NavMeshTestGate
	{
	public:
		~NavMeshTestGate() { Open(); }
		void Open()
		{
			if (!opened) open.set_value();
			opened = true;
		}

	private:
		std::promise<void> open;
		bool opened = false;

	public:
		const std::shared_future<void> passed = open.get_future().share();
	};

	// Set on the main thread while the tile is not building; none lets the build run at once.
	class NavMeshTestGatedTile : public Navigation::NavTile
	{
	public:
		std::shared_future<void> gate;

		explicit NavMeshTestGatedTile(const NavTile& tile) : NavTile(tile.owner.lock(), tile.x, tile.z, tile.bounds) {}
		bool Build() override
		{
			if (gate.valid()) gate.wait();
			return NavTile::Build();
		}
	};

	std::string NavMeshTestText(const Vec3& p)
	{
		return std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z);
	}

	// True when some point of the path within 1 unit of the floor comes within reach of the
	// box standing on [-2, 2] x [-2, 2].
	bool NavMeshTestCrossesBox(const std::vector<Vec3>& path)
	{
		for (std::size_t i = 0; i + 1 < path.size(); ++i)
		{
			for (int s = 0; s <= 100; ++s)
			{
				const Vec3 p = path[i] + (path[i + 1] - path[i]) * (float(s) / 100.0f);
				if (p.y < 1.0f && std::abs(p.x) < 2.2f && std::abs(p.z) < 2.2f) return true;
			}
		}
		return false;
	}
}

TEST_F(NavMeshTest, CreationRefusesWhatTheGridCannotHold)
{
	struct Case
	{
		float width, height, depth;
		int32_t tilesx, tilesz;
		float cellsize;
		bool made;
	};
	const Case cases[] = {
		{100, 10, 50, 4, 2, 0.25f, true},
		{100, 10, 50, 4, 4, 0.25f, false}, // tiles of 25 by 12.5 are not square
		{100, 10, 50, 0, 2, 0.25f, false},
		{100, 10, 50, 4, -1, 0.25f, false},
		{100, 10, 50, 4, 2, 0.0f, false},
		{-100, 10, -50, 4, 2, 0.25f, false},
		{100, 0, 50, 4, 2, 0.25f, false},
	};
	SetPrintEnabled(true);
	for (const Case& c : cases)
	{
		testing::internal::CaptureStdout();
		const auto mesh = CreateNavMesh(world, c.width, c.height, c.depth, c.tilesx, c.tilesz, c.cellsize, 0.4f, 2.0f, 0.5f);
		const std::string printed = testing::internal::GetCapturedStdout();
		EXPECT_EQ(mesh != nullptr, c.made) << c.width << " " << c.tilesx << "x" << c.tilesz << " " << c.cellsize;
		if (!c.made) EXPECT_NE(printed.find("Error: Invalid creation parameters"), std::string::npos) << printed;
	}
	SetPrintEnabled(false);
}

TEST_F(NavMeshTest, CreationFillsTheBuildSettingsAndTheGrid)
{
	const auto mesh = CreateNavMesh(world, 100, 10, 50, 4, 2, 0.25f, 0.4f, 2.0f, 0.5f);
	ASSERT_NE(mesh, nullptr);
	const rcConfig& cfg = *mesh->config;
	EXPECT_EQ(mesh->tilesize, 100);
	EXPECT_EQ(cfg.tileSize, 100);
	EXPECT_FLOAT_EQ(cfg.cs, 0.25f);
	EXPECT_FLOAT_EQ(cfg.ch, 100.0f / 128.0f * 0.25f);
	EXPECT_FLOAT_EQ(cfg.walkableSlopeAngle, 45.0f);
	EXPECT_EQ(cfg.walkableHeight, 11); // ceil(2 / 0.1953)
	EXPECT_EQ(cfg.walkableClimb, 2);   // floor(0.5 / 0.1953)
	EXPECT_EQ(cfg.walkableRadius, 2);
	EXPECT_EQ(cfg.borderSize, 5);
	EXPECT_EQ(cfg.width, 110);
	EXPECT_EQ(cfg.height, 110);
	EXPECT_EQ(cfg.maxEdgeLen, 12);
	EXPECT_FLOAT_EQ(cfg.maxSimplificationError, 1.3f);
	EXPECT_EQ(cfg.minRegionArea, 64);
	EXPECT_EQ(cfg.mergeRegionArea, 400);
	EXPECT_EQ(cfg.maxVertsPerPoly, 6);
	EXPECT_FLOAT_EQ(cfg.detailSampleDist, 1.5f);
	EXPECT_FLOAT_EQ(cfg.detailSampleMaxError, cfg.ch);

	ASSERT_EQ(mesh->tiles.size(), 4u);
	ASSERT_EQ(mesh->tiles[3].size(), 2u);
	const Aabb& last = mesh->tiles[3][1]->bounds;
	EXPECT_EQ(last.min, Vec3(25.0f, -5.0f, 0.0f));
	EXPECT_EQ(last.max, Vec3(50.0f, 5.0f, 25.0f));
	EXPECT_TRUE(mesh->empty);
	ASSERT_EQ(world->navMeshes.size(), 1u);
	EXPECT_EQ(world->navMeshes[0].lock(), mesh);
}

TEST_F(NavMeshTest, QueriesOnAMeshWithoutTilesFindNothing)
{
	Level();
	const auto mesh = CreateNavMesh(world, 40, 20, 40, 2, 2, 0.25f, 0.4f, 2.0f, 0.5f);
	const NavMesh bare;
	for (NavMesh* m : {mesh.get(), const_cast<NavMesh*>(&bare)})
	{
		EXPECT_TRUE(m->PlotPath(Vec3(-10, 0, 0), Vec3(10, 0, 0)).empty());
		EXPECT_EQ(m->RandomPoint(), Vec3());
		EXPECT_FALSE(m->IntersectsPoint(Vec3(-10, 0, 0)));
	}
}

TEST_F(NavMeshTest, PathGoesAroundTheBoxWithEveryCornerOnTheFloor)
{
	const auto mesh = Level();
	mesh->Build();
	EXPECT_FALSE(mesh->empty);
	EXPECT_TRUE(mesh->building.empty());
	const auto path = mesh->PlotPath(Vec3(-10, 0, 0), Vec3(10, 0, 0));
	ASSERT_GE(path.size(), 3u);
	EXPECT_LT((path.front() - Vec3(-10, 0, 0)).Length(), 0.2f);
	EXPECT_LT((path.back() - Vec3(10, 0, 0)).Length(), 0.2f);
	for (const Vec3& corner : path)
	{
		EXPECT_LT(std::abs(corner.y), 0.2f) << NavMeshTestText(corner);
		EXPECT_LE(std::abs(corner.x), 20.0f);
		EXPECT_LE(std::abs(corner.z), 20.0f);
	}
	EXPECT_FALSE(NavMeshTestCrossesBox(path));

	// The floor crosses every tile border: it fed all four tiles, and a path crosses them.
	EXPECT_EQ(floor->navigationTiles.size(), 4u);
	EXPECT_FALSE(mesh->PlotPath(Vec3(-15, 0, -15), Vec3(15, 0, 15)).empty());

	// The whole mesh moved: the same path, 100 further along x.
	mesh->SetPosition(100, 0, 0);
	const auto moved = mesh->PlotPath(Vec3(90, 0, 0), Vec3(110, 0, 0));
	ASSERT_EQ(moved.size(), path.size());
	for (std::size_t i = 0; i < path.size(); ++i) EXPECT_LT((moved[i] - (path[i] + Vec3(100, 0, 0))).Length(), 1e-3f);
	EXPECT_TRUE(mesh->PlotPath(Vec3(-10, 0, 0), Vec3(10, 0, 0)).empty());

	// Turned a quarter about y: the same path, turned (the placement keeps the translation).
	mesh->SetRotation(0, 90, 0);
	EXPECT_EQ(mesh->rotation, Vec3(0, 90, 0));
	const Mat4 turn = mesh->matrix;
	const auto turned = mesh->PlotPath(turn * Vec3(-10, 0, 0), turn * Vec3(10, 0, 0));
	ASSERT_EQ(turned.size(), path.size());
	for (std::size_t i = 0; i < path.size(); ++i) EXPECT_LT((turned[i] - turn * path[i]).Length(), 1e-3f);
}

TEST_F(NavMeshTest, PathsWithAnEndOffTheSurfaceOrUnreachableAreEmpty)
{
	const auto mesh = Level();
	mesh->Build();
	struct Case
	{
		const char* what;
		Vec3 start, end;
	};
	const Case cases[] = {
		{"start beside the floor", Vec3(22, 0, 0), Vec3(10, 0, 0)},
		{"end beside the floor", Vec3(-10, 0, 0), Vec3(-23, 0, 5)},
		{"start far above the floor", Vec3(-10, 5, 0), Vec3(10, 0, 0)},
		{"end on the box, out of climbing reach", Vec3(-10, 0, 0), Vec3(0, 2, 0)},
	};
	for (const Case& c : cases) EXPECT_TRUE(mesh->PlotPath(c.start, c.end).empty()) << c.what;
	// The box's top is walkable on its own.
	EXPECT_FALSE(mesh->PlotPath(Vec3(-0.5f, 2, 0), Vec3(0.5f, 2, 0.5f)).empty());
}

TEST_F(NavMeshTest, IntersectsPointWithinTheVerticalReachOnly)
{
	const auto mesh = Level();
	mesh->Build();
	// The surface lies on the voxels' tops, a little above the floor.
	const auto probe = mesh->PlotPath(Vec3(-10, 0, 5), Vec3(-9, 0, 5));
	ASSERT_FALSE(probe.empty());
	const float h = probe.front().y;
	EXPECT_TRUE(mesh->IntersectsPoint(Vec3(-10, h, 5)));
	EXPECT_TRUE(mesh->IntersectsPoint(Vec3(-10, h + 0.3f, 5)));
	EXPECT_TRUE(mesh->IntersectsPoint(Vec3(-10, h - 0.3f, 5)));
	// Detour tests heights against polygon boxes kept in steps of the cell size and padded by
	// up to two steps.
	EXPECT_FALSE(mesh->IntersectsPoint(Vec3(-10, h + 1.0f, 5)));
	EXPECT_FALSE(mesh->IntersectsPoint(Vec3(-10, h - 1.0f, 5)));
	EXPECT_TRUE(mesh->IntersectsPoint(Vec3(-10, h + 0.5f, 5), 0.0f, 0.6f));
	// Beside the walkable surface (the floor's edge eroded by the radius), at any height.
	EXPECT_FALSE(mesh->IntersectsPoint(Vec3(19.9f, 0, 5)));
	EXPECT_FALSE(mesh->IntersectsPoint(Vec3(19.9f, 0, 5), 0.0f, 100.0f));
	EXPECT_FALSE(mesh->IntersectsPoint(Vec3(0, h, 0)));
	EXPECT_TRUE(mesh->IntersectsPoint(Vec3(0, 2 + h, 0)));
}

TEST_F(NavMeshTest, RandomPointsLieOnTheWalkableSurfaceAndRepeatAfterSeed)
{
	const auto mesh = Level();
	mesh->Build();
	Seed(7);
	std::vector<Vec3> first;
	for (int i = 0; i < 1000; ++i)
	{
		const Vec3 p = mesh->RandomPoint();
		first.push_back(p);
		ASSERT_NE(p, Vec3());
		ASSERT_LE(std::abs(p.x), 20.0f);
		ASSERT_LE(std::abs(p.z), 20.0f);
		// On the floor, or on the box's top.
		const float level = (std::abs(p.x) < 2.0f && std::abs(p.z) < 2.0f) ? 2.0f : 0.0f;
		ASSERT_LT(std::abs(p.y - level), 0.2f) << NavMeshTestText(p);
		ASSERT_TRUE(mesh->IntersectsPoint(p, 0.0f, 0.05f)) << NavMeshTestText(p);
	}
	Seed(7);
	for (int i = 0; i < 10; ++i) EXPECT_EQ(mesh->RandomPoint(), first[std::size_t(i)]);
}

TEST_F(NavMeshTest, RampsSteeperThanTheMaximumSlopeAreNotWalkable)
{
	for (const float angle : {40.0f, 50.0f})
	{
		SCOPED_TRACE(angle);
		world = CreateWorld();
		world->clock->SetTimeSource(&Testing::NavigationTestMicroseconds, &Testing::NavigationTestSleep);
		// A one-sided quad ramp, 12 by 6, turned about z.
		auto ramp = CreateModel(world);
		auto quad = CreateMesh(4, {}, {});
		quad->AddVertex(-6, 0, -3);
		quad->AddVertex(6, 0, -3);
		quad->AddVertex(6, 0, 3);
		quad->AddVertex(-6, 0, 3);
		quad->AddPrimitive(0, 1, 2, 3, 0);
		ramp->AddMesh(quad, 0);
		ramp->SetCollider(CreateMeshCollider(quad));
		ramp->SetRotation(0, 0, angle);
		ramp->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		// Tiles of 10 give voxels 0.078 high: the slope's steps stay within the climb of 0.5.
		const auto mesh = CreateNavMesh(world, 40, 20, 40, 4, 4, 0.25f, 0.4f, 2.0f, 0.5f);
		mesh->Build();
		const Vec3 middle = ramp->GetMatrix(true) * Vec3(0, 0, 0);
		if (angle < 45.0f)
		{
			EXPECT_TRUE(mesh->IntersectsPoint(middle, 0.0f, 0.5f));
			EXPECT_NE(mesh->RandomPoint(), Vec3());
		}
		else
		{
			EXPECT_FALSE(mesh->IntersectsPoint(middle, 0.0f, 0.5f));
			EXPECT_EQ(mesh->RandomPoint(), Vec3());
		}
	}
}

TEST_F(NavMeshTest, ATileWithoutGeometryIsLeftOutOfTheMesh)
{
	// A floor under the first tile only.
	floor = Box(Vec3(16.0f, 1.0f, 16.0f), Vec3(-10.0f, -0.5f, -10.0f));
	const auto mesh = CreateNavMesh(world, 40, 20, 40, 2, 2, 0.25f, 0.4f, 2.0f, 0.5f);
	mesh->Build();
	EXPECT_TRUE(mesh->IntersectsPoint(Vec3(-10, 0, -10)));
	EXPECT_NE(mesh->tiles[0][0]->tileref, 0u);
	EXPECT_EQ(mesh->tiles[1][1]->tileref, 0u);
	EXPECT_EQ(mesh->tiles[0][1]->tileref, 0u);

	// Rebuilt with the floor gone from the world's navigation: the tile leaves the mesh.
	floor->SetNavigationMode(false);
	mesh->Build();
	EXPECT_FALSE(mesh->IntersectsPoint(Vec3(-10, 0, -10)));
	EXPECT_EQ(mesh->tiles[0][0]->tileref, 0u);
	EXPECT_EQ(mesh->RandomPoint(), Vec3());
}

TEST_F(NavMeshTest, AMovedObstacleRebuildsOnlyTheTilesItLeftAndEntered)
{
	floor = Box(Vec3(40.0f, 1.0f, 40.0f), Vec3(0.0f, -0.5f, 0.0f));
	obstacle = Box(Vec3(4.0f, 2.0f, 4.0f), Vec3(-10.0f, 1.0f, -10.0f));
	const auto mesh = CreateNavMesh(world, 40, 20, 40, 2, 2, 0.25f, 0.4f, 2.0f, 0.5f);
	for (auto& column : mesh->tiles)
	{
		for (auto& tile : column) tile = std::make_shared<NavMeshTestGatedTile>(*tile);
	}
	mesh->Build();
	Settle(mesh);
	EXPECT_FALSE(mesh->IntersectsPoint(Vec3(-10, 0, -10)));
	EXPECT_TRUE(mesh->IntersectsPoint(Vec3(10, 0, 10)));
	const auto before = mesh->tiles[0][1]->tileref;

	// From here on the builds wait for the gate. Declared after the mesh, so it lets them go
	// before the mesh's tiles wait for them.
	NavMeshTestGate gate;
	for (auto& column : mesh->tiles)
	{
		for (auto& tile : column) static_cast<NavMeshTestGatedTile&>(*tile).gate = gate.passed;
	}
	obstacle->SetPosition(10.0f, 1.0f, 10.0f);
	world->Update(60, 1, 1, 1);
	// Both builds run on their threads; the other tiles stay as they are.
	EXPECT_TRUE(mesh->dirty.empty());
	ASSERT_EQ(mesh->building.size(), 2u);
	EXPECT_EQ(mesh->building.count(mesh->tiles[0][0]), 1u);
	EXPECT_EQ(mesh->building.count(mesh->tiles[1][1]), 1u);
	EXPECT_NE(mesh->tiles[0][0]->buildthread, nullptr);

	// Invalidated while building: kept waiting until that build is committed, then rebuilt.
	mesh->tiles[1][1]->Invalidate();
	world->Update(60, 1, 1, 1);
	EXPECT_EQ(mesh->dirty.count(mesh->tiles[1][1]), 1u);
	EXPECT_EQ(mesh->building.size(), 2u);
	gate.Open();
	Settle(mesh);
	EXPECT_TRUE(mesh->building.empty());

	EXPECT_TRUE(mesh->IntersectsPoint(Vec3(-10, 0, -10)));
	EXPECT_FALSE(mesh->IntersectsPoint(Vec3(10, 0, 10)));
	EXPECT_EQ(mesh->tiles[0][1]->tileref, before);
	const auto path = mesh->PlotPath(Vec3(-15, 0, -10), Vec3(-5, 0, -10));
	EXPECT_EQ(path.size(), 2u);
}

TEST_F(NavMeshTest, EveryColliderKindWithMeshesFeedsTheSurfaceWhereItStands)
{
	struct Case
	{
		const char* what;
		std::function<std::shared_ptr<Collider>()> make;
		Vec3 place;
	};
	const Case cases[] = {
		// The box's mesh is made about its centre; the offset places it.
		{"box with an offset", [] { return CreateBoxCollider(Vec3(20.0f, 1.0f, 20.0f), Vec3(5.0f, -0.5f, 5.0f)); }, Vec3()},
		{"compound of two boxes", [] {
			 return CreateCompoundCollider({CreateBoxCollider(Vec3(10.0f, 1.0f, 20.0f), Vec3(-5.0f, -0.5f, 0.0f)),
				 CreateBoxCollider(Vec3(10.0f, 1.0f, 20.0f), Vec3(5.0f, -0.5f, 0.0f))});
		 }, Vec3(5.0f, 0.0f, 5.0f)},
		{"triangle mesh of a built box", [] { return CreateMeshCollider(CreateBox(nullptr, 20.0f, 1.0f, 20.0f)); }, Vec3(5.0f, -0.5f, 5.0f)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		world = CreateWorld();
		auto ground = CreateModel(world);
		ground->SetCollider(c.make());
		// Each placed so that the surface's top stands at y 0 over x and z from -5 to 15. The
		// entity has no mesh: its bounds are its place, which every tile's gathering reaches.
		ground->SetPosition(c.place);
		const auto mesh = CreateNavMesh(world, 40, 20, 40, 2, 2, 0.25f, 0.4f, 2.0f, 0.5f);
		mesh->Build();
		EXPECT_TRUE(mesh->IntersectsPoint(Vec3(12.0f, 0.0f, -2.0f)));
		EXPECT_TRUE(mesh->IntersectsPoint(Vec3(-2.0f, 0.0f, 12.0f)));
		EXPECT_FALSE(mesh->IntersectsPoint(Vec3(-7.0f, 0.0f, 5.0f)));
		EXPECT_FALSE(mesh->IntersectsPoint(Vec3(5.0f, 0.0f, 17.0f)));
	}
}

TEST_F(NavMeshTest, AMovedMeshRebuildsFromTheWorldWhereTheGeometryIs)
{
	const auto mesh = Level();
	mesh->SetPosition(5.0f, 0.0f, 0.0f);
	mesh->Build();
	// The box still stands at the world's origin, the floor still ends at x 20.
	EXPECT_FALSE(mesh->IntersectsPoint(Vec3(0.0f, 0.0f, 0.0f)));
	EXPECT_TRUE(mesh->IntersectsPoint(Vec3(-5.0f, 0.0f, 0.0f)));
	EXPECT_TRUE(mesh->IntersectsPoint(Vec3(18.0f, 0.0f, 0.0f)));
	EXPECT_FALSE(mesh->IntersectsPoint(Vec3(22.0f, 0.0f, 0.0f)));
}

TEST_F(NavMeshTest, ATerrainGivesItsSurfaceUnderEachTile)
{
	// A gentle ramp rising along x, moved and without any other geometry in the world.
	const auto terrain = CreateTerrain(world, 64, 64);
	ASSERT_NE(terrain, nullptr);
	for (int32_t y = 0; y < 64; ++y)
		for (int32_t x = 0; x < 64; ++x) terrain->SetElevation(x, y, 0.1f * float(x));
	terrain->SetPosition(Vec3(0.0f, 1.0f, 0.0f));
	const auto mesh = CreateNavMesh(world, 40.0f, 20.0f, 40.0f, 2, 2, 0.25f, 0.4f, 2.0f, 0.5f);
	ASSERT_NE(mesh, nullptr);
	mesh->Build();
	Seed(3);
	for (int i = 0; i < 200; ++i)
	{
		const Vec3 p = mesh->RandomPoint();
		ASSERT_NE(p, Vec3());
		ASSERT_LT(std::abs(p.y - (1.0f + terrain->GetElevation(p))), 0.3f) << NavMeshTestText(p);
	}
	const auto path = mesh->PlotPath(Vec3(-15, 0, -15), Vec3(15, 0, 15));
	ASSERT_FALSE(path.empty());
	EXPECT_NEAR(path.back().x, 15.0f, 0.5f);
	EXPECT_NEAR(path.back().z, 15.0f, 0.5f);
}
