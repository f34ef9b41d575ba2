#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Assets/Material.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Files/Print.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBuilders.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Rendering/Render/RenderTerrain.h"
#include "Classes/SceneObjects/Terrain.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;

namespace
{
	class TerrainPaintTest : public Testing::RenderedWorldTest
	{
	protected:
		std::shared_ptr<Terrain> terrain;
		std::shared_ptr<Material> a = CreateMaterial();
		std::shared_ptr<Material> b = CreateMaterial();

		void SetUp() override
		{
			Testing::RenderedWorldTest::SetUp();
			terrain = CreateTerrain(world, 64, 64);
			ASSERT_TRUE(terrain);
			terrain->UpdateRenderData();
		}

		// The four bytes of a texel of a four-byte map.
		static std::array<int, 4> Texel(const std::shared_ptr<Pixmap>& map, int32_t x, int32_t y)
		{
			const uint32_t v = map->ReadPixel(x, y);
			return {int(v & 255u), int((v >> 8) & 255u), int((v >> 16) & 255u), int(v >> 24)};
		}
	};

	// Records where the terrain uploads into it.
	class TerrainPaintTestTexture : public Texture
	{
	public:
		std::vector<iVec4> uploads;
		void SetSubPixels(std::shared_ptr<Pixmap>, int32_t x, int32_t y, int32_t width, int32_t height, int32_t, int32_t, int32_t, int32_t) override
		{
			uploads.push_back(iVec4(x, y, width, height));
		}
	};

	using TerrainPaintBytes = std::array<int, 4>;
}

// A full normalised paint takes the whole sample; a partial one takes its share from the layers
// already there; a null material clears the sample but keeps the layers.
TEST_F(TerrainPaintTest, LayersShareASampleByWeight)
{
	EXPECT_TRUE(terrain->SetMaterial(5, 6, nullptr, 1.0f, true)) << "erasing unpainted ground";
	EXPECT_FALSE(terrain->sampleIds) << "erasing makes no maps";
	EXPECT_FALSE(terrain->SetMaterial(64, 6, a, 1.0f, true));
	EXPECT_FALSE(terrain->SetMaterial(5, -1, a, 1.0f, true));
	EXPECT_TRUE(terrain->layers.empty());

	ASSERT_TRUE(terrain->SetMaterial(5, 6, a, 1.0f, true));
	EXPECT_EQ(Texel(terrain->sampleIds, 5, 6), (TerrainPaintBytes{1, 0, 0, 0}));
	EXPECT_EQ(Texel(terrain->sampleWeights, 5, 6), (TerrainPaintBytes{255, 0, 0, 0}));
	EXPECT_EQ(terrain->GetMaterials(5, 6), (std::vector<std::shared_ptr<Material>>{a}));
	EXPECT_TRUE(terrain->layersChanged);

	ASSERT_TRUE(terrain->SetMaterial(5, 6, b, 0.25f, true));
	EXPECT_EQ(Texel(terrain->sampleIds, 5, 6), (TerrainPaintBytes{1, 2, 0, 0}));
	EXPECT_EQ(Texel(terrain->sampleWeights, 5, 6), (TerrainPaintBytes{191, 64, 0, 0}));
	EXPECT_FLOAT_EQ(terrain->GetMaterialWeight(5, 6, b), 64.0f / 255.0f);
	EXPECT_FLOAT_EQ(terrain->GetMaterialWeight(5, 6, a), 191.0f / 255.0f);
	EXPECT_EQ(terrain->GetMaterialWeight(5, 7, a), 0.0f) << "a neighbour carries nothing";
	EXPECT_EQ(terrain->GetMaterialWeight(5, 6, CreateMaterial()), 0.0f);
	EXPECT_EQ(terrain->GetMaterials(5, 6), (std::vector<std::shared_ptr<Material>>{a, b}));

	// Without normalising the weight is stored as given and nothing else moves; above 1 it is
	// held at a full byte.
	ASSERT_TRUE(terrain->SetMaterial(5, 6, b, 3.0f, false));
	EXPECT_EQ(Texel(terrain->sampleWeights, 5, 6), (TerrainPaintBytes{191, 255, 0, 0}));

	ASSERT_TRUE(terrain->SetMaterial(5, 6, nullptr, 1.0f, true));
	EXPECT_EQ(Texel(terrain->sampleIds, 5, 6), (TerrainPaintBytes{0, 0, 0, 0}));
	EXPECT_EQ(Texel(terrain->sampleWeights, 5, 6), (TerrainPaintBytes{0, 0, 0, 0}));
	EXPECT_TRUE(terrain->GetMaterials(5, 6).empty());
	EXPECT_EQ(terrain->layers, (std::vector<std::shared_ptr<Material>>{a, b}));

	// The cells around the sample are marked, clipped at the grid's edge.
	terrain->UpdateRenderData();
	ASSERT_TRUE(terrain->SetMaterial(0, 3, a, 1.0f, true));
	EXPECT_EQ(terrain->materialIdsRect, iVec4(0, 2, 0, 3));
	EXPECT_EQ(terrain->materialWeightsRect, iVec4(0, 2, 0, 3));
	EXPECT_TRUE(terrain->queued);
}

