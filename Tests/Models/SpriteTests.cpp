#include "ModelsTestSupport.h"

#include <cmath>
#include <filesystem>

#include <Classes/Assets/Font.h>
#include <Classes/Assets/Material.h>
#include <Classes/Assets/Texture.h>
#include <Classes/Core/PickInfo.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Sprite.h>
#include <Classes/Pixmap/Pixmap.h>
#include <Classes/Pixmap/SaveTexture.h>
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

TEST_F(SpriteTest, PicksHitTheMeshOfPickableSpritesInTheirOwnSpace)
{
	auto sprite = CreateSprite(world, 100, 50);
	sprite->SetPosition(10, 20, 5);
	sprite->SetPickMode(2);
	const Vec3 from(60, 45, -10), to(60, 45, 10);
	PickInfo info;
	// The plain material is not pickable: the base pick, which has no test of its own in mode 2.
	EXPECT_FALSE(sprite->Pick(from, to, info, 0, true, true, nullptr, nullptr));
	EXPECT_FALSE(info.hit);

	sprite->mesh->SetMaterial(CreateMaterial());
	ASSERT_TRUE(sprite->Pick(from, to, info, 0, true, true, nullptr, nullptr));
	EXPECT_TRUE(info.hit);
	EXPECT_EQ(info.entity, sprite);
	EXPECT_EQ(info.GetMesh(), sprite->mesh);
	EXPECT_LT(info.position.DistanceToPoint(Vec3(60, 45, 5)), 1e-3f) << "in global space";
	EXPECT_LT(std::fabs(std::fabs(info.normal.z) - 1.0f), 1e-3f);
	EXPECT_FALSE(sprite->Pick(Vec3(115, 45, -10), Vec3(115, 45, 10), info, 0, true, true, nullptr, nullptr)) << "right of the sprite";

	// The radius is measured in global units: 6 beside the edge of a sprite scaled 2 is 3 of its own.
	sprite->SetScale(2);
	PickInfo beside;
	EXPECT_FALSE(sprite->Pick(Vec3(216, 45, -10), Vec3(216, 45, 10), beside, 0, true, true, nullptr, nullptr));
	EXPECT_TRUE(sprite->Pick(Vec3(216, 45, -10), Vec3(216, 45, 10), beside, 8, true, true, nullptr, nullptr));
	sprite->SetScale(1);

	// Filters, other pick modes and collision types the world keeps apart answer as the base pick.
	struct Case
	{
		const char* what;
		int32_t mode;
		int32_t type;
		int32_t response;
		Entity::PickFilter filter;
		bool hit;
	};
	const Case cases[] = {
		{"mesh", 2, 0, 0, nullptr, true},
		{"refused by the filter", 2, 0, 0, [](std::shared_ptr<Entity>, std::shared_ptr<Object>) { return false; }, false},
		{"passed by the filter", 2, 0, 0, [](std::shared_ptr<Entity>, std::shared_ptr<Object>) { return true; }, true},
		{"mode 0", 0, 0, 0, nullptr, false},
		{"type not colliding with itself", 2, 3, 0, nullptr, false},
		{"type colliding with itself", 2, 3, 1, nullptr, true},
	};
	for (const Case& c : cases)
	{
		sprite->SetPickMode(c.mode);
		sprite->SetCollisionType(c.type);
		world->SetCollisionResponse(3, 3, c.response);
		PickInfo found;
		EXPECT_EQ(sprite->Pick(from, to, found, 0, true, true, c.filter, nullptr), c.hit) << c.what;
	}
	sprite->SetCollisionType(0);
	sprite->SetPickMode(2);

	// With closest, a kid nearer along the segment is what was hit; a farther one is not.
	auto nearer = CreateSprite(world, 20, 20);
	nearer->mesh->SetMaterial(CreateMaterial());
	nearer->SetPickMode(2);
	nearer->SetParent(sprite);
	nearer->SetPosition(50, 40, 2, true);
	PickInfo nearest;
	ASSERT_TRUE(sprite->Pick(from, to, nearest, 0, true, true, nullptr, nullptr));
	EXPECT_EQ(nearest.entity, nearer);
	EXPECT_NEAR(nearest.position.z, 2.0f, 1e-3f);
	nearer->SetPosition(50, 40, 8, true);
	PickInfo behind;
	ASSERT_TRUE(sprite->Pick(from, to, behind, 0, true, true, nullptr, nullptr));
	EXPECT_EQ(behind.entity, sprite);
}

TEST_F(SpriteTest, LoadedImagesShareOneMaterialPerFileWhileASpriteShowsIt)
{
	const WString path((dir / "image.dds").string());
	ASSERT_TRUE(SaveTexture(path, TEXTURE_2D, {CreatePixmap(8, 4, TEXTURE_RGBA)}));
	auto first = Quietly([&] { return LoadSprite(world, path); });
	auto second = Quietly([&] { return LoadSprite(world, path); });
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(first->size, iVec2(8, 4));
	std::shared_ptr<Material> material = first->mesh->GetMaterial();
	EXPECT_EQ(second->mesh->GetMaterial(), material);
	ASSERT_NE(material->GetTexture(0), nullptr);
	EXPECT_EQ(material->GetTexture(0)->GetWidth(), 8);
	EXPECT_FALSE(material->GetTransparent());
	EXPECT_TRUE(material->GetPickMode()) << "images are picked, unlike plain rectangles";
	auto plain = CreateSprite(world, 8, 4);
	EXPECT_NE(plain->mesh->GetMaterial(), material);

	// Once no sprite shows it, the material goes; the next load makes a new one.
	std::weak_ptr<Material> old = material;
	material.reset();
	first.reset();
	second.reset();
	EXPECT_TRUE(old.expired());
	auto third = Quietly([&] { return LoadSprite(world, path); });
	ASSERT_NE(third, nullptr);
	ASSERT_NE(third->mesh->GetMaterial(), nullptr);
	EXPECT_EQ(third->mesh->GetMaterial()->GetTexture(0)->GetHeight(), 4);
	EXPECT_EQ(Quietly([&] { return LoadSprite(world, WString((dir / "missing.dds").string())); }), nullptr);
}
