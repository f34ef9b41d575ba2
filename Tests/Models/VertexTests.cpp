/*
 * Checks the field values of new vertices, the strict ordering given by the vertex less-than
 * operator, and that a new Lod starts empty. The ordering test is table driven: each row edits two
 * vertices that start out equal, then compares them both ways, so a tie fails just as a reversed
 * order does. The tests need no world or fixture.
 */
#include <gtest/gtest.h>

#include <functional>

#include <Classes/Models/Lod.h>
#include <Classes/Models/Vertex.h>

using namespace Orvex;

TEST(VertexTest, NewVerticesHoldTheDefaultsAndTheConstructorFillsOnlyItsFields)
{
	const Vertex plain;
	EXPECT_EQ(plain.color, Vec4(1, 1, 1, 1));
	EXPECT_EQ(plain.displacement, 1.0f);
	EXPECT_EQ(plain.texcoords, Vec4());
	EXPECT_EQ(plain.boneweights, Vec4());

	const Vertex made(Vec3(1, 2, 3), Vec3(0, 1, 0), Vec2(0.25f, 0.75f), 0.5f);
	EXPECT_EQ(made.position, Vec3(1, 2, 3));
	EXPECT_EQ(made.normal, Vec3(0, 1, 0));
	EXPECT_EQ(made.texcoords, Vec4(0.25f, 0.75f, 0, 0));
	EXPECT_EQ(made.displacement, 0.5f);
	EXPECT_EQ(made.color, Vec4(1, 1, 1, 1));
	EXPECT_EQ(made.tangent, Vec3());
}

TEST(VertexTest, OrderingComparesFieldsInTurnWithBoneInfluencesDescending)
{
	// The two functions edit separate vertices that start out equal. Where a row tests precedence,
	// the later field argues for the opposite order: in the position row, z of -1 against 0 must
	// win although normal x is 5 against -5.
	struct Case
	{
		const char* name;
		std::function<void(Vertex&)> first;
		std::function<void(Vertex&)> second;
	};
	// In each case the first vertex orders before the second.
	const Case cases[] = {
		{"smaller displacement", [](Vertex& v) { v.displacement = 0.5f; }, [](Vertex& v) { v.displacement = 1.0f; }},
		{"position before normal", [](Vertex& v) { v.position.z = -1; v.normal.x = 5; }, [](Vertex& v) { v.normal.x = -5; }},
		{"normal before displacement", [](Vertex& v) { v.normal.y = -1; v.displacement = 9; }, [](Vertex& v) { v.displacement = 0; }},
		{"displacement before texture coordinates", [](Vertex& v) { v.displacement = 0; v.texcoords.x = 9; }, [](Vertex& v) { v.texcoords.x = -9; }},
		{"second texture set", [](Vertex& v) { v.texcoords.w = 1; }, [](Vertex& v) { v.texcoords.w = 2; }},
		{"tangent before bitangent", [](Vertex& v) { v.tangent.x = 1; v.bitangent.x = 9; }, [](Vertex& v) { v.tangent.x = 2; }},
		{"heavier weight first", [](Vertex& v) { v.boneweights = Vec4(1, 0, 0, 0); }, [](Vertex& v) { v.boneweights = Vec4(0.5f, 0.5f, 0, 0); }},
		{"higher bone index first", [](Vertex& v) { v.boneindices[1] = 3; }, [](Vertex& v) { v.boneindices[1] = 2; }},
		{"weights before indices", [](Vertex& v) { v.boneweights.x = 1; }, [](Vertex& v) { v.boneindices[0] = 9; }},
	};
	for (const Case& c : cases)
	{
		Vertex a, b;
		// Rows that leave the indices alone tie on this 1. In the last row it stands against 9,
		// which would order first if indices were compared before weights.
		a.boneindices[0] = b.boneindices[0] = 1;
		c.first(a);
		c.second(b);
		EXPECT_TRUE(a < b) << c.name;
		EXPECT_FALSE(b < a) << c.name;
	}

	// Colour and seam normal take no part: such vertices are equivalent.
	Vertex a, b;
	a.color = Vec4(0, 0, 0, 0);
	b.seamnormal = Vec3(1, 0, 0);
	EXPECT_FALSE(a < b);
	EXPECT_FALSE(b < a);
}

TEST(LodTest, ANewLevelHoldsNoMeshes)
{
	const auto lod = std::make_shared<Lod>();
	EXPECT_TRUE(lod->meshes.empty());
	EXPECT_EQ(lod->classname, "Lod");
}
