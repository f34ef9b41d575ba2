#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "EntitiesTestSupport.h"

#include "Classes/Assets/Material.h"
#include "Classes/Math/ConvexHull.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/SceneObjects/Brush.h"
#include "Classes/SceneObjects/Face.h"

using namespace Orvex;

namespace
{
	class BrushSliceTest : public Orvex::Testing::RenderedWorldTest
	{
	};

	// Every face has three corners or more, lies on its plane and faces away from the mean of the
	// part's vertices.
	void BrushSliceExpectClosed(const std::shared_ptr<Brush>& part)
	{
		EXPECT_EQ(std::size_t(part->CountFaces()), part->faces.size());
		Vec3 centre;
		for (const Vec3& v : part->hull->vertices) centre += v * (1.0f / float(part->hull->vertices.size()));
		for (const auto& face : part->hull->faces)
		{
			EXPECT_GE(face->CountVertices(), 3);
			for (int32_t vertex : face->corners) EXPECT_NEAR(face->plane.DistanceToPoint(part->GetVertex(vertex)), 0.0f, 1e-4f);
			EXPECT_LT(face->plane.DistanceToPoint(centre), 0.0f);
		}
	}

	std::shared_ptr<Face> BrushSliceCap(const std::shared_ptr<Brush>& part)
	{
		return part->hull->faces.back();
	}
}

TEST_F(BrushSliceTest, CuttingABoxInHalfGivesTwoClosedBoxes)
{
	const auto box = CreateBoxBrush(world, 2, 2, 2);
	const auto back = CreateBrush(world);
	const auto front = CreateBrush(world);
	Plane plane(1, 0, 0, 0);
	ASSERT_TRUE(box->Slice(plane, back, front, nullptr, 0.001f));
	for (const auto& [part, low, high] : {std::tuple(back, -1.0f, 0.0f), std::tuple(front, 0.0f, 1.0f)})
	{
		EXPECT_EQ(part->hull->vertices.size(), 8u);
		EXPECT_EQ(part->CountFaces(), 6);
		EXPECT_EQ(part->GetBounds(BOUNDS_LOCAL).min, Vec3(low, -1, -1));
		EXPECT_EQ(part->GetBounds(BOUNDS_LOCAL).max, Vec3(high, 1, 1));
		BrushSliceExpectClosed(part);
		const auto cap = BrushSliceCap(part);
		ASSERT_EQ(cap->CountVertices(), 4);
		for (int32_t vertex : cap->corners)
		{
			const Vec3 p = part->GetVertex(vertex);
			EXPECT_EQ(p.x, 0.0f);
			EXPECT_EQ(std::fabs(p.y), 1.0f);
			EXPECT_EQ(std::fabs(p.z), 1.0f);
		}
		ASSERT_EQ(part->meshes.size(), 1u);
		EXPECT_EQ(part->meshes[0]->CountVertices(), 24u);
		EXPECT_NE(part->GetCollider(), nullptr);
	}
	// The source is left as it was.
	EXPECT_EQ(box->hull->vertices.size(), 8u);
	EXPECT_EQ(box->CountFaces(), 6);
}

TEST_F(BrushSliceTest, APlaneThatDoesNotCutLeavesThePartsAlone)
{
	const auto box = CreateBoxBrush(world, 2, 2, 2);
	const auto back = CreateBrush(world);
	const auto front = CreateBrush(world);
	Plane face(1, 0, 0, -1);
	EXPECT_FALSE(box->Slice(face, back, front, nullptr, 0.001f));
	Plane beyond(1, 0, 0, -5);
	EXPECT_FALSE(box->Slice(beyond, back, front, nullptr, 0.001f));
	Plane middle(1, 0, 0, 0);
	EXPECT_FALSE(box->Slice(middle, nullptr, nullptr, nullptr, 0.001f));
	for (const auto& part : {back, front})
	{
		EXPECT_TRUE(part->hull->vertices.empty());
		EXPECT_EQ(part->CountFaces(), 0);
	}
	// With only a front part nothing behind the plane is made.
	EXPECT_TRUE(box->Slice(middle, nullptr, front, nullptr, 0.001f));
	EXPECT_EQ(front->CountFaces(), 6);
	EXPECT_TRUE(back->hull->vertices.empty());
}

// A plane through two opposite edges (x = z) makes two triangular prisms; the four vertices on the
// plane are in both, once each.
TEST_F(BrushSliceTest, ADiagonalCutMakesTwoPrisms)
{
	const auto box = CreateBoxBrush(world, 2, 2, 2);
	const auto back = CreateBrush(world);
	const auto front = CreateBrush(world);
	const float h = std::sqrt(0.5f);
	Plane plane(h, 0, -h, 0);
	ASSERT_TRUE(box->Slice(plane, back, front, nullptr, 0.001f));
	for (const auto& part : {back, front})
	{
		EXPECT_EQ(part->hull->vertices.size(), 6u);
		EXPECT_EQ(part->CountFaces(), 5);
		BrushSliceExpectClosed(part);
		int on = 0;
		for (const Vec3& v : part->hull->vertices) on += std::fabs(v.x - v.z) < 1e-5f ? 1 : 0;
		EXPECT_EQ(on, 4);
		EXPECT_EQ(BrushSliceCap(part)->CountVertices(), 4);
	}
	for (const Vec3& v : back->hull->vertices) EXPECT_LE(v.x - v.z, 1e-5f);
	for (const Vec3& v : front->hull->vertices) EXPECT_GE(v.x - v.z, -1e-5f);
}