// A sample carrying four layers refuses a fifth (and the list does not take it) unless the paint
// replaces the four; the list stops at 255 layers.
TEST_F(TerrainPaintTest, AFullSampleAndAFullListRefuseNewLayers)
{
	std::vector<std::shared_ptr<Material>> four;
	for (int n = 0; n < 4; ++n)
	{
		four.push_back(CreateMaterial());
		ASSERT_TRUE(terrain->SetMaterial(9, 9, four.back(), 0.2f, false));
	}
	const auto fifth = CreateMaterial();
	terrain->UpdateRenderData();
	EXPECT_FALSE(terrain->SetMaterial(9, 9, fifth, 0.5f, true));
	EXPECT_EQ(terrain->layers.size(), 4u);
	EXPECT_EQ(terrain->GetMaterialWeight(9, 9, fifth), 0.0f);
	EXPECT_EQ(Texel(terrain->sampleIds, 9, 9), (TerrainPaintBytes{1, 2, 3, 4}));
	EXPECT_FALSE(terrain->queued) << "nothing marked";
	EXPECT_FALSE(terrain->SetMaterial(9, 9, fifth, 1.0f, false)) << "full weight without normalising";

	EXPECT_TRUE(terrain->SetMaterial(9, 9, four[2], 0.5f, true)) << "a layer the sample carries";
	EXPECT_TRUE(terrain->SetMaterial(9, 9, fifth, 1.0f, true)) << "a full normalised paint replaces the four";
	EXPECT_EQ(terrain->GetMaterials(9, 9), (std::vector<std::shared_ptr<Material>>{fifth}));
	EXPECT_EQ(terrain->layers.size(), 5u);

	for (int32_t n = int32_t(terrain->layers.size()); n < 255; ++n) ASSERT_TRUE(terrain->SetMaterial(n % 64, 20 + n / 64, CreateMaterial(), 1.0f, true));
	EXPECT_EQ(terrain->layers.size(), 255u);
	const auto last = CreateMaterial();
	EXPECT_FALSE(terrain->SetMaterial(30, 30, last, 1.0f, true));
	EXPECT_EQ(terrain->layers.size(), 255u);
	EXPECT_TRUE(terrain->GetMaterials(30, 30).empty());
	EXPECT_TRUE(terrain->SetMaterial(30, 30, four[0], 1.0f, true)) << "an existing layer still paints";
}

