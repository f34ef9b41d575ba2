/*
 * Checks the material functions that scripts see. Each Eval runs a setup script and returns the
 * value of an expression as text, so numbers, booleans and nil are compared as strings. The main
 * difference from C++ is that script slots count from 1, so TEXTURE_DIFFUSE is 1 and stands for
 * slot 0.
 */
#include "AssetsTestSupport.h"

using namespace Orvex;

namespace
{
	class MaterialScriptTest : public AssetsTest::ScriptFixture
	{
	protected:
		void SetUp() override
		{
			ScriptFixture::SetUp();
			WriteDefaultFamily();
		}
	};
}

TEST_F(MaterialScriptTest, SlotsCountFromOne)
{
	WriteDds("base.dds", 4, 3);
	const std::string setup = "m = CreateMaterial()\nt = LoadTexture('base.dds', 4)\nm:SetTexture(t, TEXTURE_DIFFUSE)";
	EXPECT_EQ(Eval(setup, "m:GetTexture(1) == t"), "true");
	// The length is 1 because just the first slot is filled.
	EXPECT_EQ(Eval(setup, "m.texture[1] == t and m.texture[2] == nil and #m.texture"), "1");
	EXPECT_EQ(Eval(setup, "m:debug().textures[1] == t"), "true");
	EXPECT_EQ(Eval("", "TEXTURE_DIFFUSE .. TEXTURE_NORMAL .. TEXTURE_METALLIC_ROUGHNESS .. TEXTURE_DISPLACEMENT .. TEXTURE_EMISSION"), "12345");
	// Slots outside the material's 32 read nil and write nothing; slots the material has but does
	// not use are still the engine's error.
	EXPECT_EQ(Eval(setup, "tostring(m:GetTexture(0)) .. tostring(m:GetTexture(33))"), "nilnil");
	EXPECT_EQ(Eval(setup + "\nm:SetTexture(nil, 0)\nm:SetTexture(nil, 33)", "m:GetTexture(1) == t and #m.texture"), "1");
	// Script slot 17 is slot 16 in C++, the first one past the usable range, and the error text
	// comes back as Eval's result.
	EXPECT_NE(Eval(setup, "m:SetTexture(t, 17)").find("Texture index out of range"), std::string::npos);
	EXPECT_EQ(Eval(setup + "\nm:SetTexture(t, TEXTURE_EMISSION)", "m:debug().emission.x"), "1");
}

TEST_F(MaterialScriptTest, MaterialFace)
{
	const std::string setup = "m = CreateMaterial()";
	EXPECT_EQ(Eval(setup + "\nm:SetColor(0.5, 0.25, 1)", "m:debug().color.y .. ' ' .. m:debug().color.w"), "0.25 1");
	// The alpha is given explicitly here; left out, as in the line above, it stays at 1.
	EXPECT_EQ(Eval(setup + "\nm:SetColor(0.5, 0.25, 1, 0)", "m:debug().color.w"), "0");
	EXPECT_EQ(Eval(setup + "\nm:SetColor(Vec4(0, 0, 0, 0.5))", "m:debug().color.w"), "0.5");
	EXPECT_EQ(Eval(setup + "\nm:SetMetalness(0.5)\nm:SetRoughness(0.25)\nm:SetTransparent(true)", "m:debug().metalness .. ' ' .. m:debug().roughness .. ' ' .. tostring(m:debug().transparent)"), "0.5 0.25 true");
	EXPECT_EQ(Eval(setup, "m:debug().shaderfamily.path"), "Shaders/PBR.json");
	EXPECT_EQ(Eval(setup + "\nm:SetShaderFamily(nil)", "m:debug().shaderfamily"), "nil");
	EXPECT_EQ(Eval("", "Material():GetTexture(1)"), "nil");
	EXPECT_EQ(Eval("", "LoadMaterial('missing.mat', 4)"), "nil");
}
