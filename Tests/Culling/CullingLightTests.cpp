/*
 * Checks when a light enters a viewer's visibility list, and how its descriptor shapes its zoom,
 * volume and frustum. The visibility tests build a viewer and a light, call AddToVisibilityList
 * and count the entries in the list for that kind. The rest change a descriptor and look at what
 * the light recomputes at once and what waits for UpdateVolume. Lights can also act as the viewer,
 * since a shadow view is passed in the camera's place.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Classes/Core/GameEngine.h"
#include "Classes/Math/ConvexHull.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Culling/CullingLight.h"
#include "Classes/Rendering/Render/RenderLight.h"
#include "Classes/Rendering/Render/RenderNode.h"
#include "CullingTestSupport.h"

using namespace Orvex;
using Core::LightDescriptor;
using Culling::CullingLight;

namespace
{
	// Looking down +z from the origin: x and y within plus or minus z, depth 1 to 100.
	std::shared_ptr<Culling::CullingCamera> LightMakeCamera()
	{
		auto camera = std::make_shared<Culling::CullingCamera>();
		camera->SetRange(1.0f, 100.0f);
		auto buffer = std::make_shared<Culling::CullingBuffer>();
		buffer->SetSize(100, 100);
		camera->UpdateFrustum(buffer);
		return camera;
	}

	// Makes a light ready for the visibility walk. The cone holds the outer angle in x and the
	// inner in y for a spot light, but full width and height for a box light. The bounds are a
	// cube reaching range to each side, and renderId 5 is the id expected in the descriptor later.
	std::shared_ptr<CullingLight> MakeLight(int32_t kind, const Vec3& at, float range, const Vec2& cone = Vec2(45, 35))
	{
		auto light = std::make_shared<CullingLight>();
		LightDescriptor d;
		d.kind = kind;
		d.range = Vec2(0.1f, range);
		d.coneAngles = cone;
		light->SetDescriptor(d);
		Mat4 matrix;
		matrix.t = Vec4(at, 1);
		light->SetMatrix(matrix, false);
		light->SetBounds(Aabb(at - Vec3(range), at + Vec3(range)), 1);
		light->renderId = 5;
		light->SetActiveCount(1);
		return light;
	}

	size_t Count(const Culling::CameraVisibilityList& list, int32_t kind)
	{
		return list.lightLists[size_t(kind)].size();
	}

	TEST(CullingLightTest, VisibilityByKind)
	{
		auto camera = LightMakeCamera();
		struct Row
		{
			const char* name;
			std::shared_ptr<CullingLight> light;
			bool added;
		};
		// A spot light at the side, pointing away: its sphere reaches into the frustum, its cone does not.
		auto away = MakeLight(LightDescriptor::LIGHT_SPOT, Vec3(-12, 0, 10), 5, Vec2(20, 10));
		// The third axis is the viewing direction, here -x. The left side of the frustum is x =
		// -z, so the light lies 2 / sqrt(2), about 1.4, outside it: well within its range of 5,
		// while the cone opens the other way.
		away->SetMatrix(Mat4(Vec3(0, 0, 1), Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(-12, 0, 10)), false);
		auto probe = MakeLight(LightDescriptor::LIGHT_PROBE, Vec3(0, 0, -50), 1);
		// Clearing the flag keeps a volume from being built. The probe is behind the camera and is
		// still listed, because without a volume there is nothing to cull it by.
		probe->volumeDirty = false; // never given a volume
		const Row rows[] = {
			{"point inside", MakeLight(LightDescriptor::LIGHT_POINT, Vec3(0, 0, 50), 5), true},
			{"point outside", MakeLight(LightDescriptor::LIGHT_POINT, Vec3(0, 0, -50), 5), false},
			{"spot facing", MakeLight(LightDescriptor::LIGHT_SPOT, Vec3(0, 0, 20), 10), true},
			{"spot turned away", away, false},
			{"probe without volume", probe, true},
		};
		for (const Row& row : rows)
		{
			auto list = std::make_shared<Culling::CameraVisibilityList>();
			row.light->AddToVisibilityList(list, list->surfaceMaps, nullptr, nullptr, camera, nullptr, true, -1);
			EXPECT_EQ(Count(*list, row.light->descriptor.kind), row.added ? 1u : 0u) << row.name;
			// The light is recorded in objects whether or not it passes the visibility test; only
			// the list for its kind depends on that.
			EXPECT_EQ(list->objects.size(), 1u) << row.name;
			if (row.added) EXPECT_EQ(row.light->descriptor.id, 5) << row.name;
		}
	}

	TEST(CullingLightTest, OutsideLightStillWalksChildrenAndLightsSkipOtherLightsViews)
	{
		auto camera = LightMakeCamera();
		auto light = MakeLight(LightDescriptor::LIGHT_POINT, Vec3(0, 0, -50), 5);
		auto child = std::make_shared<Culling::CullingNode>();
		auto twin = std::make_shared<Render::RenderNode>();
		// The node holds its twin weakly, so the local pointer has to live until the check below
		// locks it.
		child->renderNode = twin;
		child->SetActiveCount(1);
		// The child sits at depth 50, in full view, while its parent is behind the camera. Culling
		// the parent must therefore not end the walk.
		child->SetBounds(Aabb(Vec3(-1, -1, 49), Vec3(1, 1, 51)), 1);
		child->SetParent(light);
		auto list = std::make_shared<Culling::CameraVisibilityList>();
		light->AddToVisibilityList(list, list->surfaceMaps, nullptr, nullptr, camera, nullptr, true, -1);
		EXPECT_EQ(Count(*list, LightDescriptor::LIGHT_POINT), 0u);
		EXPECT_EQ(list->visibleNodes.back()->renderNode.lock(), twin);

		// Seen from another light's shadow view, even a visible light is not listed.
		auto viewer = MakeLight(LightDescriptor::LIGHT_SPOT, Vec3(0, 0, 0), 100);
		auto seen = MakeLight(LightDescriptor::LIGHT_POINT, Vec3(0, 0, 30), 2);
		auto shadowlist = std::make_shared<Culling::CameraVisibilityList>();
		seen->AddToVisibilityList(shadowlist, shadowlist->surfaceMaps, nullptr, nullptr, viewer, nullptr, true, -1);
		for (const auto& lights : shadowlist->lightLists) EXPECT_TRUE(lights.empty());
	}

	TEST(CullingLightTest, PerCameraLightsJoinOnlyTheirCamera)
	{
		auto camera = LightMakeCamera();
		auto twin = std::make_shared<Render::RenderCamera>();
		twin->cullingcamera = camera;
		auto othertwin = std::make_shared<Render::RenderCamera>();
		othertwin->cullingcamera = LightMakeCamera();
		auto light = MakeLight(LightDescriptor::LIGHT_POINT, Vec3(0, 0, 50), 5);
		light->ownerCamera = othertwin->cullingcamera;
		auto list = std::make_shared<Culling::CameraVisibilityList>();
		// Both calls use the same list, so the count going from 0 to 1 shows that only the change
		// of owner let the light in.
		light->AddToVisibilityList(list, list->surfaceMaps, nullptr, nullptr, camera, twin, true, -1);
		EXPECT_EQ(Count(*list, LightDescriptor::LIGHT_POINT), 0u);
		light->ownerCamera = camera;
		light->AddToVisibilityList(list, list->surfaceMaps, nullptr, nullptr, camera, twin, true, -1);
		EXPECT_EQ(Count(*list, LightDescriptor::LIGHT_POINT), 1u);
	}

	TEST(CullingLightTest, BoxLightFrustumAndVolumeShareCorners)
	{
		auto light = MakeLight(LightDescriptor::LIGHT_BOX, Vec3(3, 0, 0), 20, Vec2(4, 2));
		light->UpdateVolume();
		ASSERT_NE(light->volume, nullptr);
		ASSERT_NE(light->frustum, nullptr);
		for (int i = 0; i < 8; ++i) EXPECT_EQ(light->volume->vertices[size_t(i)], light->frustum->vertices[size_t(i)]) << i;
		// A size of 4 by 2 around x = 3 gives x from 1 to 5 and y from -1 to 1; depth runs over
		// the range, 0.1 to 20.
		EXPECT_EQ(light->frustum->vertices[0], Vec3(1, -1, 0.1f));
		EXPECT_EQ(light->frustum->vertices[6], Vec3(5, 1, 20));
		EXPECT_TRUE(light->volume->ContainsPoint(Vec3(3, 0, 10)));
		EXPECT_FALSE(light->volume->ContainsPoint(Vec3(3, 0, -1)));
	}

	TEST(CullingLightTest, DescriptorChangesAndShadowRequests)
	{
		auto light = MakeLight(LightDescriptor::LIGHT_SPOT, Vec3(0, 0, 0), 10, Vec2(45, 35));
		// The zoom is 1 / tan of the outer angle, and tan 45 is 1. The inner angle has no part in
		// it.
		EXPECT_NEAR(light->zoom, 1.0f, 1e-5f);
		EXPECT_EQ(light->volumeShape, 1);
		EXPECT_EQ(light->range, Vec2(0.1f, 10));
		light->UpdateVolume();
		EXPECT_FALSE(light->volumeDirty);
		// Only the inner angle: the volume is out of date, the zoom stays.
		LightDescriptor d = light->descriptor;
		d.coneAngles.y = 20;
		// A marker value: if changing the inner angle recomputed the zoom, the 7 would be
		// overwritten with 1.
		light->zoom = 7.0f;
		light->SetDescriptor(d);
		EXPECT_TRUE(light->volumeDirty);
		EXPECT_EQ(light->zoom, 7.0f);
		d.coneAngles.x = 30;
		light->SetDescriptor(d);
		// The factor turns degrees into radians; an outer angle of 30 gives a zoom of about 1.732.
		EXPECT_NEAR(light->zoom, 1.0f / std::tan(30.0f * 0.017453292f), 1e-5f);

		// The cone volume: apex at the light, its end around the far range.
		light->UpdateVolume();
		// Eight points ring the far end and the apex comes last, at index 8.
		ASSERT_EQ(light->volume->vertices.size(), 9u);
		EXPECT_EQ(light->volume->vertices[8], Vec3(0, 0, 0));
		EXPECT_TRUE(light->volume->ContainsPoint(Vec3(0, 0, 5)));
		EXPECT_FALSE(light->volume->ContainsPoint(Vec3(0, 0, -1)));

		// RequestShadow stamps the light with the manager's current frame, so the frame is set to
		// a known number first.
		GetGameEngine()->cullingmanager->frameValue = 12;
		light->shadowRequested = false;
		light->RequestShadow();
		EXPECT_TRUE(light->shadowRequested);
		EXPECT_EQ(light->shadowRequestFrame, 12);
	}

	TEST(CullingLightTest, BecomingDirectionalJoinsTheWorldOnce)
	{
		auto world = std::make_shared<Culling::CullingWorld>();
		auto light = std::make_shared<CullingLight>();
		light->SetWorld(world);
		LightDescriptor d;
		d.kind = LightDescriptor::LIGHT_DIRECTIONAL;
		light->SetDescriptor(d);
		// Setting the same descriptor again must not enter the light a second time. It also stays
		// out of the world's camera list.
		light->SetDescriptor(d);
		EXPECT_EQ(world->directionalLights.size(), 1u);
		EXPECT_TRUE(world->cameras.empty());
	}
}