// A cell whose corners carry six layers keeps the four strongest (a layer's strongest corner
// counts); each corner gets those four's weights, renormalised to 255, 0 where it lacks one.
TEST_F(TerrainPaintTest, CellsKeepTheirFourStrongestLayers)
{
	std::vector<std::shared_ptr<Material>> six;
	for (int n = 0; n < 6; ++n) six.push_back(CreateMaterial());
	const auto paint = [&](int32_t x, int32_t y, int layer, int byte) { ASSERT_TRUE(terrain->SetMaterial(x, y, six[size_t(layer)], float(byte) / 255.0f, false)); };
	paint(10, 10, 0, 200);
	paint(10, 10, 1, 50);
	paint(11, 10, 2, 180);
	paint(11, 10, 3, 30);
	paint(10, 11, 4, 100);
	paint(10, 11, 5, 20);
	paint(11, 11, 0, 100);
	// Two layers of equal weight: the first gathered wins.
	paint(40, 40, 1, 90);
	paint(41, 41, 2, 90);

	terrain->UpdateRenderData();
	ASSERT_TRUE(terrain->cellIds);
	ASSERT_TRUE(terrain->cellWeights);
	EXPECT_EQ(terrain->cellWeights->size, iVec2(128, 128));
	EXPECT_EQ(Texel(terrain->cellIds, 10, 10), (TerrainPaintBytes{1, 3, 5, 2}));
	EXPECT_EQ(Texel(terrain->cellWeights, 20, 20), (TerrainPaintBytes{204, 0, 0, 51}));
	EXPECT_EQ(Texel(terrain->cellWeights, 21, 20), (TerrainPaintBytes{0, 255, 0, 0}));
	EXPECT_EQ(Texel(terrain->cellWeights, 20, 21), (TerrainPaintBytes{0, 0, 255, 0}));
	EXPECT_EQ(Texel(terrain->cellWeights, 21, 21), (TerrainPaintBytes{255, 0, 0, 0}));
	// The cell to the left sees (10, 10) and (10, 11) as its right-hand corners.
	EXPECT_EQ(Texel(terrain->cellIds, 9, 10), (TerrainPaintBytes{1, 5, 2, 6}));
	EXPECT_EQ(Texel(terrain->cellIds, 40, 40), (TerrainPaintBytes{2, 3, 0, 0}));

	// The last row and column have corners past the grid; only the inside one counts.
	paint(63, 63, 3, 255);
	terrain->UpdateRenderData();
	EXPECT_EQ(Texel(terrain->cellIds, 63, 63), (TerrainPaintBytes{4, 0, 0, 0}));
	EXPECT_EQ(Texel(terrain->cellWeights, 126, 126), (TerrainPaintBytes{255, 0, 0, 0}));
	EXPECT_EQ(Texel(terrain->cellWeights, 127, 127), (TerrainPaintBytes{0, 0, 0, 0}));
}

// Painting the whole terrain restarts the layer list with the one material at full weight on
// every sample; it reaches the kids the user attached, never the patches, which draw the paint.
TEST_F(TerrainPaintTest, OneMaterialForTheWholeTerrain)
{
	ASSERT_TRUE(terrain->SetMaterial(3, 3, a, 0.5f, true));
	ASSERT_TRUE(terrain->SetMaterial(3, 3, b, 0.5f, true));
	terrain->UpdateRenderData();
	const auto c = CreateMaterial();
	auto kid = CreateBox(world);
	kid->SetParent(terrain);
	const auto patchMaterial = terrain->patches[0]->lods[0]->meshes[0]->material;

	terrain->SetMaterial(c, true);
	EXPECT_EQ(terrain->layers, (std::vector<std::shared_ptr<Material>>{c}));
	EXPECT_EQ(terrain->layerLookup.size(), 1u);
	for (const iVec2 sample : {iVec2(0, 0), iVec2(3, 3), iVec2(63, 63), iVec2(17, 40)})
	{
		EXPECT_EQ(terrain->GetMaterials(sample.x, sample.y), (std::vector<std::shared_ptr<Material>>{c}));
		EXPECT_EQ(terrain->GetMaterialWeight(sample.x, sample.y, c), 1.0f);
	}
	EXPECT_EQ(terrain->GetMaterialWeight(3, 3, a), 0.0f);
	EXPECT_EQ(terrain->materialIdsRect, iVec4(0, 0, 63, 63));
	EXPECT_EQ(terrain->patches[0]->lods[0]->meshes[0]->material, patchMaterial);
	EXPECT_EQ(kid->lods[0]->meshes[0]->material, c);

	terrain->UpdateRenderData();
	RunRender();
	EXPECT_EQ(terrain->GetRenderTerrain()->materials, (std::vector<std::shared_ptr<Render::RenderMaterial>>{c->GetRenderMaterial()}));
	EXPECT_EQ(Texel(terrain->cellIds, 30, 30), (TerrainPaintBytes{1, 0, 0, 0}));

	terrain->SetMaterial(nullptr);
	EXPECT_TRUE(terrain->layers.empty());
	EXPECT_TRUE(terrain->GetMaterials(30, 30).empty());
	terrain->UpdateRenderData();
	RunRender();
	EXPECT_TRUE(terrain->GetRenderTerrain()->materials.empty());
}

