/*
 * Checks the heightfield terrain from sample edits to what renderer, culler, physics and picks see
 * of it. An edit changes the stored samples at once and widens a dirty rectangle. UpdateRenderData
 * then turns that rectangle into normals, texture uploads and patch bounds, RunRender carries out
 * the commands queued for the render twins, and the world's update passes heights and holes to the
 * physics shape. The order edit, pass, check therefore matters, and some tests read the state
 * between two steps. The grid is centred: with n samples on an axis, sample i lies at local i - n
 * / 2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Classes/Assets/Material.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Core/Clock.h"
#include "Classes/Core/PickInfo.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Loaders/Plugin.h"
#include "Classes/Models/Lod.h"
#include "Classes/Physics/Collider.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBuilders.h"
#include "Classes/Math/ConvexHull.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Rendering/Culling/CameraVisibilityList.h"
#include "Classes/Rendering/Culling/CullingCamera.h"
#include "Classes/Rendering/Culling/CullingTerrain.h"
#include "Classes/Rendering/Culling/CullingModel.h"
#include "Classes/Rendering/Render/RenderMaterial.h"
#include "Classes/Rendering/Render/RenderModel.h"
#include "Classes/Rendering/Render/RenderWorld.h"
#include "Classes/Rendering/Render/RenderTerrain.h"
#include "Classes/SceneObjects/Terrain.h"
#include "Classes/SceneObjects/TerrainCollider.h"
#include "EntitiesTestSupport.h"
#include "TestPaths.h"

using namespace Orvex;

namespace
{
	// The base fixture supplies the world, the engine and RunRender; each test makes its own
	// terrains, so no edits carry over between tests.
	class TerrainTest : public Testing::RenderedWorldTest
	{
	protected:
		// A terrain whose render pass has run once, so later passes see only later edits.
		std::shared_ptr<Terrain> Make(int32_t x, int32_t y, bool inWorld = true)
		{
			// A refused size comes back null, which skips the pass and is handed on for the caller
			// to check.
			auto terrain = CreateTerrain(inWorld ? world : nullptr, x, y);
			if (terrain) terrain->UpdateRenderData();
			return terrain;
		}

		static std::string DataPath(const char* name)
		{
			return OrvexTest::SourceDir() + "/Tests/Data/Terrain/" + name;
		}
	};

	// Records where the terrain uploads into it.
	class TerrainTestTexture : public Texture
	{
	public:
		std::vector<iVec4> uploads;
		// Keeps only the destination rectangle, as x, y, width and height, and does not call the
		// base class, so a test can count and compare the uploads.
		void SetSubPixels(std::shared_ptr<Pixmap>, int32_t x, int32_t y, int32_t width, int32_t height, int32_t, int32_t, int32_t, int32_t) override
		{
			uploads.push_back(iVec4(x, y, width, height));
		}
	};

	bool TerrainTestNear(const Vec3& a, const Vec3& b, float tolerance = 1e-4f)
	{
		// Compared axis by axis, so the tolerance is a box around b and not a distance.
		return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
	}
}

TEST_F(TerrainTest, CreationAcceptsOnlyPowersOfTwoFrom64To4096)
{
	struct Case
	{
		int32_t x, y;
		bool made;
		iVec2 grid;
	};
	// 3072 lies in the range but is no power of two; 32 and 8192 are powers of two just outside
	// it. A patch covers 64 x 64 samples, so 4096 x 64 gives 64 x 1 patches and 256 x 128 gives 4
	// x 2.
	for (const Case& c : {Case{3072, 64, false, {}}, Case{100, 64, false, {}}, Case{64, 32, false, {}}, Case{8192, 64, false, {}},
			 Case{4096, 64, true, {64, 1}}, Case{256, 128, true, {4, 2}}})
	{
		SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
		auto terrain = CreateTerrain(world, c.x, c.y);
		// An assert, because a null terrain where one was expected would be skipped by the next
		// line without a failure.
		ASSERT_EQ(terrain != nullptr, c.made);
		if (!terrain) continue;
		EXPECT_EQ(terrain->patchGrid, c.grid);
		EXPECT_EQ(terrain->patches.size(), std::size_t(c.grid.x * c.grid.y));
		EXPECT_EQ(terrain->holeCounts.size(), std::size_t(c.grid.x * c.grid.y));
		EXPECT_EQ(terrain->pickMode, 2);
		EXPECT_TRUE(terrain->navigationMode);
		EXPECT_EQ(terrain->GetCollisionType(), 2);
		EXPECT_NE(terrain->collider, nullptr);
		EXPECT_NE(terrain->terrainCollider, nullptr);
		EXPECT_NE(terrain->GetRenderTerrain(), nullptr);
	}
}

TEST_F(TerrainTest, SamplesAndPatchesSitOnTheCentredGrid)
{
	auto terrain = Make(256, 128);
	ASSERT_TRUE(terrain);
	terrain->SetHeight(0, 0, 0.5f);
	terrain->SetHeight(255, 127, 0.25f);
	// On x, sample 0 lies at -256 / 2 = -128 and sample 255 at 127; on z the ends are -64 and 63.
	// The y argument differs between the two calls and has no part in the result.
	EXPECT_NEAR(terrain->GetElevation(-128.0f, 5.0f, -64.0f), 0.5f, 1e-4f);
	EXPECT_NEAR(terrain->GetElevation(127.0f, -5.0f, 63.0f), 0.25f, 1e-4f);
	// Patch (3, 1) is index 3 x 2 + 1, at its corner in the terrain.
	ASSERT_EQ(terrain->PatchIndex(3, 1), 7);
	// The factor 2 in the index is the number of patches along y, so patches are stored column by
	// column.
	const auto patch = terrain->patches[7];
	EXPECT_EQ(patch->GetParent(), terrain);
	// Relative to the parent: 3 x 64 - 128 = 64 on x and 1 x 64 - 64 = 0 on z.
	EXPECT_TRUE(TerrainTestNear(patch->GetPosition(false), Vec3(64.0f, 0.0f, 0.0f)));
	// The patch's grid coordinates travel in its first two override words, and its record owner is
	// the terrain's twin.
	EXPECT_EQ(patch->GetRenderModel()->overrideWords[0], 3);
	EXPECT_EQ(patch->GetRenderModel()->overrideWords[1], 1);
	EXPECT_EQ(patch->GetRenderModel()->recordOwner.lock(), terrain->GetRenderTerrain());
	// Each level holds the tessellated plane and the triangle patch; instances share them.
	ASSERT_EQ(patch->lods.size(), 5u);
	// Level 0 has 64 x 64 cells of two triangles, 8192. Each later count is 2 x (64 >> level)
	// squared plus 254: 2048 + 254 = 2302 at level 1, 32 + 254 = 286 at level 4.
	const std::size_t triangles[5] = {8192, 2302, 766, 382, 286};
	for (std::size_t level = 0; level < 5; ++level)
	{
		ASSERT_EQ(patch->lods[level]->meshes.size(), 2u);
		EXPECT_EQ(patch->lods[level]->meshes[0]->polygonvertices, 4);
		// The plane has one quad per cell and halves its side at each level: 64 x 64 at level 0,
		// down to 4 x 4 = 16 at level 4.
		EXPECT_EQ(patch->lods[level]->meshes[0]->CountPrimitives(), std::size_t(64 >> level) * std::size_t(64 >> level));
		EXPECT_EQ(patch->lods[level]->meshes[1]->CountPrimitives(), triangles[level]);
		// Pointer equality: patches 7 and 0 hold the same mesh object, so a change to it shows in
		// both.
		EXPECT_EQ(patch->lods[level]->meshes[1], terrain->patches[0]->lods[level]->meshes[1]);
	}
	EXPECT_EQ(patch->GetLodDistance(), 64.0f);

	auto small = Make(128, 64);
	ASSERT_EQ(small->patches.size(), 2u);
	EXPECT_TRUE(TerrainTestNear(small->patches[0]->GetPosition(false), Vec3(-64.0f, 0.0f, -32.0f)));
	EXPECT_TRUE(TerrainTestNear(small->patches[1]->GetPosition(false), Vec3(0.0f, 0.0f, -32.0f)));
}

TEST_F(TerrainTest, WithoutAWorldThereAreNoPatchesButPicksWork)
{
	auto terrain = Make(64, 64, false);
	ASSERT_TRUE(terrain);
	EXPECT_TRUE(terrain->patches.empty());
	// Sample 10 of 64 lies at 10 - 32 = -22, so the vertical segment below runs through the raised
	// sample itself and must stop at 0.5.
	terrain->SetHeight(10, 10, 0.5f);
	PickInfo info;
	ASSERT_TRUE(terrain->Pick(Vec3(-22.0f, 5.0f, -22.0f), Vec3(-22.0f, -5.0f, -22.0f), info, 0.0f, false, false, nullptr, nullptr));
	EXPECT_EQ(info.entity, terrain);
	EXPECT_NEAR(info.position.y, 0.5f, 1e-4f);
	PickInfo flat;
	ASSERT_TRUE(terrain->Pick(Vec3(5.0f, 5.0f, 5.0f), Vec3(5.0f, -5.0f, 5.0f), flat, 0.0f, false, false, nullptr, nullptr));
	EXPECT_TRUE(TerrainTestNear(flat.position, Vec3(5.0f, 0.0f, 5.0f)));
	EXPECT_TRUE(TerrainTestNear(flat.normal, Vec3(0.0f, 1.0f, 0.0f)));
}

TEST_F(TerrainTest, HeightWritesFollowTheGridAndTheStoredValue)
{
	auto terrain = Make(64, 64);
	terrain->SetHeight(3, 4, 0.0f);
	EXPECT_EQ(terrain->heightMap, nullptr) << "zero on a new terrain makes no map";
	EXPECT_FALSE(terrain->queued);

	// 64 is one past the last sample and -1 one before the first; such writes touch neither the
	// map nor the bounds.
	terrain->SetHeight(64, 0, 0.5f);
	terrain->SetHeight(-1, 0, 0.5f);
	EXPECT_EQ(terrain->heightMap, nullptr) << "outside the grid";
	EXPECT_EQ(terrain->localBounds.max.y, 0.0f);

	// The stored value is clamped to 16 bits, 65535, and reads back as 1.0, while the terrain's
	// bounds take the 1.5 as given.
	terrain->SetHeight(3, 4, 1.5f);
	ASSERT_NE(terrain->heightMap, nullptr);
	EXPECT_EQ(terrain->heightMap->format, 70);
	EXPECT_EQ(terrain->heightMap->ReadPixel(3, 4), 65535u);
	EXPECT_EQ(terrain->terrainCollider->GetElevation(3, 4), 65535u);
	EXPECT_EQ(terrain->localBounds.max.y, 1.5f);
	EXPECT_TRUE(terrain->queued);
	// Rectangles hold the first and last sample, both inclusive, so a single edit gives the same
	// pair twice. Render and physics keep separate ones because they are used up at different
	// times.
	EXPECT_EQ(terrain->heightsRect, iVec4(3, 4, 3, 4));
	EXPECT_EQ(terrain->physicsHeightsRect, iVec4(3, 4, 3, 4));
	EXPECT_NEAR(terrain->GetHeight(3, 4), 1.0f, 1e-6f);
	for (const iVec2& outside : {iVec2(-1, 0), iVec2(64, 0), iVec2(0, 64)}) EXPECT_EQ(terrain->GetHeight(outside), 0.0f);

	terrain->UpdateRenderData();
	// The render pass leaves the physics flag alone, as the world's update clears it; it is reset
	// by hand so that the next write can be seen not to set it.
	terrain->physicsHeightsDirty = false;
	ASSERT_FALSE(terrain->queued);
	// 1.0 converts to 65535, the same as the clamped 1.5, so the write ends before anything is
	// marked.
	terrain->SetHeight(3, 4, 1.0f);
	EXPECT_FALSE(terrain->queued) << "the value stored already";
	EXPECT_FALSE(terrain->physicsHeightsDirty);

	terrain->SetHeight(10, 12, 0.25f);
	terrain->SetHeight(7, 2, 0.125f);
	// Smallest x and y, then largest x and y: min(10, 7) = 7, min(12, 2) = 2, max(10, 7) = 10,
	// max(12, 2) = 12. The first edit at (3, 4) was used up by the pass and no longer counts.
	EXPECT_EQ(terrain->heightsRect, iVec4(7, 2, 10, 12)) << "the union of the edits since the pass";
}

TEST_F(TerrainTest, ElevationsFollowTheScaleAndReadTheEdgePastTheLastSample)
{
	auto terrain = Make(64, 64);
	for (int32_t y = 0; y < 64; ++y)
		for (int32_t x = 0; x < 64; ++x) terrain->SetHeight(x, y, float(x) / 128.0f);
	// Local -22 is sample -22 + 32 = 10, and -21.5 falls halfway between samples 10 and 11, giving
	// 10.5 / 128.
	EXPECT_NEAR(terrain->GetElevation(-22.0f, 0.0f, 0.0f), 10.0f / 128.0f, 1e-5f);
	EXPECT_NEAR(terrain->GetElevation(-21.5f, 0.0f, 3.25f), 10.5f / 128.0f, 1e-5f) << "between samples";
	// The strip beyond sample 63 stays at the edge's height.
	EXPECT_NEAR(terrain->GetElevation(31.5f, 0.0f, 0.0f), 63.0f / 128.0f, 1e-5f);
	// 32.0 is the far border itself and still counts as inside; half a unit further on the answer
	// drops to 0.
	EXPECT_NEAR(terrain->GetElevation(32.0f, 0.0f, 0.0f), 63.0f / 128.0f, 1e-5f);
	EXPECT_EQ(terrain->GetElevation(32.5f, 0.0f, 0.0f), 0.0f) << "outside the grid";
	terrain->UpdateRenderData();
	const float before = terrain->GetNormal(20, 20).y;
	EXPECT_GT(before, 0.999f);

	// With y scaled by 64 the ramp rises x / 128 x 64 = x / 2 units, so sample 10 stands at 5.
	terrain->SetScale(1.0f, 64.0f, 1.0f);
	EXPECT_TRUE(terrain->scaleChanged);
	EXPECT_NEAR(terrain->GetElevation(-22.0f, 0.0f, 0.0f), 5.0f, 1e-3f);
	// The integer overload takes sample indices, not a position, so 10 here is the sample that the
	// line above reaches through -22.
	EXPECT_NEAR(terrain->GetElevation(10, 0), 5.0f, 1e-3f);
	// World x 78 less the position's 100 is local -22, sample 10 again. The terrain's own y of 7
	// is not added, so the elevation stays 5 and does not become 12.
	terrain->SetPosition(100.0f, 7.0f, 0.0f);
	EXPECT_NEAR(terrain->GetElevation(78.0f, 0.0f, 0.0f), 5.0f, 1e-3f) << "measured in the terrain's own space";
	// The next pass recomputes every normal with the steeper heights (slope 1 in 2).
	terrain->SetHeight(0, 0, 0.5f);
	terrain->UpdateRenderData();
	EXPECT_FALSE(terrain->scaleChanged);
	// A slope of 1 in 2 has the normal (-1, 2, 0) / sqrt(5), so y is about 0.894; the tolerance
	// leaves room for the normal map's 8-bit steps.
	EXPECT_NEAR(terrain->GetNormal(20, 20).y, 2.0f / std::sqrt(5.0f), 0.01f);
	EXPECT_LT(terrain->GetNormal(20, 20).y, before - 0.05f);
}

TEST_F(TerrainTest, HeightmapsLoadOnlyAsSixteenBitImagesOfTheGridSize)
{
	// Loaded before the first image and held in a local, so the plugin object lasts through every
	// load below.
	const auto plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
	ASSERT_TRUE(plugin);
	auto terrain = Make(64, 64);
	// Three ways to fail, each of which must return false before anything is written: the terrain
	// still has no height map afterwards.
	EXPECT_FALSE(terrain->LoadHeightmap(WString(DataPath("heights8.png")), LOAD_QUIET));
	EXPECT_FALSE(terrain->LoadHeightmap(WString(DataPath("heights16-short.png")), LOAD_QUIET));
	EXPECT_FALSE(terrain->LoadHeightmap(WString(DataPath("missing.png")), LOAD_QUIET));
	EXPECT_EQ(terrain->heightMap, nullptr) << "left unchanged";

	ASSERT_TRUE(terrain->LoadHeightmap(WString(DataPath("heights16.png")), LOAD_QUIET));
	const auto image = LoadPixmap(WString(DataPath("heights16.png")), 0, 0, LOAD_QUIET | LOAD_NO_CACHE);
	ASSERT_TRUE(image);
	for (int32_t y = 0; y < 64; ++y)
	{
		for (int32_t x = 0; x < 64; ++x)
		{
			// Raw stored values are compared, not floats, so one lost bit fails. The collider
			// keeps samples of its own and must match the map as well.
			ASSERT_EQ(terrain->heightMap->ReadPixel(x, y), image->ReadPixel(x, y)) << x << ", " << y;
			ASSERT_EQ(terrain->terrainCollider->GetElevation(x, y), image->ReadPixel(x, y));
		}
	}
	// ImageMagick's gradient runs from black at the top row to white at the bottom one.
	EXPECT_EQ(terrain->GetHeight(5, 0), 0.0f);
	EXPECT_NEAR(terrain->GetHeight(5, 63), 1.0f, 1e-6f);
	EXPECT_NEAR(terrain->localBounds.max.y, 1.0f, 1e-6f);
	// A 64 x 64 terrain is a single patch, so a whole load marks just that one, together with the
	// full rectangle 0 to 63.
	EXPECT_EQ(terrain->dirtyPatches.size(), 1u);
	EXPECT_EQ(terrain->heightsRect, iVec4(0, 0, 63, 63));
}

TEST_F(TerrainTest, RaisingOneSampleMakesTheNormalMapAroundIt)
{
	auto terrain = Make(64, 64);
	// Writing the stored zero changes nothing, so the pass has no reason to make a normal map or
	// fill slot 1.
	terrain->SetHeight(20, 20, 0.0f);
	terrain->UpdateRenderData();
	EXPECT_EQ(terrain->normalMap, nullptr);
	EXPECT_EQ(terrain->material->GetTexture(1), nullptr);

	terrain->SetScale(1.0f, 10.0f, 1.0f);
	// This pass uses up the scale change, so the next one has only the single raised sample to
	// handle.
	terrain->UpdateRenderData();
	terrain->SetHeight(20, 20, 0.5f);
	terrain->UpdateRenderData();
	ASSERT_NE(terrain->normalMap, nullptr);
	// Both materials must hold the same texture objects in these slots, or an upload made through
	// one would not show in the other.
	for (const int32_t slot : {1, 8})
	{
		EXPECT_NE(terrain->material->GetTexture(slot), nullptr) << slot;
		EXPECT_EQ(terrain->secondMaterial->GetTexture(slot), terrain->material->GetTexture(slot)) << slot;
	}
	EXPECT_NE(terrain->material->GetTexture(3), nullptr);
	// The sample and its four neighbours lean; the rest keep the flat texel.
	for (int32_t y = 17; y <= 23; ++y)
	{
		for (int32_t x = 17; x <= 23; ++x)
		{
			// The raised sample has equal heights on its opposite sides, so its own normal comes
			// out flat; only the four direct neighbours are expected to lean.
			const bool near = std::abs(x - 20) + std::abs(y - 20) <= 1;
			const bool flat = terrain->normalMap->ReadPixel(x, y) == 0x80808080u;
			EXPECT_EQ(!flat, near && !(x == 20 && y == 20)) << x << ", " << y;
		}
	}
	// West of the peak the ground rises towards +x, so the normal tips to -x. The east and north
	// neighbours follow the same rule with their own axis and sign.
	EXPECT_LT(terrain->GetNormal(19, 20).x, -0.1f) << "the west neighbour leans away from the peak";
	EXPECT_GT(terrain->GetNormal(21, 20).x, 0.1f);
	EXPECT_LT(terrain->GetNormal(20, 19).z, -0.1f);
}

TEST_F(TerrainTest, AnEditUploadsTheNormalsOverWholeBlocks)
{
	auto terrain = Make(64, 64);
	terrain->SetScale(1.0f, 10.0f, 1.0f);
	terrain->SetHeight(40, 40, 0.5f);
	terrain->UpdateRenderData();
	ASSERT_NE(terrain->material->GetTexture(1), nullptr);
	auto normals = std::make_shared<TerrainTestTexture>();
	auto copy = std::make_shared<TerrainTestTexture>();
	// Swapped in after the first pass has filled the slots, so the next pass finds textures in
	// place and updates a rectangle in them.
	terrain->material->SetTexture(normals, 1);
	terrain->material->SetTexture(copy, 8);

	terrain->SetHeight(5, 9, 0.25f);
	terrain->UpdateRenderData();
	ASSERT_EQ(normals->uploads.size(), 1u);
	// The edit at (5, 9) changes normals in x 4 to 6 and y 8 to 10. Widened to whole 4 x 4 blocks
	// that is 4 to 7 and 8 to 11, hence corner (4, 8) and size 4 x 4.
	EXPECT_EQ(normals->uploads[0], iVec4(4, 8, 4, 4));
	ASSERT_EQ(copy->uploads.size(), 1u);
	EXPECT_EQ(copy->uploads[0], iVec4(4, 8, 4, 4));
}

TEST_F(TerrainTest, ARampOfOneUnitPerSampleSlopesAtFortyFiveDegrees)
{
	auto terrain = Make(64, 64);
	// SetElevation takes scaled units, so a scale of 100 keeps the top of the ramp, 63, at 0.63 of
	// the stored range; with a scale of 1 everything past the first step would be clamped.
	terrain->SetScale(1.0f, 100.0f, 1.0f);
	for (int32_t y = 0; y < 64; ++y)
		for (int32_t x = 0; x < 64; ++x) terrain->SetElevation(x, y, float(x));
	terrain->UpdateRenderData();
	ASSERT_NE(terrain->normalMap, nullptr);
	// One step of the 8-bit normal is about half a degree here.
	EXPECT_NEAR(terrain->GetSlope(30, 30), 45.0f, 0.6f);
	EXPECT_NEAR(terrain->GetSlope(30.0f, 0.0f, 30.0f), 45.0f, 0.05f) << "the cell's own triangle, 16-bit heights";
	// A sample outside the grid has no slope and reads as 0 degrees.
	EXPECT_EQ(terrain->GetSlope(-1, 30), 0.0f);
	const Vec3 n = terrain->GetNormal(0.0f, 0.0f, 0.0f);
	// The ground climbs one unit per unit of x, so the normal leans back to -x by as much as it
	// points up: both parts are sqrt(0.5).
	EXPECT_TRUE(TerrainTestNear(n, Vec3(-std::sqrt(0.5f), std::sqrt(0.5f), 0.0f), 1e-3f));
}

TEST_F(TerrainTest, HolesHideAWholePatchAndPicksPassThem)
{
	auto terrain = Make(128, 64);
	const auto patch = terrain->patches[0];
	for (int32_t y = 0; y < 64; ++y)
		for (int32_t x = 0; x < 64; ++x) terrain->SetHole(x, y, true);
	// 64 x 64 = 4096 cells is the whole patch. Only that full count hides it, and closing one hole
	// brings it back at 4095.
	EXPECT_EQ(terrain->holeCounts[0], 4096);
	EXPECT_TRUE(patch->GetHidden());
	EXPECT_FALSE(terrain->patches[1]->GetHidden());
	terrain->SetHole(17, 3, false);
	EXPECT_FALSE(patch->GetHidden());
	EXPECT_EQ(terrain->holeCounts[0], 4095);
	EXPECT_FALSE(terrain->GetHole(17, 3));
	EXPECT_TRUE(terrain->GetHole(16, 3));
	// 200 is past the grid's 128 cells, so the write is dropped and the read gives false.
	terrain->SetHole(200, 3, true);
	EXPECT_FALSE(terrain->GetHole(200, 3));

	terrain->UpdateRenderData();
	EXPECT_NE(terrain->material->GetTexture(2), nullptr);
	EXPECT_EQ(terrain->material->GetTexture(2)->GetFormat(), 9);
}

// A block of height 1 from local x 10 to 20: a level segment at 0.5 meets its near wall at 9.5;
// through a hole there it goes on under the block and meets the far wall from below at 20.5.
TEST_F(TerrainTest, APickThroughAHoleGoesOnToTheGroundBeyond)
{
	auto terrain = Make(64, 64, false);
	for (int32_t y = 0; y < 64; ++y)
		for (int32_t x = 42; x <= 52; ++x) terrain->SetHeight(x, y, 1.0f);
	// Local z 0.2 is 32.2 on the grid, so the segment runs along cell row 32, the row in which the
	// holes are cut.
	const Vec3 from(-30.0f, 0.5f, 0.2f);
	const Vec3 to(30.0f, 0.5f, 0.2f);
	PickInfo info;
	ASSERT_TRUE(terrain->Pick(from, to, info, 0.0f, false, false, nullptr, nullptr));
	// The near wall rises from 0 at sample 41 (x 9) to 1 at sample 42 (x 10), so height 0.5 is met
	// at 9.5, which is 39.5 from the start at -30.
	EXPECT_NEAR(info.position.x, 9.5f, 1e-3f);
	EXPECT_NEAR(info.distance, 39.5f, 1e-3f);

	// Cell 41 spans x 9 to 10, the whole width of the near wall in this row.
	terrain->SetHole(41, 32, true);
	PickInfo beyond;
	ASSERT_TRUE(terrain->Pick(from, to, beyond, 0.0f, false, false, nullptr, nullptr));
	// The far wall falls from sample 52 (x 20) to sample 53 (x 21), so it stands at 0.5 at x 20.5.
	EXPECT_NEAR(beyond.position.x, 20.5f, 1e-3f);
	EXPECT_NEAR(beyond.position.y, 0.5f, 1e-4f);
	EXPECT_GT(beyond.normal.x, 0.5f) << "the far wall faces on";

	// Holes all along the row let the segment through altogether.
	for (int32_t x = 0; x < 64; ++x) terrain->SetHole(x, 32, true);
	PickInfo none;
	// Fails only when the pick still reports the terrain between x 9 and 21, where the block
	// stands.
	EXPECT_FALSE(terrain->Pick(from, to, none, 0.0f, false, false, nullptr, nullptr) && none.entity == terrain && none.position.x > 9.0f &&
		none.position.x < 21.0f);
}

TEST_F(TerrainTest, APickFilterThatRefusesTheTerrainEndsThePick)
{
	auto terrain = Make(64, 64);
	PickInfo info;
	// The segment below would meet the flat ground at the origin, so it is the filter alone that
	// makes the pick fail and leaves info without an entity.
	const auto refuse = [](std::shared_ptr<Entity>, std::shared_ptr<Object>) { return false; };
	EXPECT_FALSE(terrain->Pick(Vec3(0.0f, 5.0f, 0.0f), Vec3(0.0f, -5.0f, 0.0f), info, 0.0f, true, true, refuse, nullptr));
	EXPECT_EQ(info.entity, nullptr);
}

TEST_F(TerrainTest, PatchesGetTheirLevelByDistance)
{
	auto terrain = Make(64, 64);
	// The render twin gets its culling model from queued commands, so they must run before it is
	// asked for levels.
	RunRender();
	const auto twin = terrain->patches[0]->GetRenderModel()->GetCullingModel();
	// The distances fit steps that double from the patch's 64: 50 is below 64, 100 below 128, 200
	// below 256, 400 below 512, and 600 takes the last level.
	EXPECT_EQ(twin->GetLevel(50.0f), 0);
	EXPECT_EQ(twin->GetLevel(100.0f), 1);
	EXPECT_EQ(twin->GetLevel(200.0f), 2);
	EXPECT_EQ(twin->GetLevel(400.0f), 3);
	EXPECT_EQ(twin->GetLevel(600.0f), 4);
	EXPECT_EQ(terrain->patches[0]->lods[1]->meshes[1]->CountPrimitives(), 2302u);
}

TEST_F(TerrainTest, PatchBoundsFollowTheHeights)
{
	auto terrain = Make(128, 64);
	// Column 70 / 64 = 1 puts both samples in patch 1; patch 0 must stay flat throughout.
	terrain->SetHeight(70, 10, 0.75f);
	terrain->SetHeight(71, 10, 0.3f);
	terrain->UpdateRenderData();
	const auto& patch = terrain->patches[1];
	EXPECT_NEAR(patch->localBounds.max.y, 0.75f, 1e-4f);
	EXPECT_EQ(patch->localBounds.min.y, 0.0f);
	EXPECT_EQ(terrain->patches[0]->localBounds.max.y, 0.0f);
	// A sample that held neither the lowest nor the highest value only grows the patch, at once.
	terrain->SetHeight(71, 10, 0.9f);
	// 0.3 lay between the patch's lowest 0 and highest 0.75, so raising it to 0.9 can be settled
	// without a rescan and the patch is not marked.
	EXPECT_TRUE(terrain->dirtyPatches.empty());
	EXPECT_NEAR(patch->localBounds.max.y, 0.9f, 1e-4f);
	EXPECT_NEAR(terrain->localBounds.max.y, 0.9f, 1e-4f);
	// Lowering the highest sample may shrink the patch: the next pass rescans it.
	terrain->SetHeight(71, 10, 0.1f);
	// Marked by patch coordinates and not by index. Until the pass runs, the patch may keep the
	// old, larger box.
	EXPECT_EQ(terrain->dirtyPatches.count(iVec2(1, 0)), 1u);
	terrain->UpdateRenderData();
	// The rescan finds sample (70, 10), now the highest again.
	EXPECT_NEAR(patch->localBounds.max.y, 0.75f, 1e-4f);
	EXPECT_TRUE(terrain->dirtyPatches.empty());
}

TEST_F(TerrainTest, CopiesAreFlatAndInstancesShareTheHeights)
{
	auto terrain = Make(128, 64);
	terrain->SetHeight(5, 5, 0.5f);
	terrain->SetPosition(3.0f, 0.0f, 0.0f);
	// A copy keeps the resolution and the placement but starts without a height map, so later
	// edits on either terrain leave the other alone.
	auto copy = std::dynamic_pointer_cast<Terrain>(terrain->Copy(world, true, false));
	ASSERT_TRUE(copy);
	EXPECT_EQ(copy->resolution, terrain->resolution);
	EXPECT_EQ(copy->heightMap, nullptr);
	EXPECT_EQ(copy->patches.size(), 2u);
	EXPECT_EQ(copy->kids.size(), 2u) << "its own patches only";
	EXPECT_TRUE(TerrainTestNear(copy->GetPosition(), Vec3(3.0f, 0.0f, 0.0f)));

	auto instance = std::dynamic_pointer_cast<Terrain>(terrain->Instantiate(world, true, false));
	ASSERT_TRUE(instance);
	// The same map, collider and material objects as the source, so an instance costs no second
	// set of samples and sees the source's heights.
	EXPECT_EQ(instance->heightMap, terrain->heightMap);
	EXPECT_EQ(instance->terrainCollider, terrain->terrainCollider);
	EXPECT_EQ(instance->material, terrain->material);
	// The render twin and the patches are the instance's own, because placement and visibility
	// differ; each patch must name the new twin as record owner, not the source's.
	EXPECT_NE(instance->GetRenderTerrain(), terrain->GetRenderTerrain());
	ASSERT_EQ(instance->patches.size(), 2u);
	EXPECT_EQ(instance->patches[1]->GetParent(), instance);
	EXPECT_TRUE(TerrainTestNear(instance->patches[1]->GetPosition(false), Vec3(0.0f, 0.0f, -32.0f)));
	EXPECT_EQ(instance->patches[1]->GetRenderModel()->recordOwner.lock(), instance->GetRenderTerrain());

	// A static terrain gives out neither copies nor instances, and a height write is ignored:
	// sample (6, 6) still reads 0.
	terrain->MakeStatic();
	EXPECT_EQ(terrain->Copy(world, true, false), nullptr);
	EXPECT_EQ(terrain->Instantiate(world, true, false), nullptr);
	terrain->SetHeight(6, 6, 0.5f);
	EXPECT_EQ(terrain->GetHeight(6, 6), 0.0f);
}

TEST_F(TerrainTest, BuildMeshCoversTheCellsOfABox)
{
	auto terrain = Make(64, 64);
	// Sample (33, 32) lies at local (1, 0), a corner of the cell that the first box falls into, so
	// the raised height must appear in that cell's mesh.
	terrain->SetHeight(33, 32, 0.5f);
	// A box inside one cell still gives that cell.
	auto mesh = terrain->BuildMesh(Aabb(Vec3(0.2f, -1.0f, 0.2f), Vec3(0.4f, 1.0f, 0.4f)));
	ASSERT_TRUE(mesh);
	EXPECT_EQ(mesh->CountPrimitives(), 2u);
	EXPECT_TRUE(TerrainTestNear(mesh->GetVertexPosition(1), Vec3(1.0f, 0.5f, 0.0f)));
	mesh = terrain->BuildMesh(Aabb(Vec3(-2.0f, -1.0f, -1.0f), Vec3(2.0f, 1.0f, 1.0f)));
	ASSERT_TRUE(mesh);
	// The box spans 4 cells on x and 2 on z: 8 cells of two triangles. Its edges lie exactly on
	// samples and do not pull in the next cells.
	EXPECT_EQ(mesh->CountPrimitives(), 16u);
}

// The collider's own samples: the row and column past the grid repeat the edge, so a cast beyond
// the last sample meets the edge's height, not a drop to 0.
TEST(TerrainColliderTest, TheStripPastTheLastSampleFollowsTheEdge)
{
	// Built directly, with no terrain or world; at scale 1 a stored 65535 is a height of 1.
	Terrain::TerrainCollider collider(iVec2(64, 64));
	for (int32_t y = 0; y < 64; ++y) collider.SetElevation(63, y, 65535);
	collider.SetElevation(63, 63, 65535);
	EXPECT_EQ(collider.GetElevation(64, 10), 65535);
	EXPECT_EQ(collider.GetElevation(64, 64), 65535);
	// Row 64 repeats row 63, where column 10 was never raised, so it reads 0 and not the raised
	// column's value.
	EXPECT_EQ(collider.GetElevation(10, 64), 0);
	Terrain::TerrainCollider::Hit hit;
	ASSERT_TRUE(collider.RayCast(Vec3(31.7f, 3.0f, 5.0f), Vec3(31.7f, -1.0f, 5.0f), hit, true));
	// The ray falls from 3 to -1, 4 units, and meets height 1 after 2 of them. The cell is
	// floor(31.7 + 32) = 63 and 5 + 32 = 37.
	EXPECT_NEAR(hit.fraction, 0.5f, 1e-5f);
	EXPECT_EQ(hit.cell, iVec2(63, 37));
	// Outside the grid there is nothing to meet.
	EXPECT_FALSE(collider.RayCast(Vec3(40.0f, 3.0f, 5.0f), Vec3(40.0f, -1.0f, 5.0f), hit, true));
	// This ray stops at -33, one unit short of the grid's border at -32.
	EXPECT_FALSE(collider.RayCast(Vec3(-40.0f, 0.5f, 5.0f), Vec3(-33.0f, 0.5f, 5.0f), hit, true));
}

TEST_F(TerrainTest, ThePhysicsPassSendsTheChangedRectangle)
{
	auto terrain = Make(64, 64);
	ASSERT_TRUE(terrain->collider && terrain->collider->physicsShape);
	terrain->SetHeight(62, 5, 0.5f);
	terrain->SetHeight(63, 7, 0.25f);
	// Two edits, one entry: the world lists the terrain once and the rectangle gathers the samples
	// until the update.
	EXPECT_EQ(world->deferredRefresh.count(terrain), 1u);
	EXPECT_EQ(terrain->physicsHeightsRect, iVec4(62, 5, 63, 7));
	terrain->SetHole(62, 6, true);
	EXPECT_TRUE(terrain->physicsHolesDirty);
	// One update uses up both kinds of change, heights and holes, and takes the terrain off the
	// list.
	world->Update(60, 1, 1, 1);
	EXPECT_FALSE(terrain->physicsHeightsDirty);
	EXPECT_FALSE(terrain->physicsHolesDirty);
	EXPECT_TRUE(world->deferredRefresh.empty());
}

TEST_F(TerrainTest, TheRenderTwinsRecordCarriesTheWidthAndThePalette)
{
	auto twin = std::make_shared<Render::RenderTerrain>();
	twin->resolution = iVec2(256, 128);
	std::vector<std::shared_ptr<Render::RenderMaterial>> palette;
	for (int32_t id : {7, 3, 12})
	{
		palette.push_back(std::make_shared<Render::RenderMaterial>(nullptr));
		palette.back()->materialid = id;
	}
	// The palette is now 7, none, 3, 12. The gap must keep its place, since a layer is found by
	// its position.
	palette.insert(palette.begin() + 1, nullptr);
	twin->SetMaterials(palette);
	twin->UpdateRecord();
	// 18 x 16 = 288 words. The palette starts at word 32 and runs to the end, which leaves room
	// for 256 layers.
	ASSERT_EQ(twin->record.size(), 18u * 16u);
	EXPECT_EQ(twin->RecordWord(3), 256);
	EXPECT_EQ(twin->RecordWord(32), 7);
	EXPECT_EQ(twin->RecordWord(33), -1) << "a missing layer";
	EXPECT_EQ(twin->RecordWord(34), 3);
	EXPECT_EQ(twin->RecordWord(35), 12);
	for (int32_t word = 36; word < 288; ++word) ASSERT_EQ(twin->RecordWord(word), -1) << word;
	// The shift binds tighter than the mask, so this tests bit 3 of the word's top byte, bit 27 of
	// the whole.
	EXPECT_EQ(twin->RecordWord(15) >> 24 & 8, 8);
	EXPECT_FALSE(twin->slotMaterialsChanged);

	// Regions widen in place; the world lists the terrain once.
	twin->renderWorld = world->renderWorld;
	twin->MarkRegionA(0, 0, 10, 10);
	twin->MarkRegionA(5, -2, 20, 8);
	// Smallest corner (0, -2), largest (20, 10). The negative edge is kept as it is; marking does
	// not clip to the grid.
	EXPECT_EQ(twin->regionA, iVec4(0, -2, 20, 10));
	EXPECT_EQ(world->renderWorld->terrainRegionsA.size(), 1u);
	EXPECT_TRUE(world->renderWorld->terrainRegionsB.empty());
	twin->SetMaterialSlot(palette[0], 4);
	EXPECT_TRUE(twin->slotMaterialsChanged);
	// Clears the changed flag, so that the two calls after it can be seen to leave it down.
	twin->UpdateRecord();
	twin->SetMaterialSlot(palette[0], 4);
	// Slots run from 0 to 255, so 256 is ignored.
	twin->SetMaterialSlot(palette[0], 256);
	EXPECT_FALSE(twin->slotMaterialsChanged) << "the material already there, or no slot";
	EXPECT_EQ(world->renderWorld->terrainSlotChanges.size(), 1u);
}

TEST(CullingTerrainTest, ACullKeepsOnlyTheCameraPositionInTheTerrainsSpace)
{
	auto terrain = std::make_shared<Culling::CullingTerrain>();
	terrain->matrix.MakeTranslation(10.0f, 0.0f, 0.0f);
	auto camera = std::make_shared<Culling::CullingCamera>();
	// A plain 2 x 2 x 2 box stands in for a view frustum, with corners at -1 and 1 that are easy
	// to follow.
	camera->frustum = CreateBoxHull(2.0f, 2.0f, 2.0f);
	auto list = std::make_shared<Culling::CameraVisibilityList>();
	terrain->AddToVisibilityList(list, nullptr, nullptr, nullptr, camera, nullptr, true, 0);
	ASSERT_TRUE(terrain->cullingSet);
	// The camera is at the origin and the terrain at x 10, so in the terrain's space the camera is
	// at -10 and the box corner -1 moves to -11.
	EXPECT_TRUE(TerrainTestNear(terrain->cullingSet->localCameraPosition, Vec3(-10.0f, 0.0f, 0.0f)));
	// The set lives on in the terrain after the cull, so it must not keep the camera, list,
	// terrain or buffer that it worked with.
	EXPECT_FALSE(terrain->cullingSet->camera || terrain->cullingSet->list || terrain->cullingSet->terrain || terrain->cullingSet->buffer);
	ASSERT_TRUE(terrain->localFrustum);
	EXPECT_TRUE(TerrainTestNear(terrain->localFrustum->vertices[0], Vec3(-11.0f, -1.0f, -1.0f)));
	EXPECT_EQ(list->objects.size(), 1u);
}

namespace
{
	// The clock runs a millisecond per reading and never sleeps, so updates do not wait out frames.
	uint64_t TerrainTestMicroseconds()
	{
		static uint64_t now = 0;
		return now += 1000;
	}

	void TerrainTestSleep(uint32_t) {}
}

// Heights reach the physics shape through the world's update: a ball dropped over a raised square
// comes to rest on top of it, five units up, not on the flat ground the shape started as.
TEST_F(TerrainTest, ABallDroppedByTheWorldsUpdateRestsOnARaisedArea)
{
	// Set before the first update, because Update reads the time through the world's clock.
	world->clock->SetTimeSource(&TerrainTestMicroseconds, &TerrainTestSleep);
	world->StartPhysics();
	// Type 2 is what a new terrain carries; without a response between types 1 and 2 the ball
	// would fall through.
	world->SetCollisionResponse(1, 2, 1);
	auto terrain = CreateTerrain(world, 64, 64);
	terrain->SetScale(1.0f, 10.0f, 1.0f);
	// Samples 16 to 47 cover local -16 to 15, and the limits of 14 below stay inside that level
	// top.
	for (int32_t y = 16; y < 48; ++y)
		for (int32_t x = 16; x < 48; ++x) terrain->SetHeight(x, y, 0.5f);
	auto ball = CreateSphere(world, 0.5f);
	ASSERT_TRUE(ball);
	ball->SetPosition(0.3f, 8.0f, -0.2f, true);
	ball->SetMass(1.0f);
	for (int n = 0; n < 240; ++n) world->Update(60, 0, 8, 1);
	// The top is 0.5 x 10 = 5 and the ball's radius 0.5, so its centre rests at 5.5.
	EXPECT_NEAR(ball->GetPosition(true).y, 5.5f, 0.1f);
	// Still on the square (a ball may roll a little on the triangles' edges).
	EXPECT_LT(std::fabs(ball->GetPosition(true).x), 14.0f);
	EXPECT_LT(std::fabs(ball->GetPosition(true).z), 14.0f);
	world->clock->SetTimeSource(nullptr, nullptr);
}

// The world's pick reaches the terrain's heightfield through the octree: the hit is on the
// ground, under the segment, not on the terrain's box.
TEST_F(TerrainTest, TheWorldsPickFindsTheGround)
{
	auto terrain = Make(128, 128);
	terrain->SetScale(2.0f, 10.0f, 2.0f);
	terrain->SetPosition(5.0f, 1.0f, 0.0f);
	for (int32_t y = 0; y < 128; ++y)
		for (int32_t x = 0; x < 128; ++x) terrain->SetHeight(x, y, 0.3f);
	// The terrain was moved and scaled just before, so the octree is brought up to date ahead of
	// the pick.
	world->FlushOctree();
	const PickInfo info = world->Pick(Vec3(20.0f, 50.0f, 7.0f), Vec3(20.0f, -50.0f, 7.0f), 0.0f, true);
	ASSERT_EQ(info.entity, terrain);
	// The ground is at 0.3 x 10 = 3, plus the terrain's y of 1. GetElevation below leaves that
	// position out and gives 3.
	EXPECT_TRUE(TerrainTestNear(info.position, Vec3(20.0f, 4.0f, 7.0f), 1e-3f));
	EXPECT_TRUE(TerrainTestNear(info.normal, Vec3(0.0f, 1.0f, 0.0f), 1e-4f));
	EXPECT_NEAR(terrain->GetElevation(20.0f, 0.0f, 7.0f), 3.0f, 1e-3f);
}

// A changed layer list reaches the render twin once, at the next pass, as the layers' twins in
// layer order with a gap for a missing layer; copies take the same layers.
TEST_F(TerrainTest, TheLayerListReachesTheRenderTwinAtTheNextPass)
{
	auto terrain = Make(64, 64);
	const auto rock = CreateMaterial();
	const auto grass = CreateMaterial();
	terrain->layers = {rock, nullptr, grass};
	// The list was assigned directly, so the terrain has to be told; this call queues it for the
	// next pass.
	terrain->InvalidateLayers();
	EXPECT_TRUE(terrain->queued);
	RunRender();
	EXPECT_TRUE(terrain->GetRenderTerrain()->materials.empty()) << "nothing before the pass";
	terrain->UpdateRenderData();
	RunRender();
	// A reference into the twin and not a copy, so it stays valid only while the twin and its list
	// do.
	const auto& posted = terrain->GetRenderTerrain()->materials;
	ASSERT_EQ(posted.size(), 3u);
	EXPECT_EQ(posted[0], rock->GetRenderMaterial());
	EXPECT_EQ(posted[1], nullptr);
	EXPECT_EQ(posted[2], grass->GetRenderMaterial());
	EXPECT_FALSE(terrain->layersChanged);

	auto copy = std::dynamic_pointer_cast<Terrain>(terrain->Copy(world, true, false));
	ASSERT_TRUE(copy);
	EXPECT_EQ(copy->layers, terrain->layers);
	// The copy's layers wait for a pass of its own before its twin receives them.
	copy->UpdateRenderData();
	RunRender();
	EXPECT_EQ(copy->GetRenderTerrain()->materials, posted);
}

TEST_F(TerrainTest, AnInstanceCopiesTheSourceTwinsSlotTable)
{
	auto terrain = Make(64, 64);
	const auto rock = CreateMaterial();
	const auto source = terrain->GetRenderTerrain();
	// Only queued here: the source's slot 9 is still unset when Instantiate is called. The
	// instance finds it because the table is copied in the render queue, after this command.
	engine->renderingmanager->AddCommand([source, twin = rock->GetRenderMaterial()] { source->SetMaterialSlot(twin, 9); });
	auto instance = std::dynamic_pointer_cast<Terrain>(terrain->Instantiate(world, true, false));
	ASSERT_TRUE(instance);
	RunRender();
	EXPECT_EQ(instance->GetRenderTerrain()->materialSlots[9], rock->GetRenderMaterial());
}
