#include "ModelsTestSupport.h"

#include <filesystem>
#include <sstream>

#include <Classes/Assets/Font.h>
#include <Classes/Assets/Texture.h>
#include <Classes/Models/SpriteGeometry.h>

#include "../Assets/FontTestSupport.h"

using namespace Orvex;
using namespace ModelsTest;

namespace
{
	class SpriteGeometryTest : public MeshFixture
	{
	protected:
		std::filesystem::path dir;

		void SetUp() override
		{
			MeshFixture::SetUp();
			std::string pattern = (std::filesystem::temp_directory_path() / "orvex-sprite-XXXXXX").string();
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			dir = pattern;
		}

		void TearDown() override
		{
			std::error_code ignored;
			std::filesystem::remove_all(dir, ignored);
			MeshFixture::TearDown();
		}

		// DejaVu cut to the code points, prepared at the size. The atlas's texture commands are
		// dropped: there is no device to run them.
		std::shared_ptr<Font> CutFont(const std::string& unicodes, int32_t size)
		{
			const auto path = FontReference::CutFont(dir, "cut.ttf", unicodes);
			auto* engine = GetGameEngine();
			engine->renderingmanager = nullptr;
			testing::internal::CaptureStdout();
			auto font = LoadFont(WString(path.string()), LOAD_UNMANAGED);
			if (font) font->PrepareSize(size);
			testing::internal::GetCapturedStdout();
			engine->renderingmanager = manager;
			return font;
		}

		static std::shared_ptr<Mesh> Text(Font& font, const WString& text, int32_t alignment, std::string* printed = nullptr, float spacing = 1.5f)
		{
			auto mesh = CreateMesh(3, {}, {});
			const auto atlas = font.GetAtlas(14);
			testing::internal::CaptureStdout();
			BuildSpriteText(*mesh, font, text, 14, alignment, iVec2(atlas->GetWidth(), atlas->GetHeight()), spacing);
			const std::string out = testing::internal::GetCapturedStdout();
			if (printed) *printed = out;
			return mesh;
		}
	};

	::testing::AssertionResult Near(const Vec3& actual, const Vec3& expected)
	{
		if (actual.DistanceToPoint(expected) < 1e-4f) return ::testing::AssertionSuccess();
		std::ostringstream text;
		text << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x << ", " << expected.y << ", " << expected.z << ")";
		return ::testing::AssertionFailure() << text.str();
	}
}

TEST_F(SpriteGeometryTest, RectanglesFollowTheirTables)
{
	struct Case
	{
		const char* name;
		float w, h;
		bool outline;
		float radius;
		int32_t polygon;
		uint32_t vertices, primitives;
		std::vector<std::pair<uint32_t, Vec3>> at; // vertex index, position
	};
	const Case cases[] = {
		{"filled square", 100, 50, false, 0, 3, 4, 2, {{0, {0, 0, 0}}, {2, {100, 50, 0}}}},
		{"radius 1.9 stays square", 100, 50, false, 1.9f, 3, 4, 2, {{1, {100, 0, 0}}}},
		{"negative radius stays square", 100, 50, true, -4, 2, 4, 4, {{0, {1, 0, 0}}}},
		{"outline square", 100, 50, true, 0, 2, 4, 4, {{0, {1, 0, 0}}, {1, {100, 0, 0}}, {2, {100, 49.5f, 0}}, {3, {1, 49.5f, 0}}}},
		{"radius 2 outline", 100, 50, true, 2, 2, 16, 16, {}},
		{"radius 2 fill", 100, 50, false, 2, 3, 17, 16, {}},
		{"filled radius 10", 100, 50, false, 10, 3, 49, 48, {{0, {50, 25, 0}}, {1, {10, 0, 0}}, {2, {89, 0, 0}}}},
		{"outline radius 4", 100, 50, true, 4, 2, 24, 24, {{0, {4, 2, 0}}, {6, {98, 46, 0}}}},
		// The rounded outline truncates the size and shifts by the height as given.
		{"fractional outline", 100.5f, 50.5f, true, 4, 2, 24, 24, {{0, {4, 2.5f, 0}}, {6, {98, 46.5f, 0}}}},
		{"fractional fill", 100.5f, 50.5f, false, 10, 3, 49, 48, {{0, {50.25f, 25.25f, 0}}, {2, {89.5f, 0, 0}}}},
	};
	for (const Case& c : cases)
	{
		auto mesh = CreateMesh(c.polygon, {}, {});
		BuildSpriteRectangle(*mesh, c.w, c.h, c.outline, c.radius);
		EXPECT_EQ(mesh->CountVertices(), c.vertices) << c.name;
		EXPECT_EQ(mesh->indices.size(), size_t(c.primitives) * size_t(c.polygon)) << c.name;
		for (const auto& [index, position] : c.at)
		{
			ASSERT_LT(index, mesh->CountVertices()) << c.name;
			EXPECT_TRUE(Near(mesh->vertices[index].position, position)) << c.name << " vertex " << index;
		}
		// Every index names a vertex, and the bounds hold every vertex.
		for (uint32_t index : mesh->indices) ASSERT_LT(index, mesh->CountVertices()) << c.name;
		for (const Vertex& v : mesh->vertices) EXPECT_TRUE(mesh->bounds.IntersectsPoint(v.position)) << c.name;
	}
}

