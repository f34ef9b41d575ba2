#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <recastnavigation/DebugDraw.h>

#include "Classes/Assets/Material.h"
#include "Classes/Models/Lod.h"
#include "Classes/Physics/NavMeshDebugger.h"
#include "NavigationTestSupport.h"

using namespace Orvex;

namespace
{
	using NavDebugTest = Testing::NavigationWorldTest;

	// The vertex counts of a debug model's line and surface meshes; (-1, -1) without a model,
	// (0, 0) for one emptied to its bare level.
	std::pair<int, int> NavDebugCounts(const std::shared_ptr<Navigation::NavTile>& tile)
	{
		if (!tile->debugmodel) return {-1, -1};
		const auto& meshes = tile->debugmodel->lods.at(0)->meshes;
		if (meshes.empty()) return {0, 0};
		EXPECT_EQ(meshes.size(), 2u);
		EXPECT_EQ(meshes[0]->polygonvertices, 2);
		EXPECT_EQ(meshes[1]->polygonvertices, 3);
		return {int(meshes[0]->vertices.size()), int(meshes[1]->vertices.size())};
	}

	std::vector<std::pair<int, int>> NavDebugAllCounts(const std::shared_ptr<NavMesh>& mesh)
	{
		std::vector<std::pair<int, int>> counts;
		for (const auto& column : mesh->tiles)
			for (const auto& tile : column) counts.push_back(NavDebugCounts(tile));
		return counts;
	}
}

TEST(NavMeshDebuggerTest, EachRunOfLinesTrianglesOrQuadsBecomesOneBatch)
{
	struct Case
	{
		const char* name;
		duDebugDrawPrimitives primitive;
		// 0 (x, y, z, colour, u, v), 1 (array, colour, uv array), 2 (x, y, z, colour), 3 (array, colour).
		int form;
		int vertices;
		// 0: no batch.
		int corners;
		int polygons;
		float lift;
	};
	const Case cases[] = {
		{"points", DU_DRAW_POINTS, 2, 3, 0, 0, 0.0f},
		{"empty lines", DU_DRAW_LINES, 3, 0, 0, 0, 0.0f},
		{"lines with a vertex short of a pair", DU_DRAW_LINES, 3, 5, 2, 2, 0.5f},
		{"triangles", DU_DRAW_TRIS, 2, 6, 3, 2, 0.25f},
		{"triangles with texture coordinates", DU_DRAW_TRIS, 1, 3, 3, 1, 0.0f},
		{"quads", DU_DRAW_QUADS, 0, 8, 4, 2, 0.0f},
	};
	for (const Case& c : cases)
	{
		Navigation::NavMeshDebugger debugger;
		// A vertex outside a run goes nowhere.
		debugger.vertex(1.0f, 2.0f, 3.0f, 0u);
		debugger.begin(c.primitive, 5.0f);
		const float uv[2] = {0.5f, 0.5f};
		for (int i = 0; i < c.vertices; ++i)
		{
			const float p[3] = {float(i), 1.0f, float(-i)};
			switch (c.form)
			{
			case 0: debugger.vertex(p[0], p[1], p[2], 0xFFFFFFFFu, uv[0], uv[1]); break;
			case 1: debugger.vertex(p, 0xFFFFFFFFu, uv); break;
			case 2: debugger.vertex(p[0], p[1], p[2], 0xFFFFFFFFu); break;
			default: debugger.vertex(p, 0xFFFFFFFFu); break;
			}
		}
		debugger.end();
		EXPECT_EQ(debugger.current, nullptr) << c.name;
		if (c.corners == 0)
		{
			EXPECT_TRUE(debugger.batches.empty()) << c.name;
			continue;
		}
		ASSERT_EQ(debugger.batches.size(), 1u) << c.name;
		const auto& batch = debugger.batches[0];
		EXPECT_EQ(batch->polygonvertices, c.corners) << c.name;
		EXPECT_EQ(int(batch->CountPrimitives()), c.polygons) << c.name;
		ASSERT_EQ(int(batch->vertices.size()), c.vertices) << c.name;
		for (int i = 0; i < c.vertices; ++i)
		{
			EXPECT_EQ(batch->vertices[std::size_t(i)].position, Vec3(float(i), 1.0f + c.lift, float(-i))) << c.name;
			EXPECT_EQ(batch->vertices[std::size_t(i)].normal, Vec3()) << c.name;
		}
		// Consecutive vertices make the polygons, in order.
		EXPECT_EQ(batch->GetPrimitiveVertex(uint32_t(c.polygons - 1), c.corners - 1), uint32_t(c.polygons * c.corners - 1)) << c.name;
		EXPECT_FLOAT_EQ(batch->bounds.max.x, float(c.vertices - 1)) << c.name;
		ASSERT_EQ(batch->GetMaterial(), debugger.material) << c.name;
		EXPECT_EQ(debugger.material->GetColor(), Vec4(0.0f, 1.0f, 1.0f, 0.5f));
		EXPECT_FLOAT_EQ(debugger.material->GetMetalness(), 0.0f);
		EXPECT_FLOAT_EQ(debugger.material->GetRoughness(), 1.0f);
		debugger.Clear();
		EXPECT_TRUE(debugger.batches.empty());
	}
}