// Crossings within the merging distance of a vertex fold the side faces of the thin part to lines:
// they leave the hull and the face list alike.
TEST_F(BrushSliceTest, FacesThatCollapseAreDroppedFromBothLists)
{
	const auto box = CreateBoxBrush(world, 2, 2, 2);
	const auto back = CreateBrush(world);
	const auto front = CreateBrush(world);
	Plane plane(1, 0, 0, -0.9995f);
	ASSERT_TRUE(box->Slice(plane, back, front, nullptr, 0.0001f));
	EXPECT_EQ(back->CountFaces(), 6);
	BrushSliceExpectClosed(back);
	EXPECT_EQ(std::size_t(front->CountFaces()), front->faces.size());
	EXPECT_LT(front->CountFaces(), 6);
	for (const auto& face : front->hull->faces) EXPECT_GE(face->CountVertices(), 3);
}

TEST_F(BrushSliceTest, CapsTakeTheTemplateAndFacesKeepTheirMapping)
{
	const auto box = CreateBoxBrush(world, 2, 2, 2);
	auto brick = CreateMaterial();
	for (const auto& face : box->faces)
	{
		face->SetMaterial(brick);
		face->SetTextureOffset(0.5f, 0.25f);
		face->SetSmoothGroups(2);
	}
	box->Build();
	auto hull = CreateConvexHull();
	const auto stamp = hull->AddFace();
	auto tile = CreateMaterial();
	stamp->SetMaterial(tile);
	stamp->SetTextureScale(3, 3);
	const auto back = CreateBrush(world);
	const auto front = CreateBrush(world);
	Plane plane(0, 1, 0, 0);
	ASSERT_TRUE(box->Slice(plane, back, front, stamp, 0.001f));
	for (const auto& part : {back, front})
	{
		const auto cap = BrushSliceCap(part);
		EXPECT_EQ(cap->GetMaterial(), tile);
		EXPECT_EQ(cap->GetTextureScale(), Vec2(3, 3));
		for (std::size_t n = 0; n + 1 < part->hull->faces.size(); ++n)
		{
			const auto& face = part->hull->faces[n];
			EXPECT_EQ(face->GetMaterial(), brick);
			EXPECT_EQ(face->GetTextureOffset(), Vec2(0.5f, 0.25f));
			EXPECT_EQ(face->GetSmoothGroups(), 2);
		}
		EXPECT_EQ(part->meshes.size(), 2u);
	}
	// Without a template the caps have the defaults.
	const auto plain = CreateBrush(world);
	Plane again(0, 1, 0, 0);
	ASSERT_TRUE(box->Slice(again, plain, nullptr, nullptr, 0.001f));
	EXPECT_EQ(BrushSliceCap(plain)->GetMaterial(), nullptr);
	EXPECT_EQ(BrushSliceCap(plain)->GetTextureScale(), Vec2(1, 1));
}

TEST_F(BrushSliceTest, ATurnedBrushIsCutByTheWorldPlane)
{
	const auto box = CreateBoxBrush(world, 2, 2, 4);
	box->SetPosition(5, 0, 0);
	box->Turn(0, 90, 0);
	box->Build();
	const auto back = CreateBrush(world);
	const auto front = CreateBrush(world);
	// The world plane x = 5.5 crosses the box's long local z axis.
	Plane plane(1, 0, 0, -5.5f);
	ASSERT_TRUE(box->Slice(plane, back, front, nullptr, 0.001f));
	// The plane comes back in the brush's space.
	EXPECT_NEAR(std::fabs(plane.z), 1.0f, 1e-5f);
	EXPECT_NEAR(std::fabs(plane.d), 0.5f, 1e-5f);
	EXPECT_EQ(back->GetMatrix(true), box->GetMatrix(true));
	EXPECT_NEAR(back->GetBounds(BOUNDS_GLOBAL).min.x, 3.0f, 1e-4f);
	EXPECT_NEAR(back->GetBounds(BOUNDS_GLOBAL).max.x, 5.5f, 1e-4f);
	EXPECT_NEAR(front->GetBounds(BOUNDS_GLOBAL).min.x, 5.5f, 1e-4f);
	EXPECT_NEAR(front->GetBounds(BOUNDS_GLOBAL).max.x, 7.0f, 1e-4f);
}

