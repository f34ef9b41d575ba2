#include <gtest/gtest.h>

#include <cmath>

#include <Orvex.h>
#include <Classes/Assets/Font.h>
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Assets/Texture.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Entities/World.h>
#include <Classes/GUI/SpritePlacement.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Models/Sprite.h>
#include <Classes/Rendering/Render/RenderModel.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>
#include <Platform/Dialogs.h>
#include <Platform/FontFace.h>

using namespace Orvex;

namespace
{
	// Runs each render command at once, so what a sprite posts can be read on its twin.
	class InterfaceSpriteManager : public Render::RenderingThreadManager
	{
	public:
		void AddCommand(Core::Command command) override
		{
			command();
		}
	};

	// A 320 x 240 interface drawn into a world, as a world's renders update it.
	class InterfaceSpriteTest : public testing::Test
	{
	protected:
		std::shared_ptr<Render::RenderingThreadManager> saved;
		std::shared_ptr<Font> font;
		std::shared_ptr<World> world;
		std::shared_ptr<Interface> ui;

		void SetUp() override
		{
			Platform::SetInteractive(false);
			auto* engine = GetGameEngine();
			saved = engine->renderingmanager;
			// Textures are made while no manager runs their commands: there is no device.
			engine->renderingmanager = nullptr;
			font = LoadFont(WString(String(Platform::DEFAULT_FONT_PATH)));
			ASSERT_NE(font, nullptr);
			ASSERT_NE(font->GetAtlas(14), nullptr);
			engine->renderingmanager = std::make_shared<InterfaceSpriteManager>();
			world = CreateWorld();
			ui = CreateInterface(world, font, iVec2(320, 240));
			ASSERT_NE(ui, nullptr);
		}

		void TearDown() override
		{
			ui.reset();
			world.reset();
			font.reset();
			GetGameEngine()->renderingmanager = saved;
		}

		// Runs the call with no manager: textures made in it post nothing, as there is no device.
		template <typename Call>
		auto Deviceless(Call&& call)
		{
			auto* engine = GetGameEngine();
			std::shared_ptr<Render::RenderingThreadManager> running = std::move(engine->renderingmanager);
			auto result = call();
			engine->renderingmanager = std::move(running);
			return result;
		}

		// What a render of the world does for its interfaces.
		void Render()
		{
			world->UpdateInterfaces();
		}

		static std::shared_ptr<Sprite> SpriteOf(const std::shared_ptr<Widget>& widget, std::size_t block)
		{
			const auto& sprites = widget->GetSprites();
			return block < sprites.size() ? sprites[block] : nullptr;
		}

		static std::shared_ptr<Material> MaterialOf(const std::shared_ptr<Sprite>& sprite)
		{
			return sprite ? sprite->mesh->GetMaterial() : nullptr;
		}
	};
}