// The display on: each commit of new data replaces the tile model's geometry. Off: the models
// hide, and the next commit empties them; on again: rebuilt from that commit's drawing.
TEST_F(NavDebugTest, TheDisplayShowsEachCommitAndRebuildsFromTheLastOneWhenSwitchedOn)
{
	const auto mesh = Level();
	mesh->Build();
	for (const auto& column : mesh->tiles)
	{
		for (const auto& tile : column)
		{
			EXPECT_EQ(tile->debugmodel, nullptr) << "nothing is shown before the display is on";
			EXPECT_FALSE(tile->debugger->batches.empty());
		}
	}

	mesh->SetDebugDisplay(true);
	const auto shown = NavDebugAllCounts(mesh);
	for (const auto& column : mesh->tiles)
	{
		for (const auto& tile : column)
		{
			const auto& model = tile->debugmodel;
			ASSERT_NE(model, nullptr);
			EXPECT_FALSE(model->GetHidden());
			EXPECT_FALSE(model->GetNavigationMode());
			EXPECT_TRUE(model->syncRequested) << "a new model starts fresh on the render side";
			EXPECT_EQ(model->GetMatrix(true), mesh->matrix);
			const auto& meshes = model->lods.at(0)->meshes;
			ASSERT_EQ(meshes.size(), 2u);
			EXPECT_EQ(meshes[0]->GetMaterial(), mesh->materials[1]);
			EXPECT_EQ(meshes[1]->GetMaterial(), mesh->materials[0]);
			EXPECT_GT(meshes[0]->vertices.size(), 0u);
			EXPECT_GT(meshes[1]->vertices.size(), 0u);
			// The drawing floats above the floor's top at 0.
			EXPECT_GT(meshes[1]->bounds.min.y, 0.0f);
			EXPECT_TRUE(tile->debugger->batches.empty()) << "the model took the drawing";
			EXPECT_TRUE(model->GetBounds(BOUNDS_GLOBAL).IntersectsAabb(tile->bounds));
		}
	}

	// The same scene again replaces the geometry with the same, not twice as much.
	mesh->Build();
	EXPECT_EQ(NavDebugAllCounts(mesh), shown);
	// Without the obstacle the tiles' polygons change, and so do the models.
	obstacle->SetNavigationMode(false);
	mesh->Build();
	const auto open = NavDebugAllCounts(mesh);
	EXPECT_NE(open, shown);

	mesh->SetDebugDisplay(false);
	for (const auto& column : mesh->tiles)
		for (const auto& tile : column) EXPECT_TRUE(tile->debugmodel->GetHidden());
	EXPECT_EQ(NavDebugAllCounts(mesh), open) << "hiding keeps what is shown";
	obstacle->SetNavigationMode(true);
	mesh->Build();
	for (const auto& column : mesh->tiles)
	{
		for (const auto& tile : column)
		{
			EXPECT_EQ(NavDebugCounts(tile), std::make_pair(0, 0)) << "emptied while off";
			EXPECT_FALSE(tile->debugger->batches.empty()) << "the drawing waits for the display";
		}
	}

	mesh->SetDebugDisplay(true);
	EXPECT_EQ(NavDebugAllCounts(mesh), shown) << "rebuilt from the commit made while off";
	for (const auto& column : mesh->tiles)
		for (const auto& tile : column) EXPECT_FALSE(tile->debugmodel->GetHidden());

	// The models follow the mesh when it is placed.
	mesh->SetPosition(3.0f, 1.0f, -2.0f);
	mesh->SetRotation(0.0f, 90.0f, 0.0f);
	for (const auto& column : mesh->tiles)
		for (const auto& tile : column) EXPECT_EQ(tile->debugmodel->GetMatrix(true), mesh->matrix);
}

