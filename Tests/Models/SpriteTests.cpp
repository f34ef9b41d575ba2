#include "ModelsTestSupport.h"

#include <filesystem>

#include <Classes/Assets/Font.h>
#include <Classes/Assets/Material.h>
#include <Classes/Assets/Texture.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Sprite.h>
#include <Classes/Rendering/Render/RenderModel.h>

#include "../Assets/FontTestSupport.h"

using namespace Orvex;
using namespace ModelsTest;

namespace
{
	class SpriteTest : public MeshFixture
	{
	protected:
		std::shared_ptr<World> world;
		std::filesystem::path dir;

		void SetUp() override
		{
			MeshFixture::SetUp();
			world = CreateWorld();
			std::string pattern = (std::filesystem::temp_directory_path() / "orvex-sprite-XXXXXX").string();
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			dir = pattern;
		}

		void TearDown() override
		{
			world.reset();
			std::error_code ignored;
			std::filesystem::remove_all(dir, ignored);
			MeshFixture::TearDown();
		}

		// Runs the call with texture and material commands dropped instead of run.
		template <typename Call>
		auto Quietly(Call&& call)
		{
			auto* engine = GetGameEngine();
			engine->renderingmanager = nullptr;
			testing::internal::CaptureStdout();
			auto result = call();
			testing::internal::GetCapturedStdout();
			engine->renderingmanager = manager;
			return result;
		}

		// DejaVu cut to "A" to "C" and space. Texture commands are dropped: no device runs them.
		std::shared_ptr<Font> CutFont()
		{
			const auto path = FontReference::CutFont(dir, "cut.ttf", "U+20,U+41-43");
			return Quietly([&] {
				auto font = LoadFont(WString(path.string()), LOAD_UNMANAGED);
				// The atlas's texture commands need a device.
				if (font) font->GetAtlas(14);
				return font;
			});
		}
	};
}

TEST_F(SpriteTest, RectanglesShareOnePlainMaterialWhileOneLives)
{
	auto first = CreateSprite(world, 100, 50);
	auto second = CreateSprite(world, 10, 10, true, 4);
	ASSERT_NE(first->mesh, nullptr);
	EXPECT_EQ(first->size, iVec2(100, 50));
	EXPECT_EQ(first->mesh->GetMaterial(), second->mesh->GetMaterial());
	EXPECT_FALSE(first->mesh->GetMaterial()->GetPickMode());
	EXPECT_EQ(second->mesh->polygonvertices, 2);
	EXPECT_EQ(second->id, first->id + 1);
	// In the world, drawn by the twin, its local box on the node.
	EXPECT_EQ(first->GetRenderModel()->renderWorld.lock(), world->renderWorld);
	EXPECT_EQ(first->GetRenderModel()->lods[0][0], first->mesh->rendermesh);
	EXPECT_EQ(first->renderNode->bounds[2].max, Vec3(100, 50, 0));
	const auto listed = world->GetEntities();
	EXPECT_NE(std::find(listed.begin(), listed.end(), first), listed.end());

}

TEST_F(SpriteTest, TextSpritesRebuildInPlaceUntilTheyGrow)
{
	auto font = CutFont();
	ASSERT_NE(font, nullptr);
	EXPECT_EQ(Raised([&] { CreateTextSprite(world, nullptr, u"A", 14); }), "Font is NULL");
	auto sprite = CreateTextSprite(world, font, u"ABC", 14);
	ASSERT_NE(sprite, nullptr);
	auto mesh = sprite->mesh;
	ASSERT_EQ(mesh->CountVertices(), 12u);
	EXPECT_TRUE(mesh->GetMaterial()->GetTransparent());
	const int64_t before = sprite->id;

	// The same text changes nothing; a shorter one keeps the mesh with the spares at the origin.
	sprite->SetText(u"ABC");
	EXPECT_EQ(sprite->mesh, mesh);
	sprite->SetText(u"A");
	EXPECT_EQ(sprite->mesh, mesh);
	EXPECT_EQ(mesh->CountVertices(), 12u);
	for (uint32_t n = 4; n < 12; ++n) EXPECT_EQ(mesh->vertices[n].position, Vec3()) << n;
	EXPECT_EQ(sprite->text, u"A");
	// A longer one takes a new mesh, which the twin draws instead.
	sprite->SetText(u"ABCA");
	EXPECT_NE(sprite->mesh, mesh);
	EXPECT_EQ(sprite->mesh->CountVertices(), 16u);
	EXPECT_EQ(sprite->mesh->GetMaterial(), mesh->GetMaterial());
	// The temporary sprites of the two rebuilds counted too.
	auto next = CreateSprite(world, 1, 1);
	EXPECT_EQ(next->id, before + 3);
}

TEST_F(SpriteTest, CopiesOwnTheirMeshAndInstancesShareIt)
{
	auto sprite = CreateSprite(world, 20, 10);
	auto copy = std::dynamic_pointer_cast<Sprite>(sprite->Copy(world, false, false));
	auto instance = std::dynamic_pointer_cast<Sprite>(sprite->Instantiate(world, false, false));
	ASSERT_NE(copy, nullptr);
	ASSERT_NE(instance, nullptr);
	EXPECT_NE(copy->mesh, sprite->mesh);
	EXPECT_EQ(copy->mesh->CountVertices(), sprite->mesh->CountVertices());
	EXPECT_EQ(instance->mesh, sprite->mesh);
	EXPECT_EQ(copy->GetRenderModel()->lods[0][0], copy->mesh->rendermesh);
	EXPECT_EQ(copy->size, iVec2(0, 0)) << "size is not carried over";
	copy->mesh->SetVertexPosition(0, Vec3(5, 5, 5));
	EXPECT_EQ(sprite->mesh->vertices[0].position, Vec3(0, 0, 0));
}

TEST_F(SpriteTest, ClipRegionsReachTheNode)
{
	auto sprite = CreateSprite(world, 20, 10);
	sprite->SetClipRegion(iVec4(1, 2, 30, 40));
	EXPECT_TRUE(sprite->renderNode->clipped);
	EXPECT_EQ(sprite->renderNode->clipRegion.z, 30);
}