TEST_F(InterfaceSpriteTest, BlocksBecomeSpritesSharingOneMaterialPerTextureAndBlending)
{
	ASSERT_EQ(world->interfaces.size(), 1u);
	EXPECT_EQ(world->interfaces[0].lock(), ui);
	auto narrow = CreatePanel(20, 30, 10, 40, ui->root);
	narrow->SetCornerRadius(30);
	narrow->SetColor(1, 0, 0, 1);
	auto glass = CreatePanel(40, 30, 50, 20, ui->root);
	glass->SetColor(0, 0, 1, 0.5f);
	auto picture = CreatePanel(100, 30, 50, 50, ui->root);
	auto pixmap = CreatePixmap(4, 4, TEXTURE_RGBA);
	picture->SetPixmap(pixmap);
	// The pixmap's texture, made here where no device is needed and kept for the block to find.
	const std::shared_ptr<Texture> texture = Deviceless([&] { return pixmap->GetTexture(1); });
	ASSERT_NE(texture, nullptr);
	Render();

	const auto background = SpriteOf(ui->root, 0);
	ASSERT_NE(background, nullptr);
	EXPECT_EQ(background->size, iVec2(320, 240));
	const auto opaque = MaterialOf(background);
	ASSERT_NE(opaque, nullptr);
	EXPECT_EQ(opaque->GetShaderFamily(), LoadShaderFamily(u"Shaders/WidgetBlock.json"));
	EXPECT_FALSE(opaque->GetTransparent());
	EXPECT_EQ(opaque->GetTexture(0), nullptr);

	// A radius of 30 on a 10 x 40 block is held to half the width; opaque plain blocks share.
	const auto red = SpriteOf(narrow, 0);
	ASSERT_NE(red, nullptr);
	EXPECT_EQ(red->radius, 5.0f);
	EXPECT_EQ(MaterialOf(red), opaque);
	EXPECT_EQ(red->GetColor(), Vec4(1, 0, 0, 1));
	// y up from the interface's bottom edge: 240 - 40 high - 30 down.
	EXPECT_EQ(red->GetPosition(), Vec3(20, 170, red->GetPosition().z));

	auto blue = SpriteOf(glass, 0);
	ASSERT_NE(blue, nullptr);
	ASSERT_NE(MaterialOf(blue), opaque);
	EXPECT_TRUE(MaterialOf(blue)->GetTransparent()) << "alpha below 1 blends";
	EXPECT_EQ(MaterialOf(blue)->GetTexture(0), nullptr);

	// An opaque block with a pixmap blends through the transparent material of its texture.
	const auto image = SpriteOf(picture, 1);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(picture->GetBlocks()[1].texture, texture);
	EXPECT_EQ(MaterialOf(image)->GetTexture(0), texture);
	EXPECT_TRUE(MaterialOf(image)->GetTransparent());
	EXPECT_NE(MaterialOf(image), MaterialOf(blue));

	// Tree order gives depth: the root's first sprite 0.9989, each next one 0.0001 nearer.
	EXPECT_FLOAT_EQ(background->GetPosition().z, 0.9989f);
	EXPECT_FLOAT_EQ(ui->root->GetFirstBlockDepth(), 0.9989f);
	EXPECT_FLOAT_EQ(red->GetPosition().z, 0.9988f);
	EXPECT_FLOAT_EQ(blue->GetPosition().z, 0.9987f);
	EXPECT_FLOAT_EQ(SpriteOf(picture, 0)->GetPosition().z, 0.9986f);
	EXPECT_FLOAT_EQ(image->GetPosition().z, 0.9985f);

	// The materials live while sprites show them.
	std::weak_ptr<Material> gone = MaterialOf(blue);
	blue.reset();
	glass->SetParent(nullptr);
	glass.reset();
	EXPECT_TRUE(gone.expired());
}

TEST_F(InterfaceSpriteTest, RecolouringKeepsTheSpriteAndClampsTheColour)
{
	auto panel = CreatePanel(10, 10, 60, 30, ui->root);
	panel->SetColor(0, 1, 0, 1);
	Render();
	const auto sprite = SpriteOf(panel, 0);
	ASSERT_NE(sprite, nullptr);
	const auto material = MaterialOf(sprite);

	// The hovered slider track is 1.5 times the track, alpha too: the sprite takes at most 1.
	panel->SetColor(ui->colors[10]);
	Render();
	EXPECT_EQ(SpriteOf(panel, 0), sprite);
	EXPECT_EQ(MaterialOf(sprite), material);
	EXPECT_EQ(sprite->GetColor(), Vec4(0.6f, 0.6f, 0.6f, 1));
	panel->SetColor(1.5f, 0.25f, -1, 1);
	Render();
	EXPECT_EQ(sprite->GetColor(), Vec4(1, 0.25f, 0, 1));

	// Turning translucent blends from then on; the sprite stays.
	panel->SetColor(0, 1, 0, 0.5f);
	Render();
	EXPECT_EQ(SpriteOf(panel, 0), sprite);
	EXPECT_TRUE(MaterialOf(sprite)->GetTransparent());

	// Another size or radius makes a new sprite; a move only moves it.
	panel->SetShape(20, 10, 60, 30);
	Render();
	EXPECT_EQ(SpriteOf(panel, 0), sprite);
	EXPECT_EQ(sprite->GetPosition().x, 20.0f);
	panel->SetShape(20, 10, 80, 30);
	Render();
	ASSERT_NE(SpriteOf(panel, 0), sprite);
	EXPECT_EQ(SpriteOf(panel, 0)->size, iVec2(80, 30));
}

