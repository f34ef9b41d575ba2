/*
 * Checks the geometry of a culling camera: its frustum corners, the mapping between world points
 * and the screen, its viewport switch and how it joins a world. Most tests leave the zoom at its
 * default, where the view's half height equals the depth, so expected values can be worked out by
 * hand. The buffer supplies only a size, from which the aspect follows.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Classes/Files/Print.h"
#include "Classes/Math/ConvexHull.h"
#include "Classes/Rendering/Culling/CullingCamera.h"
#include "Classes/Rendering/Culling/CullingLight.h"
#include "Classes/Rendering/Render/RenderLight.h"
#include "CullingTestSupport.h"

using namespace Orvex;
using Culling::CullingCamera;

namespace
{
	std::shared_ptr<Culling::CullingBuffer> Buffer(int32_t width, int32_t height)
	{
		auto buffer = std::make_shared<Culling::CullingBuffer>();
		buffer->SetSize(width, height);
		return buffer;
	}

	void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-4f)
	{
		EXPECT_NEAR(a.x, b.x, tolerance);
		EXPECT_NEAR(a.y, b.y, tolerance);
		EXPECT_NEAR(a.z, b.z, tolerance);
	}

	// Corners run near left, near right, far right, far left at the bottom, then the same four at
	// the top. Other tests pick corners by these indexes.
	TEST(CullingCameraTest, PerspectiveFrustumCorners)
	{
		CullingCamera camera;
		Vec3 points[8];
		camera.GetFrustumCorners(CullingCamera::PROJECTION_PERSPECTIVE, Mat4(), Vec2(1, 10), 1.0f, 1.0f, iVec2(100, 100), points);
		const Vec3 expected[8] = {{-1, -1, 1}, {1, -1, 1}, {10, -10, 10}, {-10, -10, 10}, {-1, 1, 1}, {1, 1, 1}, {10, 10, 10}, {-10, 10, 10}};
		for (int i = 0; i < 8; ++i) EXPECT_EQ(points[i], expected[i]) << i;

		// Moved with the camera's matrix.
		Mat4 moved;
		moved.t = Vec4(5, 0, 0, 1);
		camera.GetFrustumCorners(CullingCamera::PROJECTION_PERSPECTIVE, moved, Vec2(1, 10), 1.0f, 1.0f, iVec2(100, 100), points);
		EXPECT_EQ(points[0], Vec3(4, -1, 1));
	}

	TEST(CullingCameraTest, TwoViewsHalveTheAspectAndViewportsSwitch)
	{
		auto camera = std::make_shared<CullingCamera>();
		camera->SetRange(1.0f, 10.0f);
		camera->views = 2;
		camera->UpdateFrustum(Buffer(1920, 1080));
		// Far corner x = far * aspect * t with aspect 960 / 1080.
		EXPECT_NEAR(camera->frustum->vertices[2].x, 10.0f * 960.0f / 1080.0f, 1e-4f);
		EXPECT_NEAR(camera->frustum->vertices[2].y, -10.0f, 1e-4f);

		// A width alone is enough to switch the viewport on; a call with four zeros switches it
		// off.
		camera->SetViewport(0, 0, 640, 0);
		EXPECT_TRUE(camera->hasViewport);
		EXPECT_EQ(camera->viewport, Vec4(0, 0, 640, 0));
		camera->SetViewport(0, 0, 0, 0);
		EXPECT_FALSE(camera->hasViewport);
	}

	TEST(CullingCameraTest, ProjectAndUnProject)
	{
		auto camera = std::make_shared<CullingCamera>();
		camera->SetRange(1.0f, 10.0f);
		auto buffer = Buffer(200, 100);
		// A point behind the camera lands on the corner of its side with depth 0.
		ExpectNear(camera->Project(Vec3(3, -2, -5), buffer), Vec3(200, 0, 0));
		ExpectNear(camera->Project(Vec3(-3, 2, 0), buffer), Vec3(0, 100, 0));
		// The centre of the view and a point on the frustum's right edge.
		ExpectNear(camera->Project(Vec3(0, 0, 5), buffer), Vec3(100, 50, 0.5f));
		// With aspect 2 the half width at depth 5 is 10 and the half height 5. Depth comes out as
		// 5 / 10, the share of the far range.
		ExpectNear(camera->Project(Vec3(10, 5, 5), buffer), Vec3(200, 100, 0.5f));
		// UnProject takes screen positions from 0 to 1, while Project returns pixels. Depth 0
		// gives the near range, z = 1.
		ExpectNear(camera->UnProject(Vec3(0.5f, 0.5f, 0), buffer), Vec3(0, 0, 1));
		ExpectNear(camera->UnProject(Vec3(1, 1, 0.5f), buffer), Vec3(10, 5, 5));

		// Orthographic: the box of the frustum maps to the whole screen.
		camera->SetProjectionMode(CullingCamera::PROJECTION_ORTHOGRAPHIC);
		// The zoom is pixels per unit here: 200 / 4 is 50 units across, so x runs from -25 to 25
		// and y from -12.5 to 12.5.
		camera->SetZoom(4.0f);
		camera->UpdateFrustum(buffer);
		const Vec3 corner = camera->frustum->vertices[1]; // (a, b, near)
		ExpectNear(corner, Vec3(25, 12.5f, 1));
		ExpectNear(camera->Project(Vec3(25, 12.5f, 5), buffer), Vec3(200, 100, 0.5f));
		ExpectNear(camera->UnProject(Vec3(0, 0, 1), buffer), Vec3(-25, -12.5f, 10));

		camera->SetProjectionMode(0);
		try
		{
			camera->Project(Vec3(0, 0, 5), buffer);
			ADD_FAILURE() << "no error";
		}
		catch (const RuntimeErrorException& error)
		{
			EXPECT_STREQ(error.what(), "Invalid projection mode.");
		}
	}

	// SetWorld links both to the world, but only the camera enters its list. That list holds weak
	// references, so it does not keep a camera alive.
	TEST(CullingCameraTest, JoinsItsWorldButLightsDoNot)
	{
		auto world = std::make_shared<Culling::CullingWorld>();
		auto camera = std::make_shared<CullingCamera>();
		auto light = std::make_shared<Culling::CullingLight>();
		camera->SetWorld(world);
		light->SetWorld(world);
		ASSERT_EQ(world->cameras.size(), 1u);
		EXPECT_EQ(world->cameras[0].lock(), camera);
		EXPECT_EQ(light->world.lock(), world);
	}
}
