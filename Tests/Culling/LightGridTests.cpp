/*
 * Checks how lights are sorted into a camera's grid of 16 by 8 by 24 view cells and how the result
 * is packed into one flat table. AddToClusters tests a light against the hull of each candidate
 * cell and puts its id into a cluster map, while FinishVisibilityList writes the offsets and id
 * lists of cellTable. Cell hulls sit in a cache whose freshness hangs on a stamp shared by all
 * CameraVisibilityList objects, so a test that adds lights by hand calls Reset first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "Classes/Math/ConvexHull.h"
#include "Classes/Rendering/Culling/CullingLight.h"
#include "Classes/Rendering/Culling/LightDescriptor.h"
#include "Classes/Rendering/Render/RenderLight.h"
#include "CullingTestSupport.h"

using namespace Orvex;
using Core::LightDescriptor;
using Culling::CullingCamera;

namespace
{
	// A camera at the origin looking down +z, range 1 to 20, 160 by 80 pixels, with its render twin.
	struct GridScene : Testing::CullingScene
	{
		// Declared ahead of camera because members are initialised in this order and camera is
		// read out of the twin.
		std::shared_ptr<Render::RenderCamera> twin = MakeCamera();
		std::shared_ptr<CullingCamera> camera = twin->cullingcamera;

		GridScene()
		{
			// With 16 by 8 cells across the view, each cell covers 10 by 10 pixels.
			buffer->SetSize(160, 80);
			camera->renderCamera = twin;
			camera->SetRange(1.0f, 20.0f);
		}

		std::shared_ptr<Culling::CameraVisibilityList> Cull()
		{
			return camera->Cull(world->cullingworld, buffer, visibility);
		}
	};

	// The sphere is described three times and the three must agree: range.y is its radius, the box
	// encloses it and the matrix places its centre. Centre (2, 1, 8) with radius 2.5 gives a box
	// from (-0.5, -1.5, 5.5) to (4.5, 3.5, 10.5).
	LightDescriptor PointLight(const Vec3& center, float radius, int32_t id)
	{
		LightDescriptor light;
		light.kind = LightDescriptor::LIGHT_POINT;
		light.id = id;
		light.range = Vec2(0.1f, radius);
		light.bounds = Aabb(center - Vec3(radius), center + Vec3(radius));
		light.matrix.t = Vec4(center, 1);
		return light;
	}

	std::set<iVec3> Cells(const LightDescriptor::Clusters& clusters, int32_t kind)
	{
		std::set<iVec3> cells;
		for (const auto& [key, kinds] : clusters)
		{
			// Cluster keys hold the depth cell in x and the column in z, so they are turned round
			// here: key (7, 3, 9) becomes cell (9, 3, 7). A key can be present with an empty list
			// for this kind, and such cells must not count.
			if (!kinds[size_t(kind)].empty()) cells.insert(iVec3(key.z, key.y, key.x));
		}
		return cells;
	}

	TEST(LightGridTest, ACameraWithoutLightsHasAnEmptyTable)
	{
		GridScene scene;
		auto list = scene.Cull();
		ASSERT_NE(list, nullptr);
		// Slot 0 tells where the directional list starts, slots 1 to 3072 stand for the 16 * 8 *
		// 24 cells, and slot 3073 is that list's count of zero. These 3074 entries are filled up
		// with zeros to 3076, a multiple of four.
		ASSERT_EQ(list->cellTable.size(), 3076u);
		EXPECT_EQ(list->cellTable[0], 3073u);
		// This value marks a cell without lights, so a reader has to test for it before using the
		// slot as an offset.
		for (size_t n = 1; n <= 3072; ++n) ASSERT_EQ(list->cellTable[n], 0xFFFFFFFFu) << n;
		EXPECT_EQ(list->cellTable[3073], 0u);
		EXPECT_EQ(list->cellTable[3074], 0u);
		EXPECT_EQ(list->cellTable[3075], 0u);
	}

	TEST(LightGridTest, PointLightFillsTheCellsItsSphereMeets)
	{
		GridScene scene;
		// The cell hulls follow viewMatrix, and no Cull runs in this test, so the camera's pose is
		// copied over by hand.
		scene.camera->viewMatrix = scene.camera->matrix;
		LightDescriptor light = PointLight(Vec3(2, 1, 8), 2.5f, 42);
		LightDescriptor::Clusters clusters;
		LightDescriptor::CellHullCache cache;
		const iVec3 grid(16, 8, 24);
		Culling::CameraVisibilityList().Reset(); // a new build: every cell hull is made afresh
		light.AddToClusters(scene.camera, scene.buffer, clusters, cache, grid);
		const std::set<iVec3> found = Cells(clusters, LightDescriptor::LIGHT_POINT);

		// Brute force over the whole grid with the same cell volumes.
		std::set<iVec3> expected;
		for (int z = 0; z < grid.z; ++z)
			for (int y = 0; y < grid.y; ++y)
				for (int x = 0; x < grid.x; ++x)
				{
					const float x0 = float(x) / 16, x1 = float(x + 1) / 16, y0 = float(y) / 8, y1 = float(y + 1) / 8;
					// Depth slices are not evenly spaced: the power makes the near ones thin.
					// Slice 0 ends at about 0.003 of the depth range, while slice 23 begins at
					// about 0.926.
					const float z0 = std::pow(float(z) / 24, 1.8181819f), z1 = std::pow(float(z + 1) / 24, 1.8181819f);
					auto hull = CreateBoxHull(1, 1, 1);
					// Only the vertices of the unit box are moved and its faces are kept, so the
					// corners must be listed in the box hull's own vertex order.
					const Vec3 corners[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}};
					for (int i = 0; i < 8; ++i) hull->SetVertex(i, scene.camera->UnProject(corners[i], scene.buffer), false);
					hull->Update();
					// The radius serves as the tolerance of the point test, so a cell counts when
					// the sphere around the light's centre reaches it.
					if (hull->ContainsPoint(light.bounds.center, 2.5f)) expected.insert(iVec3(x, y, z));
				}
		// Two empty sets would compare equal too, so the comparison below means nothing unless
		// some cell was expected.
		EXPECT_FALSE(expected.empty());
		EXPECT_EQ(found, expected);
		for (const auto& [key, kinds] : clusters)
		{
			if (!kinds[size_t(LightDescriptor::LIGHT_POINT)].empty()) EXPECT_EQ(kinds[size_t(LightDescriptor::LIGHT_POINT)][0], 42);
		}
	}

	TEST(LightGridTest, KindsAndReach)
	{
		GridScene scene;
		const iVec3 grid(16, 8, 24);
		LightDescriptor::CellHullCache cache;
		Culling::CameraVisibilityList().Reset();

		// A directional light, or a grid with a zero side, adds nothing.
		LightDescriptor directional = PointLight(Vec3(0, 0, 8), 3, 1);
		directional.kind = LightDescriptor::LIGHT_DIRECTIONAL;
		LightDescriptor::Clusters clusters;
		directional.AddToClusters(scene.camera, scene.buffer, clusters, cache, grid);
		PointLight(Vec3(0, 0, 8), 3, 1).AddToClusters(scene.camera, scene.buffer, clusters, cache, iVec3(16, 0, 24));
		EXPECT_TRUE(clusters.empty());

		// A light around the camera covers every x and y cell of its depth range.
		PointLight(Vec3(0, 0, 0), 3, 2).AddToClusters(scene.camera, scene.buffer, clusters, cache, grid);
		const std::set<iVec3> around = Cells(clusters, LightDescriptor::LIGHT_POINT);
		// The camera's range begins at 1 and the sphere reaches 3, so the nearest slice is the one
		// that has to be full.
		for (int x = 0; x < 16; ++x)
			for (int y = 0; y < 8; ++y) EXPECT_TRUE(around.count(iVec3(x, y, 0))) << x << "," << y;

		// A spot light must also meet its box: the same sphere with a box off to one side reaches fewer cells.
		LightDescriptor spot = PointLight(Vec3(0, 0, 8), 3, 3);
		spot.kind = LightDescriptor::LIGHT_SPOT;
		LightDescriptor::Clusters spotclusters, narrowclusters;
		spot.AddToClusters(scene.camera, scene.buffer, spotclusters, cache, grid);
		// Range and matrix stay as they were, so the sphere is unchanged. Only the box shrinks in
		// x, from -3 to 3 down to 1 to 3.
		LightDescriptor narrow = spot;
		narrow.bounds = Aabb(Vec3(1, -3, 5), Vec3(3, 3, 11));
		narrow.AddToClusters(scene.camera, scene.buffer, narrowclusters, cache, grid);
		const auto all = Cells(spotclusters, LightDescriptor::LIGHT_SPOT), part = Cells(narrowclusters, LightDescriptor::LIGHT_SPOT);
		EXPECT_FALSE(part.empty());
		// Fewer cells here and no new ones below make a true subset: the box can only take cells
		// away.
		EXPECT_LT(part.size(), all.size());
		for (const iVec3& cell : part) EXPECT_TRUE(all.count(cell));
		// And its volume hull: a small one far to the side leaves nothing.
		LightDescriptor hulled = spot;
		hulled.volume = CreateBoxHull(0.1f, 0.1f, 0.1f);
		// The hull lies at x = 100 while the sphere ends at x = 3, so no cell meets both.
		hulled.volume->Translate(100, 0, 8);
		hulled.volume->Update();
		LightDescriptor::Clusters hulledclusters;
		hulled.AddToClusters(scene.camera, scene.buffer, hulledclusters, cache, grid);
		EXPECT_TRUE(Cells(hulledclusters, LightDescriptor::LIGHT_SPOT).empty());
	}

	TEST(LightGridTest, CellHullsAreRebuiltOncePerBuild)
	{
		GridScene scene;
		LightDescriptor::CellHullCache cache;
		const iVec3 grid(16, 8, 24);
		Culling::CameraVisibilityList list;
		list.Reset();
		LightDescriptor::Clusters clusters;
		PointLight(Vec3(0, 0, 8), 1, 1).AddToClusters(scene.camera, scene.buffer, clusters, cache, grid);
		ASSERT_FALSE(cache.empty());
		// The key and the corner are copied out rather than referenced, so they keep the old
		// values after the hull has been rebuilt.
		const iVec3 cell = cache.begin()->first;
		const Vec3 before = cache.at(cell)->vertices[0];
		// The camera moves; within the same build the cached hull is reused as it was.
		scene.camera->viewMatrix.t = Vec4(0, 0, -100, 1);
		PointLight(Vec3(0, 0, 8), 1, 2).AddToClusters(scene.camera, scene.buffer, clusters, cache, grid);
		EXPECT_EQ(cache.at(cell)->vertices[0], before);
		// The next build makes it again.
		list.Reset();
		// The light moves along with the camera: 8 ahead of z = -100 is z = -92. It therefore
		// falls on the same cells and the remembered one is visited again.
		PointLight(Vec3(0, 0, -92), 1, 3).AddToClusters(scene.camera, scene.buffer, clusters, cache, grid);
		EXPECT_NE(cache.at(cell)->vertices[0], before);
	}

	TEST(LightGridTest, ClusterStampWrapsWithoutZero)
	{
		Culling::CameraVisibilityList list;
		// Counting on from -1 would give 0, which Reset steps over to reach 1.
		Culling::CameraVisibilityList::SetClusterStamp(-1);
		list.Reset();
		EXPECT_EQ(Culling::CameraVisibilityList::GetClusterStamp(), 1);
		// After INT_MAX the stamp goes on at INT_MIN, so stamps can be negative and a larger one
		// is not always newer.
		Culling::CameraVisibilityList::SetClusterStamp(INT_MAX);
		list.Reset();
		EXPECT_EQ(Culling::CameraVisibilityList::GetClusterStamp(), INT_MIN);
		// The stamp is static and outlives this test, so it is put back to a plain value for those
		// that run later.
		Culling::CameraVisibilityList::SetClusterStamp(1);
	}

	TEST(LightGridTest, TableListsCellLightsAndDirectionalLights)
	{
		GridScene scene;
		scene.camera->SetWorld(scene.world->cullingworld);
		auto point = std::make_shared<Culling::CullingLight>();
		LightDescriptor d = PointLight(Vec3(0, 0, 8), 1, 0);
		point->SetDescriptor(d);
		point->renderId = 9;
		point->descriptor.id = 9; // as the walk sets it when the camera sees the light
		Mat4 at;
		at.t = Vec4(0, 0, 8, 1);
		point->SetMatrix(at, false);
		point->SetBounds(d.bounds, 1);
		point->shadowRequested = false;

		// Directional lights: one owned by this camera, one by another.
		auto mine = std::make_shared<Culling::CullingLight>();
		auto theirs = std::make_shared<Culling::CullingLight>();
		auto minetwin = std::make_shared<Render::RenderLight>();
		auto theirtwin = std::make_shared<Render::RenderLight>();
		mine->renderNode = minetwin;
		theirs->renderNode = theirtwin;
		mine->renderId = 21;
		theirs->renderId = 22;
		// The owner decides whose table a directional light enters: 21 belongs to this camera, and
		// 22 must stay out.
		mine->ownerCamera = scene.camera;
		auto other = std::make_shared<CullingCamera>();
		theirs->ownerCamera = other;
		for (const auto& light : {mine, theirs})
		{
			light->SetWorld(scene.world->cullingworld);
			LightDescriptor directional;
			directional.kind = LightDescriptor::LIGHT_DIRECTIONAL;
			light->SetDescriptor(directional);
		}
		// Both lights are registered with the world, so if one is absent from the list later, the
		// camera left it out.
		ASSERT_EQ(scene.world->cullingworld->directionalLights.size(), 2u);

		auto list = std::make_shared<Culling::CameraVisibilityList>();
		list->Reset();
		list->gridSize = scene.camera->gridSize;
		// One slot for the directional start and 3072 for the cells; the lists come behind them.
		list->cellTable.assign(3073, 0);
		list->lightLists[LightDescriptor::LIGHT_POINT].push_back(point);
		scene.camera->FinishVisibilityList(scene.visibility, list, scene.buffer);

		EXPECT_EQ(list->directionalLights, (std::vector<uint32_t>{21}));
		const auto& table = list->cellTable;
		ASSERT_EQ(table.size() % 4, 0u);
		// An offset leads to a count followed by that many ids: here 1 and then 21, and in a lit
		// cell 1 and then 9.
		const uint32_t directionalstart = table[0];
		EXPECT_EQ(table[directionalstart], 1u);
		EXPECT_EQ(table[directionalstart + 1], 21u);
		size_t lit = 0;
		for (int32_t z = 0; z < 24; ++z)
			for (int32_t y = 0; y < 8; ++y)
				for (int32_t x = 0; x < 16; ++x)
				{
					const uint32_t start = table[size_t(CullingCamera::GetCellSlot(list->gridSize, x, y, z))];
					if (start == 0xFFFFFFFFu) continue;
					++lit;
					EXPECT_EQ(table[start], 1u);
					EXPECT_EQ(table[start + 1], 9u);
				}
		// Without a lit cell the checks inside the loop would never have run.
		EXPECT_GT(lit, 0u);
		// The slot is 1 + x + 16 * y + 16 * 8 * z, which gives 164 for cell (3, 2, 1).
		EXPECT_EQ(CullingCamera::GetCellSlot(iVec3(16, 8, 24), 3, 2, 1), 1 + 3 + 32 + 128);
	}
}