TEST_F(InterfaceSpriteTest, TextSpritesFollowTheirBlocksText)
{
	auto label = CreateLabel(u"Hello", 10, 20, 200, 30, ui->root, LABEL_CENTER | LABEL_MIDDLE);
	Render();
	const auto text = SpriteOf(label, 0);
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(text->text, u"Hello");
	EXPECT_EQ(text->fontsize, 14);
	EXPECT_EQ(text->spacing, 1.5f);
	const auto material = MaterialOf(text);
	EXPECT_EQ(material->GetShaderFamily(), LoadShaderFamily(u"Shaders/WidgetBlock.json"));
	EXPECT_EQ(material->GetTexture(0), font->GetAtlas(14));
	EXPECT_TRUE(material->GetTransparent());
	// Centred in the block in both directions, the line's foot as its y.
	const iVec2 measured(font->GetTextWidth(u"Hello", 14), int32_t(font->GetHeight(14) * 1.5f));
	const Vec3 at = text->GetPosition();
	EXPECT_EQ(at.x, float(10 + std::lround((200 - measured.x) * 0.5)));
	EXPECT_EQ(at.y, float(240 - 20 - std::lround((30 - measured.y) * 0.5) - measured.y));

	// New text goes into the same sprite and material.
	label->SetText(u"Hi");
	Render();
	EXPECT_EQ(SpriteOf(label, 0), text);
	EXPECT_EQ(text->text, u"Hi");
	EXPECT_EQ(MaterialOf(text), material);

	// Emptied, the label hides its block and keeps the sprite; a new empty label gets none.
	label->SetText(u"");
	Render();
	EXPECT_EQ(SpriteOf(label, 0), text);
	EXPECT_TRUE(text->GetHidden());
	auto empty = CreateLabel(u"", 10, 60, 200, 30, ui->root);
	Render();
	EXPECT_EQ(SpriteOf(empty, 0), nullptr);

	// Another pixel size needs that size's atlas: a new sprite.
	label->SetText(u"Hi");
	label->SetFontScale(2.0f);
	ASSERT_NE(Deviceless([&] { return font->GetAtlas(28); }), nullptr);
	Render();
	ASSERT_NE(SpriteOf(label, 0), nullptr);
	EXPECT_NE(SpriteOf(label, 0), text);
	EXPECT_EQ(SpriteOf(label, 0)->fontsize, 28);
	EXPECT_EQ(MaterialOf(SpriteOf(label, 0))->GetTexture(0), font->GetAtlas(28));
}

TEST_F(InterfaceSpriteTest, HiddenWidgetsHideTheirSpritesAndClipRegionsFollowTheParent)
{
	auto box = CreatePanel(100, 50, 100, 60, ui->root);
	// Half of the kid lies right of the box: it is clipped to the box's edge.
	auto kid = CreatePanel(60, 10, 80, 20, box);
	kid->SetColor(1, 1, 0, 1);
	Render();
	const auto inner = SpriteOf(kid, 0);
	ASSERT_NE(inner, nullptr);
	EXPECT_EQ(kid->GetVisibleRect(), iVec4(0, 0, 40, 20));
	const auto node = inner->GetRenderModel();
	EXPECT_TRUE(node->clipped);
	EXPECT_EQ(node->clipRegion, iVec4(160, 60, 40, 20)) << "the visible part, in interface pixels";

	box->SetHidden(true);
	Render();
	EXPECT_TRUE(SpriteOf(box, 0)->GetHidden());
	EXPECT_TRUE(inner->GetHidden());
	box->SetHidden(false);
	Render();
	EXPECT_FALSE(SpriteOf(box, 0)->GetHidden());
	EXPECT_FALSE(inner->GetHidden());

	// Pushed wholly outside, the kid's visible rectangle is empty and its sprite stays as it was.
	kid->SetShape(200, 10, 80, 20);
	Render();
	EXPECT_EQ(kid->GetVisibleRect().z, 0);
	EXPECT_EQ(SpriteOf(kid, 0), inner);
	EXPECT_FALSE(inner->GetHidden());

	// A world's interface that is gone is dropped from its list.
	ui.reset();
	box.reset();
	kid.reset();
	Render();
	EXPECT_TRUE(world->interfaces.empty());
}
