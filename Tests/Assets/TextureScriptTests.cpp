#include <lua.hpp>

#include "AssetsTestSupport.h"
#include "Classes/Scripting/ScriptState.h"

using namespace Orvex;
using AssetsTest::AssetsFixture;

namespace
{
	class TextureScriptTest : public AssetsFixture
	{
	protected:
		lua_State* L = nullptr;

		void SetUp() override
		{
			AssetsFixture::SetUp();
			InitLuaState();
			L = GetScriptState();
		}

		void TearDown() override
		{
			CloseLuaState();
			AssetsFixture::TearDown();
		}

		// The value of a Lua expression as text, or the error.
		std::string Eval(const std::string& setup, const std::string& expression)
		{
			const std::string code = setup + "\n__result = tostring(" + expression + ")";
			if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0 || lua_pcall(L, 0, 0, 0) != 0)
			{
				std::string error = lua_tostring(L, -1);
				lua_pop(L, 1);
				return "error: " + error;
			}
			lua_getglobal(L, "__result");
			std::string text = lua_tostring(L, -1);
			lua_pop(L, 1);
			return text;
		}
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
	EXPECT_NE(Eval(load + "\nt.format = 1", "t.format").rfind("error:", 0), std::string::npos);
	EXPECT_EQ(Eval(load + "\nt:SetSubPixels(CreatePixmap(2, 2), 0, 0, 2, 2, 1, 1)", "true"), "true");
	EXPECT_EQ(Eval("", "LoadTexture('missing.dds', 4)"), "nil");
	EXPECT_EQ(Eval("", "TEXTURE_2D .. TEXTURE_3D .. TEXTURE_CUBE .. ' ' .. TEXTURE_BGRA"), "123 44");
	// A pixmap is an asset too.
	EXPECT_EQ(Eval("p = CreatePixmap(2, 2)", "p.path"), "");
}
