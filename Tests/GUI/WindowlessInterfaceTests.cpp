#include "GuiFixture.h"

#include <Classes/Assets/Font.h>
#include <Classes/Assets/Texture.h>
#include <Classes/GUI/SpritePlacement.h>
#include <Platform/FontFace.h>

using namespace Orvex;

namespace
{
	// An interface without a window, as a 3-D interface is, beside the window one of the fixture.
	class WindowlessInterfaceTest : public GuiFixture
	{
	protected:
		std::shared_ptr<Font> font = LoadFont(WString(String(Platform::DEFAULT_FONT_PATH)));
		std::shared_ptr<Interface> flat;

		void SetUp() override
		{
			GuiFixture::SetUp();
			flat = CreateInterface(std::shared_ptr<World>(), font, iVec2(640, 480));
			ASSERT_NE(flat, nullptr);
		}

		bool Dirty(const std::shared_ptr<Widget>& widget) const
		{
			for (const auto& entry : flat->dirty)
			{
				if (entry.lock() == widget) return true;
			}
			return false;
		}
	};

	class SpritePlacementTest : public testing::Test
	{
	};

	WidgetBlock Block(iVec2 position, iVec2 size)
	{
		WidgetBlock block;
		block.SetShape(position, size);
		block.hidden = false;
		return block;
	}
}

TEST_F(WindowlessInterfaceTest, SizeLayoutAndTextComeFromTheInterface)
{
	ASSERT_NE(font, nullptr);
	EXPECT_EQ(flat->GetWindow(), nullptr);
	EXPECT_EQ(flat->root->GetSize(), iVec2(640, 480));
	EXPECT_NE(flat->checkicon, nullptr);
	auto stretched = CreatePanel(10, 10, 620, 460, flat->root);
	stretched->SetLayout(1, 1, 1, 1);
	flat->SetSize(iVec2(800, 600));
	EXPECT_EQ(flat->root->GetSize(), iVec2(800, 600));
	EXPECT_EQ(stretched->GetSize(), iVec2(780, 580));
	// An interface on a window follows its window instead.
	ui->SetSize(iVec2(10, 10));
	EXPECT_EQ(ui->root->GetSize(), iVec2(800, 600));

	// Text is measured in the interface's font at the font scale x 14 x the interface's scale.
	EXPECT_EQ(flat->GetTextWidth(nullptr, 1.0f, u"Sprite text", 0), font->GetTextWidth(u"Sprite text", 14));
	EXPECT_EQ(flat->GetTextHeight(nullptr, 1.0f, 0), int32_t(font->GetHeight(14) * 1.5f));
	flat->scale = 2.0f;
	EXPECT_EQ(flat->GetTextWidth(nullptr, 1.0f, u"Sprite text", 0), font->GetTextWidth(u"Sprite text", 28));
	EXPECT_EQ(SpritePlacement::TextPixels(1.25f, 2.0f), 35);
}

TEST_F(WindowlessInterfaceTest, ChangedWidgetsWaitInTheDirtySetUntilUpdate)
{
	flat->Update();
	EXPECT_TRUE(flat->dirty.empty());
	auto label = CreateLabel(u"", 10, 10, 200, 30, flat->root);
	EXPECT_TRUE(Dirty(label));
	flat->Update();
	label->SetText(u"changed");
	label->SetText(u"changed again");
	EXPECT_EQ(flat->dirty.size(), 1u);
	// Locked: nothing is updated, the set waits.
	flat->LockRedraw();
	flat->Update();
	EXPECT_EQ(flat->dirty.size(), 1u);
	flat->UnlockRedraw();
	flat->Update();
	EXPECT_TRUE(flat->dirty.empty());
	EXPECT_EQ(label->GetBlocks()[0].text, u"changed again");
	EXPECT_FALSE(label->GetBlocks()[0].hidden);

	// Widgets that are gone leave nothing behind; window interfaces keep no set at all.
	for (int i = 0; i < 100; ++i) CreatePanel(0, 0, 10, 10, flat->root)->SetParent(nullptr);
	flat->Update();
	EXPECT_TRUE(flat->dirty.empty());
	for (int i = 0; i < 100; ++i) CreatePanel(0, 0, 10, 10, Root())->SetText(u"x");
	EXPECT_TRUE(ui->dirty.empty());
}