// A stroke and one frame upload the cell ids and cell weights over the touched cells and nothing
// else.
TEST_F(TerrainPaintTest, AStrokeUploadsOnlyTheCellRectangles)
{
	terrain->SetHeight(30, 30, 0.5f);
	terrain->SetHole(50, 50, true);
	ASSERT_TRUE(terrain->SetMaterial(2, 2, a, 1.0f, true));
	terrain->UpdateRenderData();
	for (const int32_t slot : {1, 2, 3, 6, 7, 8}) ASSERT_TRUE(terrain->material->GetTexture(slot)) << slot;
	EXPECT_EQ(terrain->material->GetTexture(6)->GetFormat(), 41);
	EXPECT_EQ(terrain->material->GetTexture(7)->GetWidth(), 128);
	EXPECT_EQ(terrain->material->GetTexture(7)->GetFilter(), 1000015000);
	std::array<std::shared_ptr<TerrainPaintTestTexture>, 9> recorders;
	for (const int32_t slot : {1, 2, 3, 6, 7, 8})
	{
		recorders[size_t(slot)] = std::make_shared<TerrainPaintTestTexture>();
		terrain->material->SetTexture(recorders[size_t(slot)], slot);
	}

	for (int32_t x = 10; x <= 12; ++x) ASSERT_TRUE(terrain->SetMaterial(x, 20, b, 0.5f, true));
	terrain->UpdateRenderData();
	EXPECT_EQ(recorders[6]->uploads, (std::vector<iVec4>{iVec4(9, 19, 4, 2)}));
	EXPECT_EQ(recorders[7]->uploads, (std::vector<iVec4>{iVec4(18, 38, 8, 4)}));
	for (const int32_t slot : {1, 2, 3, 8}) EXPECT_TRUE(recorders[size_t(slot)]->uploads.empty()) << slot;
	terrain->UpdateRenderData();
	EXPECT_EQ(recorders[6]->uploads.size(), 1u) << "nothing again without an edit";
}

// Making the terrain static tries to compress the cell weights (no BC7 encoder here: the warning,
// the RGBA8 texture kept), flushes pending paint, drops the CPU copies and refuses paint.
TEST_F(TerrainPaintTest, MakeStaticWarnsAndFreezesThePaint)
{
	terrain->SetHeight(30, 30, 0.5f);
	ASSERT_TRUE(terrain->SetMaterial(2, 2, a, 1.0f, true));
	terrain->UpdateRenderData();
	ASSERT_TRUE(terrain->normalMap);
	ASSERT_TRUE(terrain->SetMaterial(7, 7, b, 1.0f, true));

	SetPrintEnabled(true);
	testing::internal::CaptureStdout();
	terrain->MakeStatic();
	const std::string printed = testing::internal::GetCapturedStdout();
	SetPrintEnabled(false);
	EXPECT_EQ(printed, "Warning: Failed to convert to BC7 format. Load the ISPC texture compression plugin for more compressed terrain data\n");
	EXPECT_TRUE(terrain->isStatic);
	for (const auto& patch : terrain->patches) EXPECT_TRUE(patch->isStatic);
	EXPECT_FALSE(terrain->normalMap);
	EXPECT_FALSE(terrain->cellWeights);
	EXPECT_FALSE(terrain->materialWeightsDirty) << "pending paint flushed";
	EXPECT_EQ(terrain->GetMaterials(7, 7), (std::vector<std::shared_ptr<Material>>{b}));
	ASSERT_TRUE(terrain->material->GetTexture(7));
	EXPECT_EQ(terrain->material->GetTexture(7)->GetFormat(), 37);
	EXPECT_EQ(terrain->secondMaterial->GetTexture(7), terrain->material->GetTexture(7));

	EXPECT_FALSE(terrain->SetMaterial(4, 4, a, 1.0f, true));
	terrain->SetMaterial(b);
	EXPECT_EQ(terrain->layers.size(), 2u);
	EXPECT_EQ(terrain->GetMaterials(2, 2), (std::vector<std::shared_ptr<Material>>{a}));
}