TEST_F(SpriteGeometryTest, FilledShapesWindAndMapAsTheirTablesSay)
{
	auto square = CreateMesh(3, {}, {});
	BuildSpriteRectangle(*square, 10, 20, false, 0);
	EXPECT_EQ(square->indices, (std::vector<uint32_t>{2, 1, 0, 0, 3, 2}));
	EXPECT_EQ(square->vertices[0].texcoords.x, 0.0f);
	EXPECT_EQ(square->vertices[0].texcoords.y, 1.0f);
	EXPECT_EQ(square->vertices[2].texcoords.y, 0.0f);
	EXPECT_EQ(square->vertices[0].normal, Vec3(0, 0, -1));

	// A fan around the centre, whose normal is zero, closing from vertex 1 to the last.
	auto round = CreateMesh(3, {}, {});
	BuildSpriteRectangle(*round, 100, 50, false, 10);
	EXPECT_EQ(round->vertices[0].normal, Vec3());
	const size_t last = round->indices.size() - 3;
	EXPECT_EQ((std::vector<uint32_t>(round->indices.begin(), round->indices.begin() + 3)), (std::vector<uint32_t>{2, 1, 0}));
	EXPECT_EQ((std::vector<uint32_t>(round->indices.begin() + long(last), round->indices.end())), (std::vector<uint32_t>{1, 48, 0}));
	// The arcs keep inside the rectangle.
	for (const Vertex& v : round->vertices)
	{
		EXPECT_GE(v.position.x, -1e-4f);
		EXPECT_LE(v.position.x, 99.0f + 1e-4f);
		EXPECT_GE(v.position.y, -1e-4f);
		EXPECT_LE(v.position.y, 50.0f + 1e-4f);
	}
}

TEST_F(SpriteGeometryTest, TextQuadsStandOnTheBaselineAndAlign)
{
	auto font = CutFont("U+20,U+41-43", 14);
	ASSERT_NE(font, nullptr);
	const auto& glyphs = font->glyphs[14];
	const Font::Glyph& a = glyphs.at(65);
	const Font::Glyph& b = glyphs.at(66);

	auto two = Text(*font, u"AB", 0);
	EXPECT_EQ(two->CountVertices(), 8u);
	EXPECT_EQ(two->indices.size(), 12u);
	EXPECT_TRUE(Near(two->vertices[0].position, Vec3(float(a.bearingX - 1), float(a.bearingY - a.height), 0)));
	EXPECT_TRUE(Near(two->vertices[2].position, Vec3(float(a.bearingX + a.width), float(a.bearingY), 0)));
	// The second quad starts one advance on.
	EXPECT_TRUE(Near(two->vertices[4].position, Vec3(float(a.advance + b.bearingX - 1), float(b.bearingY - b.height), 0)));
	// One texel more on every side of the glyph's rectangle.
	const float tx = 1.0f / float(font->GetAtlas(14)->GetWidth());
	EXPECT_FLOAT_EQ(two->vertices[0].texcoords.x, a.texcoords.x - tx);
	EXPECT_FLOAT_EQ(two->vertices[0].texcoords.y, a.texcoords.w + tx);
	EXPECT_EQ((std::vector<uint32_t>(two->indices.begin(), two->indices.begin() + 6)), (std::vector<uint32_t>{0, 2, 1, 3, 2, 0}));

	// Right-aligned: the first line starts where its width falls short of the widest.
	auto right = Text(*font, u"A\nBC", 2);
	ASSERT_EQ(right->CountVertices(), 12u);
	const float start = float(font->GetTextWidth(u"BC", 14) - font->GetTextWidth(u"A", 14));
	EXPECT_FLOAT_EQ(right->vertices[0].position.x, start + float(a.bearingX - 1));
	EXPECT_FLOAT_EQ(right->vertices[4].position.x, float(b.bearingX - 1));
	auto centred = Text(*font, u"A\nBC", 1);
	EXPECT_FLOAT_EQ(centred->vertices[0].position.x, start * 0.5f + float(a.bearingX - 1));

	// Line k stands k x spacing x height lower: at the interfaces' 1.5 that is one line height
	// (the font's line over 96, times 1.5), so the second line's tops stay below the first's
	// baseline; spacing 0 puts every line on one baseline.
	const float drop = 1.5f * font->GetHeight(14);
	auto stacked = Text(*font, u"A\nA", 0);
	ASSERT_EQ(stacked->CountVertices(), 8u);
	EXPECT_FLOAT_EQ(stacked->vertices[4].position.y, stacked->vertices[0].position.y - drop);
	EXPECT_FLOAT_EQ(stacked->vertices[6].position.y, float(a.bearingY) - drop);
	EXPECT_LT(stacked->vertices[6].position.y, 0.0f);
	auto flat = Text(*font, u"A\nA", 0, nullptr, 0.0f);
	EXPECT_FLOAT_EQ(flat->vertices[4].position.y, flat->vertices[0].position.y);

	// A character the face lacks takes the space's glyph; a final line feed draws nothing.
	auto missing = Text(*font, u"AzA\n", 0);
	ASSERT_EQ(missing->CountVertices(), 12u);
	EXPECT_FLOAT_EQ(missing->vertices[8].position.x, float(a.advance + glyphs.at(32).advance + a.bearingX - 1));
}

TEST_F(SpriteGeometryTest, WithoutASpaceAMissingCharacterIsSkippedAndNamed)
{
	auto font = CutFont("U+41-43", 14);
	ASSERT_NE(font, nullptr);
	ASSERT_FALSE(font->glyphs[14].contains(32));
	std::string printed;
	auto mesh = Text(*font, u"AzB", 0, &printed);
	EXPECT_EQ(mesh->CountVertices(), 8u);
	EXPECT_NE(printed.find("Error: Font is missing character 122."), std::string::npos) << printed;
	// No advance for the skipped character.
	EXPECT_FLOAT_EQ(mesh->vertices[4].position.x, float(font->glyphs[14].at(65).advance + font->glyphs[14].at(66).bearingX - 1));
}
