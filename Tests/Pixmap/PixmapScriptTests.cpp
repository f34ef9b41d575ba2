/*
 * Calls the pixmap functions from Lua to check what a script sees: constants, overloads, nil
 * results and error texts. Run executes statements and gives the error message, or "" on success,
 * while Eval gives an expression's value as text. Variables set in one Run are globals that later
 * lines of the same test use, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include "../Scripting/ScriptTestSupport.h"
#include "Classes/Files/Print.h"
#include "PixmapTestSupport.h"

using namespace Orvex;

namespace
{
	// The text sol raises when no overload fits the arguments. It must match the library's wording
	// exactly.
	constexpr const char* NoMatch = "sol: no matching function call takes this number of arguments and the specified types";

	// Adds a temporary folder to the script fixture. The base is set up first and torn down last,
	// so it is there for as long as the folder is.
	class PixmapScriptTest : public Testing::ScriptTest
	{
	protected:
		std::filesystem::path dir;

		void SetUp() override
		{
			Testing::ScriptTest::SetUp();
			std::string pattern = (std::filesystem::temp_directory_path() / "orvex-pixmap-script-XXXXXX").string();
			// mkdtemp replaces the X characters in place, so it needs a writable string, and dir
			// is read from that string afterwards.
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			dir = pattern;
		}

		void TearDown() override
		{
			std::error_code ignored;
			std::filesystem::remove_all(dir, ignored);
			Testing::ScriptTest::TearDown();
		}
	};
}

TEST_F(PixmapScriptTest, PixmapsFromScripts)
{
	ASSERT_EQ(Run("p = CreatePixmap(4, 2)"), "");
	EXPECT_EQ(Eval("p.format"), "37");
	EXPECT_EQ(Eval("p.size.x .. 'x' .. p.size.y"), "4x2");
	EXPECT_EQ(Eval("p.blocksize"), "1");
	// Offset 28 is the last pixel of 4 * 2 * 4 = 32 bytes, so new pixmaps start as zeros up to the
	// end.
	EXPECT_EQ(Eval("p.pixels:PeekInt(28)"), "0");
	ASSERT_EQ(Run("p:WritePixel(1, 1, Rgba(10, 20, 30, 255))"), "");
	// Red is the lowest byte: 10, 20, 30, 255 are 0x0A, 0x14, 0x1E, 0xFF.
	EXPECT_EQ(Eval("p:ReadPixel(1, 1)"), std::to_string(0xFF1E140Au));
	EXPECT_EQ(Eval("Red(p:ReadPixel(1, 1)) + Green(p:ReadPixel(1, 1)) + Blue(p:ReadPixel(1, 1))"), "60");
	EXPECT_EQ(Eval("Alpha(Rgba(0, 0, 0, 256))"), "0");
	EXPECT_EQ(Eval("p:Convert(TEXTURE_BGRA):ReadPixel(1, 1)"), std::to_string(Rgba(30, 20, 10, 255)));
	EXPECT_EQ(Eval("p:Convert(TEXTURE_BGRA, CreatePixmap(4, 2, 44)).format"), "44");
	EXPECT_EQ(Eval("p:Downsample().size.x"), "2");
	EXPECT_EQ(Eval("CreatePixmap(iVec2(8, 4), TEXTURE_BC3).blocksize"), "4");
	EXPECT_EQ(Eval("CreatePixmap(iVec2(3, 5)).size.y"), "5");
	EXPECT_EQ(Eval("CreatePixmap(0, 5)"), "nil");
	EXPECT_EQ(Eval("TEXTURE_DEPTH .. ' ' .. TEXTURE_R16 .. ' ' .. TEXTURE_RGBA16 .. ' ' .. VK_FORMAT_R16_SNORM"), "-1002 76 97 71");
	ASSERT_EQ(Run("q = CreatePixmap(4, 2) p:CopyRect(0, 0, 2, 2, q, 2, 0)"), "");
	// The 2x2 square moves two columns right, so the pixel from (1, 1) lands on (3, 1).
	EXPECT_EQ(Eval("q:ReadPixel(3, 1)"), std::to_string(0xFF1E140Au));
	EXPECT_EQ(Eval("p:debug().format .. ' ' .. p:debug().blocks.x"), "37 4");
	// This call reaches the method, which raises its own message; the two below already fail while
	// sol matches arguments.
	EXPECT_EQ(Run("p:ReadPixel(9, 9)"), "Read pixel out of bounds.");
	EXPECT_EQ(Run("p:Convert('x')"), NoMatch);
	EXPECT_EQ(Run("CreatePixmap('a', 2)"), NoMatch);
}

TEST_F(PixmapScriptTest, LoadPixmapCountsLevelsAndLayersFromOne)
{
	const std::string path = (dir / "chain.dds").string();
	ASSERT_EQ(Run("a = CreatePixmap(8, 8) b = CreatePixmap(4, 4) assert(SaveTexture('" + path + "', TEXTURE_2D, {a, b}, 1, 4))"), "");
	EXPECT_EQ(Eval("TEXTURE_2D .. TEXTURE_3D .. TEXTURE_CUBE"), "123");
	// Level 1 is the 8x8 image and level 2 the 4x4 one. Level 3 and layer 2 lie past the end and
	// give nil.
	const std::pair<std::string, std::string> cases[] = {
		{"LoadPixmap(p).size.x", "8"},
		{"LoadPixmap(p, 1).size.x", "8"},
		{"LoadPixmap(p, 2).size.x", "4"},
		{"LoadPixmap(p, 2, 1).size.x", "4"},
		{"LoadPixmap(p, 2, 1, 4).size.x", "4"},
		{"LoadPixmap(p, 3, 1, 4)", "nil"},
		{"LoadPixmap(p, 1, 2, 4)", "nil"},
	};
	// Collected first: a pixmap still alive under the path would be the cached answer for any level.
	for (const auto& [code, expected] : cases) EXPECT_EQ(Eval("(function(p) collectgarbage() return " + code + " end)('" + path + "')"), expected) << code;
	EXPECT_EQ(Run("LoadPixmap()"), NoMatch);
}

TEST_F(PixmapScriptTest, SaveTextureFromATableSkipsOtherValues)
{
	const std::string path = (dir / "t.dds").string();
	ASSERT_EQ(Run("a = CreatePixmap(8, 8) b = CreatePixmap(4, 4) c = CreatePixmap(2, 2) d = CreatePixmap(1, 1)"), "");
	EXPECT_EQ(Eval("SaveTexture('" + path + "', 1, {a, 'text', b, 7, c, {}, d}, 1, 4)"), "true");
	const auto bytes = PixmapTest::FileBytes(dir / "t.dds");
	// The four pixmaps are written after a 128-byte header, 4 bytes for each of their 85 pixels;
	// the other values leave no gap.
	ASSERT_EQ(bytes.size(), 128u + 4 * (64 + 16 + 4 + 1));
	// Byte 28 of a DDS file is the low byte of its level count.
	EXPECT_EQ(bytes[28], 4); // four levels
	// With no pixmap in the table there is nothing to save, so the result is false rather than an
	// error.
	EXPECT_EQ(Eval("SaveTexture('" + path + "', 1, {'nothing'})"), "false");
	EXPECT_EQ(Eval("SaveTexture('" + path + "', 1, {a})"), "true");
	EXPECT_EQ(Eval("a:Save('" + (dir / "u.dds").string() + "')"), "true");
	EXPECT_TRUE(std::filesystem::exists(dir / "u.dds"));
	// No table, a bare pixmap in its place and one argument too many are each refused before
	// anything runs.
	EXPECT_EQ(Run("SaveTexture('" + path + "', 1)"), NoMatch);
	EXPECT_EQ(Run("SaveTexture('" + path + "', 1, a)"), NoMatch);
	EXPECT_EQ(Run("SaveTexture('" + path + "', 1, {a}, 1, 0, 0)"), NoMatch);
}