TEST_F(WindowlessInterfaceTest, ImagesOfInterfacesWithoutWindows)
{
	auto panel = CreatePanel(0, 0, 50, 50, flat->root);
	auto rgb = CreatePixmap(4, 4, TEXTURE_RGB);
	panel->SetPixmap(rgb);
	ASSERT_NE(panel->GetPixmap(), nullptr);
	EXPECT_EQ(panel->GetPixmap()->format, TEXTURE_RGBA);
	auto texture = std::make_shared<Texture>();
	ASSERT_TRUE(texture->Initialize(64, 32, TEXTURE_RGBA, 0, 1, 1, 1, 1));
	panel->SetTexture(texture);
	EXPECT_EQ(panel->GetTexture(), texture);
	// The pixmap standing for the texture has its size and answers with it.
	ASSERT_NE(panel->GetPixmap(), nullptr);
	EXPECT_EQ(panel->GetPixmap()->size, iVec2(64, 32));
	EXPECT_EQ(panel->GetPixmap()->textures[1000015000].lock(), texture);
	panel->SetPixmap(rgb);
	EXPECT_EQ(panel->GetTexture(), nullptr);
	panel->SetTexture(texture);
	panel->SetTexture(nullptr);
	EXPECT_EQ(panel->GetPixmap(), nullptr);
	EXPECT_EQ(panel->GetTexture(), nullptr);

	// On a window a texture is refused and the image stays.
	// Shared with the listener, which outlives the test body: the font prints as it goes.
	auto printed = std::make_shared<std::vector<WString>>();
	ListenEvent(EVENT_PRINT, nullptr, EventFunction([printed](const Event& event) {
		printed->push_back(event.text);
		return true;
	}));
	auto onwindow = CreatePanel(0, 0, 50, 50, Root());
	onwindow->SetPixmap(rgb);
	onwindow->SetTexture(std::make_shared<Texture>());
	EXPECT_EQ(onwindow->GetPixmap(), rgb);
	EXPECT_EQ(onwindow->GetTexture(), nullptr);
	ASSERT_EQ(printed->size(), 1u);
	EXPECT_EQ((*printed)[0], u"Error: Widget::SetTexture can only be used with a 3D interface");
}

TEST_F(SpritePlacementTest, BlocksStandOnTheInterfacesBottomEdge)
{
	// A 40 x 20 rectangle 5 px below the top of a widget at (100, 50), interface 480 high.
	WidgetBlock rect = Block(iVec2(0, 5), iVec2(40, 20));
	EXPECT_EQ(SpritePlacement::Position(rect, iVec2(100, 50), 480, iVec2()), Vec2(100, 480 - 20 - 5 - 50));
	// A block at the very top reaches the top edge.
	EXPECT_EQ(SpritePlacement::Position(Block(iVec2(0, 0), iVec2(10, 480)), iVec2(0, 0), 480, iVec2()), Vec2(0, 0));

	WidgetBlock text = Block(iVec2(0, 0), iVec2(100, 40));
	text.SetText(u"x");
	const iVec2 textsize(30, 15);
	const struct
	{
		int32_t alignment;
		Vec2 expected;
	} cases[] = {
		{TEXT_LEFT | TEXT_TOP, Vec2(10, 480 - 0 - 20 - 15)},
		{TEXT_CENTER | TEXT_MIDDLE, Vec2(10 + 35, 480 - (20 + 13) - 15)},
		{TEXT_RIGHT | TEXT_BOTTOM, Vec2(10 + 70, 480 - (20 + 25) - 15)},
	};
	for (const auto& c : cases)
	{
		text.alignment = c.alignment;
		EXPECT_EQ(SpritePlacement::Position(text, iVec2(10, 20), 480, textsize), c.expected) << c.alignment;
	}
}

TEST_F(SpritePlacementTest, RadiusColourMaterialAndDepth)
{
	WidgetBlock rect = Block(iVec2(0, 0), iVec2(10, 40));
	rect.radius = 30;
	EXPECT_EQ(SpritePlacement::Radius(rect), 5);
	rect.radius = 0;
	EXPECT_EQ(SpritePlacement::Radius(rect), 0);

	rect.color = Vec4(0.6f, 0.6f, 0.6f, 1.5f);
	EXPECT_EQ(SpritePlacement::Color(rect), Vec4(0.6f, 0.6f, 0.6f, 1));
	rect.color = Vec4(-1, 2, 0.5f, 0.5f);
	EXPECT_EQ(SpritePlacement::Color(rect), Vec4(0, 1, 0.5f, 0.5f));
	EXPECT_TRUE(SpritePlacement::Transparent(rect, false));
	rect.color = Vec4(1, 1, 1, 1);
	EXPECT_FALSE(SpritePlacement::Transparent(rect, false));
	EXPECT_TRUE(SpritePlacement::Transparent(rect, true));

	EXPECT_FLOAT_EQ(SpritePlacement::Depth(1), 0.9989f);
	EXPECT_FLOAT_EQ(SpritePlacement::Depth(2), 0.9988f);
	EXPECT_EQ(SpritePlacement::ClipRegion(iVec4(0, 5, 100, 20), iVec2(30, 40)), iVec4(30, 45, 100, 20));

	// Layout and shape record the distances as (x, -x, y, -y).
	rect.SetShape(iVec2(7, 9), iVec2(1, 1));
	EXPECT_EQ(rect.edgedistance, (std::array<int32_t, 4>{7, -7, 9, -9}));
	rect.SetLayout(0, 1, 0, 1);
	EXPECT_EQ(rect.layout, (std::array<int32_t, 4>{0, 1, 0, 1}));
}
