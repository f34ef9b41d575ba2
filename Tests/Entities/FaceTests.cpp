#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "EntitiesTestSupport.h"

#include "Classes/Assets/Material.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Math/ConvexHull.h"
#include "Classes/Math/Mat4.h"
#include "Classes/Models/Mesh.h"
#include "Classes/SceneObjects/Face.h"

using namespace Orvex;
using Orvex::Testing::RaisedBy;

namespace
{
	// A hull with one face whose plane has the given normal: a triangle through the origin
	// perpendicular to it, and a fourth vertex behind so Orient keeps the normal.
	std::shared_ptr<Face> FaceFacing(std::shared_ptr<Core::ConvexHull>& hull, const Vec3& normal)
	{
		hull = CreateConvexHull();
		const Vec3 n = normal.Normalize();
		const Vec3 helper = std::fabs(n.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
		const Vec3 a = n.Cross(helper).Normalize();
		const Vec3 b = n.Cross(a);
		// Counter-clockwise seen from the normal's side.
		for (const Vec3& p : {a, b, a * -1.0f}) hull->AddVertex(p.x, p.y, p.z);
		hull->AddVertex(-n.x, -n.y, -n.z);
		auto face = hull->AddFace();
		for (int32_t v : {0, 1, 2}) face->AddVertex(v);
		face->UpdatePlane();
		return face;
	}

	std::shared_ptr<Texture> FaceTestTexture(int32_t width, int32_t height)
	{
		return CreateTexture(TEXTURE_2D, width, height, TEXTURE_RGBA);
	}
}

TEST(FaceTest, ANewFaceHasTheDefaults)
{
	auto hull = CreateConvexHull();
	const auto face = hull->AddFace();
	EXPECT_EQ(face->GetTextureScale(), Vec2(1, 1));
	EXPECT_EQ(face->GetTextureOffset(), Vec2(0, 0));
	EXPECT_EQ(face->GetTextureRotation(), Vec2(0, 0));
	EXPECT_EQ(face->GetMaterial(), nullptr);
	EXPECT_EQ(face->GetSmoothGroups(), 0);
	EXPECT_FALSE(face->GetHidden());
	EXPECT_FALSE(face->GetMarked());
	EXPECT_EQ(face->plane, Plane());
	EXPECT_EQ(face->GetTextureMapping(0), Plane());
	EXPECT_EQ(face->GetTextureMapping(1), Plane());
	EXPECT_EQ(face->GetUserPointer(1), nullptr);
	EXPECT_EQ(face->GetIndex(), 0);
}

// The automatic projection follows the axis the world normal leans on most, ties going to y over
// x and to z over both.
TEST(FaceTest, TheFirstTexCoordUpdateProjectsAlongTheDominantAxis)
{
	struct Case
	{
		Vec3 normal;
		Vec3 u;
		Vec3 v;
	};
	const Case cases[] = {
		{{0.7f, 0.7f, 0.1f}, {1, 0, 0}, {0, 0, -1}},
		{{0.7f, 0.1f, 0.7f}, {-1, 0, 0}, {0, -1, 0}},
		{{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
		{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
		{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},
		{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
	};
	for (const Case& c : cases)
	{
		std::shared_ptr<Core::ConvexHull> hull;
		const auto face = FaceFacing(hull, c.normal);
		face->UpdateTexCoords(Mat4());
		EXPECT_TRUE(face->mappinginitialised);
		EXPECT_EQ(face->baseU, Plane(c.u.x, c.u.y, c.u.z, 0)) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
		EXPECT_EQ(face->baseV, Plane(c.v.x, c.v.y, c.v.z, 0));
		// The working planes stay the base planes; the derived ones are kept apart.
		EXPECT_EQ(face->GetTextureMapping(0), face->baseU);
	}
	// The projection is made in world space: a face turned by the matrix projects on its new axis.
	std::shared_ptr<Core::ConvexHull> hull;
	const auto face = FaceFacing(hull, Vec3(1, 0, 0));
	Mat4 turn;
	turn.MakeRotationZ(90);
	face->UpdateTexCoords(turn);
	EXPECT_EQ(face->baseV, Plane(0, 0, -1, 0));
	// Only the first call projects.
	face->baseU = Plane(0, 1, 0, 0);
	face->UpdateTexCoords(Mat4());
	EXPECT_EQ(face->baseU, Plane(0, 1, 0, 0));
}

TEST(FaceTest, RotationSizeScaleAndOffsetDeriveTheMapping)
{
	std::shared_ptr<Core::ConvexHull> hull;
	const auto face = FaceFacing(hull, Vec3(0, 0, 1));
	face->mappinginitialised = true;
	face->baseU = Plane(1, 0, 0, 0);
	face->baseV = Plane(0, 1, 0, 0);
	face->SetTextureRotation(90);
	face->UpdateTexCoords(Mat4());
	// Rotation 90: U' = V and V' = -U.
	EXPECT_NEAR(face->rotatedU.y, 1.0f, 1e-6f);
	EXPECT_NEAR(face->rotatedU.x, 0.0f, 1e-6f);
	EXPECT_NEAR(face->rotatedV.x, -1.0f, 1e-6f);
	EXPECT_NEAR(face->rotatedV.y, 0.0f, 1e-6f);

	// A 512 x 256 texture, mapping scale (1, 1), face scale (2, 1): factor (0.5, 0.25), U divided
	// by 1.0 and V by 0.25; then the offset is added to d.
	auto material = CreateMaterial();
	material->SetTexture(FaceTestTexture(512, 256), 0);
	face->SetMaterial(material);
	face->SetTextureRotation(0);
	face->SetTextureScale(2, 1);
	face->SetTextureOffset(0.25f, 0.5f);
	face->UpdateTexCoords(Mat4());
	EXPECT_EQ(face->texturesizefactor, Vec2(0.5f, 0.25f));
	EXPECT_EQ(face->scaledU, Plane(1, 0, 0, 0));
	EXPECT_EQ(face->scaledV, Plane(0, 4, 0, 0));
	EXPECT_EQ(face->mappedU, Plane(1, 0, 0, 0.25f));
	EXPECT_EQ(face->mappedV, Plane(0, 4, 0, 0.5f));

	// The face mesh's coordinates follow the derived planes at the world position of each corner.
	Mat4 moved;
	moved.t = Vec4(3, 0, 0, 1);
	face->BuildMesh(moved);
	for (int32_t k = 0; k < face->CountVertices(); ++k)
	{
		const Vec3 p = hull->vertices[std::size_t(face->GetVertex(k))] + Vec3(3, 0, 0);
		EXPECT_NEAR(face->GetTexCoords(k, 0).x, p.x + 0.25f, 1e-5f);
		EXPECT_NEAR(face->GetTexCoords(k, 0).y, p.y * 4 + 0.5f, 1e-5f);
	}
}

TEST(FaceTest, MeshWritesReachTheHullsMeshes)
{
	auto hull = CreateBoxHull(2, 2, 2);
	hull->BuildMeshes(Mat4());
	hull->BuildMaterialGroups();
	const auto face = hull->faces[1];
	// The face mesh's fan runs opposite to the corner order.
	ASSERT_EQ(face->mesh->CountPrimitives(), 2u);
	EXPECT_EQ(face->mesh->GetPrimitiveVertex(0, 1), 2u);
	EXPECT_EQ(face->mesh->GetPrimitiveVertex(0, 2), 1u);

	face->SetTexCoords(2, 0.5f, 0.75f, 1);
	EXPECT_EQ(face->GetTexCoords(2, 1), Vec2(0.5f, 0.75f));
	EXPECT_NE(face->GetTexCoords(2, 0), Vec2(0.5f, 0.75f));
	EXPECT_EQ(hull->facemesh->GetVertexTexCoords(uint32_t(face->meshoffset + 2), 1), Vec2(0.5f, 0.75f));
	const auto& group = hull->materialgroups[std::size_t(face->groupindex)];
	EXPECT_EQ(group->GetVertexTexCoords(uint32_t(face->groupoffset + 2), 1), Vec2(0.5f, 0.75f));

	face->SetVertexNormal(1, 0, 1, 0);
	EXPECT_EQ(face->mesh->GetVertexNormal(1), Vec3(0, 1, 0));
	EXPECT_EQ(hull->facemesh->GetVertexNormal(uint32_t(face->meshoffset + 1)), Vec3(0, 1, 0));
	EXPECT_EQ(group->GetVertexNormal(uint32_t(face->groupoffset + 1)), Vec3(0, 1, 0));

	// A new material drops the hull's material meshes.
	face->SetMaterial(CreateMaterial());
	EXPECT_TRUE(hull->materialgroups.empty());
	EXPECT_EQ(face->groupindex, -1);
}

TEST(FaceTest, FlipMarksAndPlanes)
{
	auto hull = CreateBoxHull(2, 2, 2);
	const auto face = hull->faces[0];
	const auto corners = face->corners;
	const auto map = face->vertexmap;
	const Plane plane = face->plane;
	face->Flip();
	EXPECT_NE(face->corners, corners);
	EXPECT_EQ(face->FindVertex(corners[0]), face->CountVertices() - 1);
	face->Flip();
	EXPECT_EQ(face->corners, corners);
	EXPECT_EQ(face->vertexmap, map);
	EXPECT_EQ(face->plane, plane);

	face->SetMarked(true);
	face->SetMarked(true);
	EXPECT_EQ(hull->countedfaces, 1);
	face->SetMarked(false);
	EXPECT_EQ(hull->countedfaces, 0);

	// Two corners make no plane, and Orient never flips a zero plane.
	auto line = hull->AddFace();
	line->AddVertex(0);
	line->AddVertex(1);
	line->UpdatePlane();
	EXPECT_EQ(line->plane, Plane());
	line->Orient();
	EXPECT_EQ(line->corners, (std::vector<int32_t>{0, 1}));
}

TEST(FaceTest, BadIndicesAndAGoneHullRaise)
{
	auto hull = CreateBoxHull(2, 2, 2);
	hull->BuildMeshes(Mat4());
	const auto face = hull->faces[0];
	EXPECT_EQ(RaisedBy([&] { face->GetTexCoords(0, 2); }), "Index out of range.");
	EXPECT_EQ(RaisedBy([&] { face->SetTexCoords(0, 0, 0, 2); }), "Index out of range.");
	EXPECT_EQ(RaisedBy([&] { face->SetTextureMapping(Plane(1, 0, 0, 0), 2); }), "Index out of range");
	face->SetTextureMapping(Plane(1, 0, 0, 0), 0);
	EXPECT_EQ(face->GetTextureMapping(0), Plane(1, 0, 0, 0));
	for (const auto& raise : std::vector<std::function<void()>>{
			 [&] { face->AddVertex(8); },
			 [&] { face->AddVertex(-1); },
			 [&] { face->GetVertex(4); },
			 [&] { face->FindVertex(8); },
			 [&] { face->GetUserPointer(2); },
			 [&] { face->GetTextureMapping(-1); },
		 })
		EXPECT_EQ(RaisedBy(raise), "Assert failed.");
	EXPECT_EQ(face->CountVertices(), 4);

	// A face kept after its hull died reads nothing of it.
	auto orphan = face;
	hull.reset();
	EXPECT_EQ(orphan->GetIndex(), -1);
	EXPECT_EQ(RaisedBy([&] { orphan->UpdatePlane(); }), "Assert failed.");
	EXPECT_EQ(RaisedBy([&] { orphan->FindVertex(0); }), "Assert failed.");
	EXPECT_EQ(RaisedBy([&] { orphan->SetMarked(true); }), "Assert failed.");
}

TEST(FaceTest, CopiesKeepTheMappingButNotTheDerivedState)
{
	auto hull = CreateBoxHull(2, 2, 2);
	hull->BuildMeshes(Mat4());
	hull->BuildMaterialGroups();
	const auto face = hull->faces[2];
	face->SetTextureOffset(1, 2);
	face->SetTextureScale(3, 4);
	face->SetTextureRotation(30);
	face->SetSmoothGroups(5);
	face->SetMaterial(CreateMaterial());
	hull->BuildMaterialGroups();
	face->SetMarked(true);
	face->UpdateTexCoords(Mat4());
	const auto copy = face->Copy();
	EXPECT_EQ(copy->GetTextureOffset(), Vec2(1, 2));
	EXPECT_EQ(copy->GetTextureScale(), Vec2(3, 4));
	EXPECT_EQ(copy->GetTextureRotation(), Vec2(30, 30));
	EXPECT_EQ(copy->GetSmoothGroups(), 5);
	EXPECT_EQ(copy->GetMaterial(), face->GetMaterial());
	EXPECT_EQ(copy->baseU, face->baseU);
	EXPECT_TRUE(copy->mappinginitialised);
	EXPECT_FALSE(copy->GetMarked());
	EXPECT_EQ(copy->rotatedU, Plane());
	EXPECT_NE(copy->mesh, face->mesh);
	EXPECT_EQ(copy->mesh->CountVertices(), face->mesh->CountVertices());
	// Copying leaves the source hull's material meshes alone.
	EXPECT_FALSE(hull->materialgroups.empty());
	EXPECT_GE(face->groupindex, 0);
}