TEST_F(BrushSliceTest, FacesFromUnorderedPointsAreSortedByAngle)
{
	const auto brush = CreateBrush(nullptr);
	for (const Vec3& p : {Vec3(1, 1, 0), Vec3(-1, -1, 0), Vec3(-1, 1, 0), Vec3(1, -1, 0), Vec3(1, 1, 0)}) brush->AddVertex(p);
	const Plane plane(0, 0, 1, 0);
	ASSERT_TRUE(brush->AddFaceFromPoints(plane, {0, 1, 2, 3}, brush, nullptr));
	const auto face = brush->faces.back();
	ASSERT_EQ(face->CountVertices(), 4);
	// A square's corners in angle order: neighbours differ in one coordinate.
	for (int32_t k = 0; k < 4; ++k)
	{
		const Vec3 a = brush->GetVertex(face->GetVertex(k));
		const Vec3 b = brush->GetVertex(face->GetVertex((k + 1) % 4));
		EXPECT_EQ((a.x != b.x ? 1 : 0) + (a.y != b.y ? 1 : 0), 1);
	}
	EXPECT_FALSE(brush->AddFaceFromPoints(plane, {0, 1}, brush, nullptr));
	EXPECT_EQ(brush->CountFaces(), 1);
	// Two of three at one place make two angles: the face stays, empty.
	EXPECT_FALSE(brush->AddFaceFromPoints(plane, {0, 4, 1}, brush, nullptr));
	EXPECT_EQ(brush->CountFaces(), 2);
	EXPECT_EQ(brush->faces.back()->CountVertices(), 0);
}

TEST_F(BrushSliceTest, PointsBrushesAndModelsTouchingABrush)
{
	const auto box = CreateBoxBrush(world, 2, 2, 2);
	box->SetPosition(10, 0, 0);
	box->Build();
	EXPECT_TRUE(box->ContainsPoint(Vec3(10, 0, 0), 0));
	EXPECT_TRUE(box->ContainsPoint(Vec3(11.5f, 0, 0), 1));
	EXPECT_FALSE(box->ContainsPoint(Vec3(11.5f, 0, 0), 0.25f));
	EXPECT_TRUE(CreateBrush(nullptr)->ContainsPoint(Vec3(100, 0, 0), 0));

	const auto other = CreateBoxBrush(world, 2, 2, 2);
	const auto faceAt = [&](float x) {
		other->SetPosition(x, 0, 0);
		other->Build();
		for (const auto& face : other->hull->faces)
			if (face->plane.GetNormal().x < -0.9f) return face;
		return std::shared_ptr<Face>();
	};
	struct Case
	{
		float x;
		bool solids;
		bool face;
	};
	// The other's -x face: touching or inside from 9 to 11 (its corners are in), off the box at 7.5 and 12.
	for (const Case& c : {Case{13.0f, false, false}, Case{10.5f, true, true}, Case{11.9f, true, true}, Case{8.5f, true, false}})
	{
		const auto face = faceAt(c.x);
		EXPECT_EQ(box->IntersectsBrush(other, nullptr, 0.0f), c.solids) << c.x;
		EXPECT_EQ(box->IntersectsBrush(other, face, 0.001f), c.face) << c.x;
	}
	// A face crossing the box with every corner outside is met by the box's edges.
	const auto plate = CreateBoxBrush(world, 0.1f, 10, 10);
	plate->SetPosition(10, 0, 0);
	plate->Build();
	std::shared_ptr<Face> side;
	for (const auto& face : plate->hull->faces)
		if (face->plane.GetNormal().x > 0.9f) side = face;
	EXPECT_TRUE(box->IntersectsBrush(plate, side, 0.001f));

	// Models: one inside, one far off, and one triangle through the box with its corners outside.
	const auto model = CreateModel(world);
	const auto mesh = model->AddMesh(3, 0);
	for (const Vec3& p : {Vec3(-0.5f, 0, 0), Vec3(0.5f, 0, 0), Vec3(0, 0.5f, 0)}) mesh->AddVertex(p.x, p.y, p.z);
	mesh->AddPrimitive(0, 1, 2, 0);
	model->SetPosition(10, 0, 0);
	EXPECT_TRUE(box->IntersectsModel(model));
	model->SetPosition(20, 0, 0);
	EXPECT_FALSE(box->IntersectsModel(model));
	const auto big = CreateModel(world);
	const auto sheet = big->AddMesh(3, 0);
	for (const Vec3& p : {Vec3(-20, -20, 0), Vec3(20, -20, 0), Vec3(0, 20, 0)}) sheet->AddVertex(p.x, p.y, p.z);
	sheet->AddPrimitive(0, 1, 2, 0);
	big->SetPosition(10, 0, 0);
	EXPECT_TRUE(box->IntersectsModel(big));
	big->SetPosition(10, 0, 5);
	EXPECT_FALSE(box->IntersectsModel(big));
}