TEST_F(NavDebugTest, OnlyLineAndTriangleBatchesReachTheModel)
{
	const auto mesh = CreateNavMesh(world, 40, 20, 40, 2, 2, 0.25f, 0.4f, 2.0f, 0.5f);
	const auto tile = mesh->tiles[0][0];
	auto& debugger = *tile->debugger;
	const auto run = [&](duDebugDrawPrimitives primitive, int count)
	{
		debugger.begin(primitive);
		for (int i = 0; i < count; ++i) debugger.vertex(float(i), 0.0f, float(i % 2), 0u);
		debugger.end();
	};
	run(DU_DRAW_QUADS, 4);
	run(DU_DRAW_LINES, 2);
	run(DU_DRAW_TRIS, 3);
	run(DU_DRAW_LINES, 4);
	ASSERT_EQ(debugger.batches.size(), 4u);
	ASSERT_TRUE(tile->BuildDebugModel());
	EXPECT_EQ(NavDebugCounts(tile), std::make_pair(6, 3));
	EXPECT_EQ(tile->debugmodel->lods.at(0)->meshes[0]->indices.size(), 6u);
	EXPECT_TRUE(debugger.batches.empty());

	// Nothing left to show: the model is emptied and kept.
	const auto model = tile->debugmodel;
	ASSERT_TRUE(tile->BuildDebugModel());
	EXPECT_EQ(tile->debugmodel, model);
	EXPECT_EQ(NavDebugCounts(tile), std::make_pair(0, 0));

	// Without its navigation mesh a tile builds nothing.
	auto orphan = std::make_shared<Navigation::NavTile>(nullptr, 0, 0, Aabb());
	run(DU_DRAW_LINES, 2);
	orphan->debugger->batches = debugger.batches;
	EXPECT_FALSE(orphan->BuildDebugModel());
	EXPECT_EQ(orphan->debugmodel, nullptr);
}

TEST_F(NavDebugTest, ATileThatLeavesTheMeshShowsNothing)
{
	// A floor under the first tile only.
	floor = Box(Vec3(16.0f, 1.0f, 16.0f), Vec3(-10.0f, -0.5f, -10.0f));
	const auto mesh = CreateNavMesh(world, 40, 20, 40, 2, 2, 0.25f, 0.4f, 2.0f, 0.5f);
	mesh->SetDebugDisplay(true);
	mesh->Build();
	const auto tile = mesh->tiles[0][0];
	ASSERT_GT(NavDebugCounts(tile).second, 0);
	EXPECT_EQ(NavDebugCounts(mesh->tiles[1][1]), std::make_pair(-1, -1)) << "a tile that never held data has no model";

	floor->SetNavigationMode(false);
	mesh->Build();
	ASSERT_EQ(tile->tileref, 0u);
	EXPECT_EQ(NavDebugCounts(tile), std::make_pair(0, 0));
	// Nor does switching the display off and on bring the old drawing back.
	mesh->SetDebugDisplay(false);
	mesh->SetDebugDisplay(true);
	EXPECT_EQ(NavDebugCounts(tile), std::make_pair(0, 0));
}
