/*
 * Drives the texture bindings from script: each check hands Eval a setup chunk and an expression,
 * then compares the expression's value as text.
 */
#include "AssetsTestSupport.h"

using namespace Orvex;

namespace
{
	class TextureScriptTest : public AssetsTest::ScriptFixture
	{
	};
}

TEST_F(TextureScriptTest, TextureFace)
{
	WriteDds("face.dds", 4, 2);
	const std::string load = "t = LoadTexture(\"face.dds\", 4)";
	EXPECT_EQ(Eval(load, "t.size.x .. 'x' .. t.size.y .. 'x' .. t.size.z"), "4x4x1");
	EXPECT_EQ(Eval(load, "t.format == TEXTURE_RGBA"), "true");
	EXPECT_EQ(Eval(load, "t.path:sub(-8)"), "face.dds");
	EXPECT_EQ(Eval(load, "t:debug().faces .. ' ' .. t:debug().type .. ' ' .. t:debug().path:sub(-8)"), "1 1 face.dds");
	// Textures cannot be saved through the asset; the properties are read-only.
	EXPECT_EQ(Eval(load, "t:Save('x.dds')"), "false");
	// With position 0, rfind can match only at the start, so this asks whether the result begins
	// with the error prefix.
	EXPECT_NE(Eval(load + "\nt.format = 1", "t.format").rfind("error:", 0), std::string::npos);
	EXPECT_EQ(Eval(load + "\nt:SetSubPixels(CreatePixmap(2, 2), 0, 0, 2, 2, 1, 1)", "true"), "true");
	EXPECT_EQ(Eval("", "LoadTexture('missing.dds', 4)"), "nil");
	// The first three constants join without a separator, so 123 means 1, 2 and 3.
	EXPECT_EQ(Eval("", "TEXTURE_2D .. TEXTURE_3D .. TEXTURE_CUBE .. ' ' .. TEXTURE_BGRA"), "123 44");
	// A pixmap is an asset too.
	EXPECT_EQ(Eval("p = CreatePixmap(2, 2)", "p.path"), "");
}
