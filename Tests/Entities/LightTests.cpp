/*
 * Checks lights on three levels: the scene object that setters change, its render twin, and the
 * culling twin reached through that one. Setters post their changes, so a test calls RunRender
 * before it reads what a twin has learnt. To show that a repeated value posts nothing, a test
 * marks the render twin with impossible values and looks for them after a further run. The later
 * tests cover volumes, scene records, copies, and the path from a directional light through one
 * camera light per camera to four cascades.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "Classes/Assets/Framebuffer.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Rendering/Culling/CullingLight.h"
#include "Classes/Rendering/Render/RenderLight.h"
#include "Classes/SceneObjects/BoxLight.h"
#include "Classes/SceneObjects/Camera.h"
#include "Classes/SceneObjects/DirectionalLight.h"
#include "Classes/SceneObjects/PointLight.h"
#include "Classes/SceneObjects/Probe.h"
#include "Classes/SceneObjects/SpotLight.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;
using Testing::RaisedBy;

namespace
{
	// A framebuffer of a size, with no window or device behind it.
	class LightTestFramebuffer : public Framebuffer
	{
	public:
		LightTestFramebuffer(int32_t width, int32_t height)
		{
			m_size = iVec2(width, height);
		}
	};

	class LightTest : public Testing::RenderedWorldTest
	{
	protected:
		// The cast is dynamic, so a light without a render twin of this type gives null. Most
		// callers dereference the result at once and therefore need a light whose twin exists.
		static std::shared_ptr<Render::RenderLight> Twin(const std::shared_ptr<Light>& light)
		{
			return std::dynamic_pointer_cast<Render::RenderLight>(light->renderNode);
		}

		static std::shared_ptr<Culling::CullingLight> CullingTwin(const std::shared_ptr<Light>& light)
		{
			return std::dynamic_pointer_cast<Culling::CullingLight>(Twin(light)->cullingTwin);
		}

		// The render twin's descriptor is marked, so a later post shows by replacing it.
		void MarkTwin(const std::shared_ptr<Light>& light)
		{
			// Posts still queued from earlier setters are run first. Run later, they would
			// overwrite the marks and look like a new post.
			RunRender();
			// Level settings are clamped to 1 to 4 and map sizes are powers of two, so no real
			// post can carry -99.
			Twin(light)->descriptor.levelSetting = -99;
			Twin(light)->shadowMapSize = iVec2(-99, -99);
		}

		// The render step runs first so that a pending post has landed before the marks are read.
		// Both marks must survive, because a post may replace the descriptor, the map size or
		// both.
		bool TwinUntouched(const std::shared_ptr<Light>& light)
		{
			RunRender();
			return Twin(light)->descriptor.levelSetting == -99 && Twin(light)->shadowMapSize.x == -99;
		}

		// Compares the two corners component by component, since computed bounds carry rounding
		// errors. A difference equal to the tolerance already fails.
		static bool SameBox(const Aabb& box, const Vec3& min, const Vec3& max, float tolerance = 1e-4f)
		{
			const Vec3 a = box.min - min, b = box.max - max;
			return std::fabs(a.x) < tolerance && std::fabs(a.y) < tolerance && std::fabs(a.z) < tolerance && std::fabs(b.x) < tolerance &&
				std::fabs(b.y) < tolerance && std::fabs(b.z) < tolerance;
		}
	};
}

TEST_F(LightTest, OnlyTheFiveKindsAreMade)
{
	const size_t before = world->entities.size();
	for (int32_t kind : {2, 6, -1})
	{
		EXPECT_EQ(RaisedBy([&] { CreateLight(world, kind); }), "Invalid light type") << kind;
	}
	// A refused kind must not leave a half-made entity behind in the world.
	EXPECT_EQ(world->entities.size(), before);
}

TEST_F(LightTest, EachKindStartsWithItsDefaultsAndItsTwinLearnsThem)
{
	struct Case
	{
		std::shared_ptr<Light> light;
		int32_t kind;
		Vec2 range;
		int32_t size;
		int32_t projection;
	};
	// The array holds shared pointers, so all five lights stay alive through the single render run
	// that teaches their twins. Later lines pick lights by position: index 2 is the box light and
	// 4 the directional light.
	const Case cases[] = {
		{CreatePointLight(world), LIGHT_POINT, Vec2(0.05f, 5.0f), 512, 2},
		{CreateSpotLight(world), LIGHT_SPOT, Vec2(0.1f, 10.0f), 512, 2},
		{CreateBoxLight(world), LIGHT_BOX, Vec2(0.0f, 10.0f), 1024, 1},
		{CreateProbe(world), LIGHT_PROBE, Vec2(0.1f, 5.01f), 256, 2},
		{CreateDirectionalLight(world), LIGHT_DIRECTIONAL, Vec2(-500.0f, 500.0f), 2048, 2},
	};
	RunRender();
	for (const Case& c : cases)
	{
		// Adds the kind to the message of each failure in the loop, which otherwise would not show
		// which light was being checked.
		SCOPED_TRACE(c.kind);
		ASSERT_NE(c.light, nullptr);
		EXPECT_EQ(c.light->GetRange(), c.range);
		EXPECT_EQ(c.light->GetShadowMapSize(), c.size);
		EXPECT_EQ(c.light->projectionMode, c.projection);
		EXPECT_TRUE(c.light->GetShadows());
		EXPECT_EQ(c.light->collisiontype, 0);
		const auto twin = Twin(c.light);
		ASSERT_NE(twin, nullptr);
		EXPECT_EQ(twin->kind, c.kind);
		EXPECT_EQ(twin->descriptor.range, c.range);
		EXPECT_EQ(twin->shadowMapSize, iVec2(c.size, c.size));
		EXPECT_EQ(twin->projectionMode, c.projection);
		EXPECT_NE(twin->instanceIndex, -1);
		EXPECT_EQ(CullingTwin(c.light)->descriptor.kind, c.kind);
	}
	EXPECT_EQ(std::static_pointer_cast<BoxLight>(cases[2].light)->GetArea(), Vec2(10.0f, 10.0f));
	// Only the program's directional light is listed by its world.
	ASSERT_EQ(world->directionalLights.size(), 1u);
	// The world's list holds weak pointers, so the entry is locked before it is compared and does
	// not keep the light alive.
	EXPECT_EQ(world->directionalLights.front().lock(), cases[4].light);
}

TEST_F(LightTest, OneNumberRangesFollowTheKind)
{
	struct Case
	{
		std::shared_ptr<Light> light;
		Vec2 expected;
	};
	// Spot and point lights take the number as far range and a hundredth of it as near range: 20
	// gives 0.2 and 20. A box light keeps its near range at 0. Probes and directional lights
	// ignore a single number, so their expected values are their defaults.
	const Case cases[] = {
		{CreateSpotLight(world), Vec2(0.2f, 20.0f)},
		{CreatePointLight(world), Vec2(0.2f, 20.0f)},
		{CreateBoxLight(world), Vec2(0.0f, 20.0f)},
		{CreateProbe(world), Vec2(0.1f, 5.01f)},
		{CreateDirectionalLight(world), Vec2(-500.0f, 500.0f)},
	};
	for (const Case& c : cases)
	{
		c.light->SetRange(20.0f);
		// The near range is 20 times the float 0.01.
		EXPECT_FLOAT_EQ(c.light->GetRange().x, c.expected.x) << c.light->classname;
		EXPECT_EQ(c.light->GetRange().y, c.expected.y) << c.light->classname;
	}
	// Not even two numbers change a directional light's range.
	cases[4].light->SetRange(1.0f, 2.0f);
	EXPECT_EQ(cases[4].light->GetRange(), Vec2(-500.0f, 500.0f));
	RunRender();
	EXPECT_EQ(Twin(cases[0].light)->range, cases[0].light->GetRange());
	EXPECT_EQ(Twin(cases[0].light)->descriptor.range, cases[0].light->GetRange());
}

TEST_F(LightTest, ShadowMapSizesArePowersOfTwoAndRepeatsPostNothing)
{
	auto spot = CreateSpotLight(world);
	EXPECT_EQ(RaisedBy([&] { spot->SetShadowMapSize(1000); }), "Shadow map size 1000 not allowed.");
	EXPECT_EQ(RaisedBy([&] { spot->SetShadowMapSize(0); }), "Shadow map size 0 not allowed.");
	// 32768 is a power of two and is still refused, because the largest size allowed is 16384,
	// which is accepted below.
	EXPECT_EQ(RaisedBy([&] { spot->SetShadowMapSize(32768); }), "Shadow map size 32768 not allowed.");
	// Refused sizes leave the stored one alone, here the default of 512.
	EXPECT_EQ(spot->GetShadowMapSize(), 512);
	spot->SetShadowMapSize(16384);
	EXPECT_EQ(spot->GetShadowMapSize(), 16384);
	RunRender();
	EXPECT_EQ(Twin(spot)->shadowMapSize, iVec2(16384, 16384));

	MarkTwin(spot);
	// Setting the size the light already has must return before posting, so the marks stay in
	// place.
	spot->SetShadowMapSize(16384);
	EXPECT_TRUE(TwinUntouched(spot));
}

TEST_F(LightTest, LevelSettingsAreClampedAndRepeatsPostNothing)
{
	auto point = CreatePointLight(world);
	// Settings are clamped to 1 to 4: 0 and -5 become 1, and 9 becomes 4. The pair with 2 comes
	// last on purpose, as 2 is then the value the twin holds and the one repeated below.
	for (const auto& [given, stored] : {std::pair{0, 1}, std::pair{-5, 1}, std::pair{9, 4}, std::pair{2, 2}})
	{
		point->SetLevelSetting(given);
		EXPECT_EQ(point->descriptor.levelSetting, stored) << given;
	}
	RunRender();
	EXPECT_EQ(Twin(point)->descriptor.levelSetting, 2);
	MarkTwin(point);
	point->SetLevelSetting(2);
	EXPECT_TRUE(TwinUntouched(point));
}

TEST_F(LightTest, AShadowBiasChangePostsTheDescriptorAndAShadowRequest)
{
	auto spot = CreateSpotLight(world);
	RunRender();
	auto twin = CullingTwin(spot);
	MarkTwin(spot);
	// The flag is cleared by hand, so a later true can only come from a bias change and not from
	// the light's creation.
	twin->shadowRequested = false;
	// 400 and 3 are the values a spot light starts with, so this call changes nothing and must
	// neither post nor ask for a new shadow.
	spot->SetShadowBias(400.0f, 3.0f);
	EXPECT_TRUE(TwinUntouched(spot)) << "the current pair";
	EXPECT_FALSE(twin->shadowRequested);

	spot->SetShadowBias(10.0f, 2.0f);
	RunRender();
	EXPECT_EQ(Twin(spot)->descriptor.shadowBias, Vec2(10.0f, 2.0f));
	EXPECT_TRUE(twin->shadowRequested);
	EXPECT_EQ(spot->GetShadowBias(), Vec2(10.0f, 2.0f));
}

TEST_F(LightTest, ConeAnglesNeverPutTheInnerOutsideTheOuter)
{
	auto spot = CreateSpotLight(world);
	// The outer angle comes first. An inner angle of 40 is wider than the outer 30 and is cut down
	// to 30, while the 20 inside 60 below is kept as given.
	spot->SetConeAngles(30.0f, 40.0f);
	EXPECT_EQ(spot->GetConeAngles(), Vec2(30.0f, 30.0f));
	spot->SetConeAngles(60.0f, 20.0f);
	EXPECT_EQ(spot->GetConeAngles(), Vec2(60.0f, 20.0f));
	EXPECT_EQ(spot->descriptor.coneAngles, Vec2(60.0f, 20.0f));
	RunRender();
	EXPECT_EQ(Twin(spot)->descriptor.coneAngles, Vec2(60.0f, 20.0f));
	MarkTwin(spot);
	spot->SetConeAngles(60.0f, 20.0f);
	EXPECT_TRUE(TwinUntouched(spot));
}

TEST_F(LightTest, BoundsFollowEachKindsVolume)
{
	auto spot = CreateSpotLight(world);
	// The outer angle is measured from the axis: at 45 degrees and the default far range of 10,
	// the cone is 10 * tan(45) = 10 wide to each side at its end. The box starts at z = 0, the
	// light's own position.
	spot->SetConeAngles(45.0f, 35.0f);
	EXPECT_TRUE(SameBox(spot->GetBounds(BOUNDS_LOCAL), Vec3(-10, -10, 0), Vec3(10, 10, 10)));

	auto point = CreatePointLight(world);
	point->SetPosition(1, 2, 3);
	// The default far range of 5 is added to and taken from the position on each axis, for example
	// 1 - 5 = -4 and 1 + 5 = 6 on x.
	EXPECT_TRUE(SameBox(point->GetBounds(BOUNDS_GLOBAL), Vec3(-4, -3, -2), Vec3(6, 7, 8)));

	auto box = CreateBoxLight(world);
	// The area gives full widths, so 10 by 4 reaches 5 and 2 to each side, while z runs over the
	// range from 0 to 10.
	box->SetArea(10, 4);
	EXPECT_TRUE(SameBox(box->GetBounds(BOUNDS_LOCAL), Vec3(-5, -2, 0), Vec3(5, 2, 10)));
	box->SetPosition(0, 0, 5);
	EXPECT_TRUE(SameBox(box->GetBounds(BOUNDS_GLOBAL), Vec3(-5, -2, 5), Vec3(5, 2, 15)));
	// The range's change reaches the descriptor's bounds.
	box->SetRange(0, 20);
	// With the light at z = 5, the new far range of 20 puts the end at 5 + 20 = 25.
	EXPECT_TRUE(SameBox(box->descriptor.bounds, Vec3(-5, -2, 5), Vec3(5, 2, 25)));
	RunRender();
	// The point light was moved before this run, so its twin must hold the global box and not the
	// local one.
	EXPECT_TRUE(SameBox(Twin(point)->bounds[0], Vec3(-4, -3, -2), Vec3(6, 7, 8)));
}

TEST_F(LightTest, SpheresTouchALightWhereItsVolumeReaches)
{
	auto point = CreatePointLight(world);
	// The sphere touches while its distance is below far range plus radius, 5 + 1 = 6. At exactly
	// 6 it no longer counts, as the next line shows.
	EXPECT_TRUE(point->IntersectsSphere(Vec3(5.9f, 0, 0), 1.0f));
	EXPECT_FALSE(point->IntersectsSphere(Vec3(6.0f, 0, 0), 1.0f));

	auto spot = CreateSpotLight(world);
	spot->SetConeAngles(45.0f, 35.0f);
	EXPECT_FALSE(spot->IntersectsSphere(Vec3(0, 0, -1), 0.0f)) << "behind";
	EXPECT_FALSE(spot->IntersectsSphere(Vec3(0, 0, 10.5f), 0.0f)) << "beyond far";
	EXPECT_TRUE(spot->IntersectsSphere(Vec3(0, 0, 5), 0.0f));
	// At z = 5 the 45 degree cone is 5 wide to each side, so 4.9 lies inside and 5.1 outside. The
	// zero radius makes these exact point tests.
	EXPECT_TRUE(spot->IntersectsSphere(Vec3(4.9f, 0, 5), 0.0f));
	EXPECT_FALSE(spot->IntersectsSphere(Vec3(5.1f, 0, 5), 0.0f));
	// Only a zero radius is tested against the cone. A sphere of radius 0.5 is reported as
	// touching even 100 units behind the light, so a true here does not prove contact.
	EXPECT_TRUE(spot->IntersectsSphere(Vec3(0, 0, -100), 0.5f)) << "any sphere of another radius";

	auto probe = CreateProbe(world);
	// On x the limit lies between 3.9 and 4.1 for a scale of 4, which is further out than half the
	// scale plus the radius, 2 + 0.5.
	probe->SetScale(4, 2, 4);
	EXPECT_TRUE(probe->IntersectsSphere(Vec3(3.9f, 0, 0), 0.5f));
	EXPECT_FALSE(probe->IntersectsSphere(Vec3(4.1f, 0, 0), 0.5f));

	auto box = CreateBoxLight(world);
	box->SetArea(2, 2);
	// Half the area's width plus the radius is 1 + 0.5 = 1.5, so 1.4 touches and 1.6 does not.
	EXPECT_TRUE(box->IntersectsSphere(Vec3(1.4f, 0, 5), 0.5f));
	EXPECT_FALSE(box->IntersectsSphere(Vec3(1.6f, 0, 5), 0.5f));
	// A directional light has no edge: a point a million units away still counts as touched.
	EXPECT_TRUE(CreateDirectionalLight(world)->IntersectsSphere(Vec3(1e6f, 0, 0), 0.0f));
}

TEST_F(LightTest, ProbeParametersAreSentOnlyWhenTheyChange)
{
	auto probe = CreateProbe(world);
	for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(probe->GetProbeParam(i), (i == 2 || i == 3) ? 0.0f : 1.0f);
	probe->SetProbeParam(0.5f, 2);
	EXPECT_EQ(probe->GetProbeParam(2), 0.5f);
	RunRender();
	EXPECT_EQ(Twin(probe)->descriptor.probeParams[2], 0.5f);
	MarkTwin(probe);
	probe->SetProbeParam(0.5f, 2);
	// Valid indices run from 0 to 5. Both 6 and -1 must be ignored without a post, like the
	// repeated value above.
	probe->SetProbeParam(1.0f, 6);
	probe->SetProbeParam(1.0f, -1);
	EXPECT_TRUE(TwinUntouched(probe));
}

TEST_F(LightTest, SceneRecordsReadNumbersAndBooleansAndSkipOtherShapes)
{
	// A boolean in a pair is read as a number, so true becomes a near range of 1.
	nlohmann::json scene = {{"spotLight", {{"range", {true, 3}}, {"coneAngles", {50, 10}}}}};
	auto spot = CreateSpotLight(world);
	EXPECT_TRUE(spot->Load(scene));
	EXPECT_EQ(spot->GetRange(), Vec2(1.0f, 3.0f));
	EXPECT_EQ(spot->GetConeAngles(), Vec2(50.0f, 10.0f));

	// The three records hold a string in the pair, three elements, and a bare number. Each must
	// leave the earlier range in place, while Load still returns true because the light's own key
	// holds an object.
	const nlohmann::json skipped[] = {
		{{"spotLight", {{"range", {"a", 3}}}}},
		{{"spotLight", {{"range", {1, 2, 3}}}}},
		{{"spotLight", {{"range", 7}}}},
	};
	for (const auto& record : skipped)
	{
		EXPECT_TRUE(spot->Load(record)) << record.dump();
		EXPECT_EQ(spot->GetRange(), Vec2(1.0f, 3.0f)) << record.dump();
	}
	// The JSON library makes a braced list an object only if every element is a pair starting with
	// a string, so {1, 2} is an array here. Load fails if the light's key holds no object, and
	// also if the key is absent, as in the next line.
	EXPECT_FALSE(spot->Load({{"spotLight", {1, 2}}}));
	EXPECT_FALSE(spot->Load({{"pointLight", {{"range", {0, 1}}}}}));

	// A probe has its own key, so a scene gives it back as a probe and not as a point light.
	auto probe = CreateProbe(world);
	probe->SetRange(0.5f, 7.0f);
	nlohmann::json saved;
	probe->Save(saved);
	ASSERT_TRUE(saved.contains("probe"));
	EXPECT_FALSE(saved.contains("pointLight"));
	EXPECT_FALSE(CreatePointLight(world)->Load(saved));
	auto reloaded = CreateProbe(world);
	EXPECT_TRUE(reloaded->Load(saved));
	EXPECT_EQ(reloaded->GetRange(), Vec2(0.5f, 7.0f));

	auto box = CreateBoxLight(world);
	box->SetArea(3, 4);
	nlohmann::json boxscene;
	box->Save(boxscene);
	EXPECT_EQ(boxscene["boxLight"]["area"], nlohmann::json({3.0, 4.0}));
	auto other = CreateBoxLight(world);
	EXPECT_TRUE(other->Load(boxscene));
	EXPECT_EQ(other->GetArea(), Vec2(3.0f, 4.0f));
}

TEST_F(LightTest, CopiesAndInstancesCarryTheSettingsWithTwinsOfTheirOwn)
{
	auto spot = CreateSpotLight(world);
	spot->SetRange(0.5f, 30.0f);
	spot->SetConeAngles(50.0f, 20.0f);
	spot->SetShadowMapSize(2048);
	spot->SetShadowMode(2);
	auto other = CreateWorld();
	auto copy = std::dynamic_pointer_cast<SpotLight>(spot->Copy(other, false, false));
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->GetWorld(), other);
	EXPECT_EQ(copy->GetRange(), Vec2(0.5f, 30.0f));
	EXPECT_EQ(copy->GetConeAngles(), Vec2(50.0f, 20.0f));
	EXPECT_EQ(copy->GetShadowMapSize(), 2048);
	EXPECT_EQ(copy->projectionMode, spot->projectionMode);
	EXPECT_EQ(copy->descriptor.shadowMode, 2);
	// Sharing the node would let both lights post to one twin, and each would overwrite the
	// other's settings.
	EXPECT_NE(copy->renderNode, spot->renderNode);
	RunRender();
	EXPECT_EQ(Twin(copy)->descriptor.coneAngles, Vec2(50.0f, 20.0f));
	EXPECT_EQ(Twin(copy)->shadowMapSize, iVec2(2048, 2048));

	auto box = CreateBoxLight(world);
	box->SetArea(3, 4);
	auto instance = std::dynamic_pointer_cast<BoxLight>(box->Instantiate(world, false, false));
	ASSERT_NE(instance, nullptr);
	// The area of 3 by 4 came over to the instance, since its bounds reach 1.5 and 2 to each side.
	EXPECT_TRUE(SameBox(instance->GetBounds(BOUNDS_LOCAL), Vec3(-1.5f, -2, 0), Vec3(1.5f, 2, 10)));

	auto sun = CreateDirectionalLight(world);
	sun->AddCamera(std::make_shared<Camera>());
	auto suncopy = std::dynamic_pointer_cast<DirectionalLight>(sun->Copy(other, false, false));
	ASSERT_NE(suncopy, nullptr);
	EXPECT_EQ(suncopy->GetShadowMapSize(), 2048);
	// Camera lights belong to the original's cameras and are not copied, although the map size is.
	EXPECT_TRUE(suncopy->cameraLights.empty());
}

TEST_F(LightTest, CameraLightsCarryTheCascadesAndTheirSettings)
{
	auto sun = CreateDirectionalLight(world);
	auto camera = std::make_shared<Camera>();
	camera->world = world;
	EXPECT_EQ(RaisedBy([] { CreateCascadeLight(nullptr); }), "camera must not be NULL");

	sun->AddCamera(camera);
	// Keeping this pointer also keeps the first camera light alive, so the second cannot be
	// allocated at the same address and pass for it.
	const auto first = sun->cameraLights[camera];
	sun->AddCamera(camera);
	ASSERT_EQ(sun->cameraLights.size(), 1u);
	EXPECT_NE(sun->cameraLights[camera], first) << "the second replaces the first";
	auto second = std::make_shared<Camera>();
	second->world = world;
	sun->AddCamera(second);
	ASSERT_EQ(sun->cameraLights.size(), 2u);
	// Camera lights are not the program's: the world lists only the scene light.
	EXPECT_EQ(world->directionalLights.size(), 1u);

	for (const auto& [key, light] : sun->cameraLights)
	{
		ASSERT_EQ(light->childLights.size(), 4u);
		EXPECT_EQ(light->GetShadowMapSize(), 2048);
		// Level settings fall from 4 for the first cascade to 1 for the last.
		const int32_t levels[4] = {4, 3, 2, 1};
		for (size_t k = 0; k < 4; ++k)
		{
			EXPECT_EQ(light->childLights[k]->descriptor.levelSetting, levels[k]) << k;
			EXPECT_EQ(light->childLights[k]->GetShadowMapSize(), 2048) << "cascades start with the camera light's size";
			EXPECT_EQ(light->childLights[k]->GetRange(), Vec2(-500.0f, 500.0f));
		}
	}

	// The level comes first and the cascade's index second. Cascade 0 gets level 1, and the next
	// call names cascade 7, which is past the last index of 3 and changes no camera light.
	sun->SetCascadeLevelSetting(1, 0);
	sun->SetCascadeLevelSetting(2, 7);
	sun->SetCascadeShadowBias(Vec2(5.0f, 1.0f), 2);
	for (const auto& [key, light] : sun->cameraLights)
	{
		EXPECT_EQ(light->childLights[0]->descriptor.levelSetting, 1);
		EXPECT_EQ(light->childLights[1]->descriptor.levelSetting, 3) << "cascade 7 reaches nothing";
		EXPECT_EQ(light->childLights[2]->GetShadowBias(), Vec2(5.0f, 1.0f));
	}
	// The setting is also kept on the scene light itself, besides being handed to the camera
	// lights that exist now.
	EXPECT_EQ(sun->cascadeLevelSettings[0], 1);

	// The scene light's size and colour reach its camera lights and their cascades.
	sun->SetShadowMapSize(4096);
	sun->SetColor(0.5f, 0.25f, 1.0f, 1.0f);
	for (const auto& [key, light] : sun->cameraLights)
	{
		EXPECT_EQ(light->childLights[3]->GetShadowMapSize(), 4096);
		EXPECT_EQ(light->GetColor(), Vec4(0.5f, 0.25f, 1.0f, 1.0f));
		EXPECT_EQ(light->childLights[3]->GetColor(), Vec4(1.0f, 0.0f, 1.0f, 1.0f)) << "cascades keep their own colour";
	}
	RunRender();
	const auto twin = Twin(sun->cameraLights[camera]);
	ASSERT_EQ(twin->cascades.size(), 4u);
	// The camera light's twin refers to the same render twins that its child lights own, in the
	// same order, and not to copies of them.
	EXPECT_EQ(twin->cascades[0], Twin(sun->cameraLights[camera]->childLights[0]));
	// The cascades stay out of light grids: the camera light's record leads the shaders to them.
	EXPECT_EQ(CullingTwin(sun->cameraLights[camera]->childLights[0])->linkedLight.lock(), CullingTwin(sun->cameraLights[camera]));
}

TEST_F(LightTest, CascadesSnapToStepsOfTheirShadowMap)
{
	auto sun = CreateDirectionalLight(world);
	auto cascade = CreateBoxLight(world);
	const Quat turn;
	// Radius 10 at 2048: steps of 40 / 2048 = 0.01953125, moved only past eight of them.
	const float step = 0.01953125f;
	// The two points are a centre and a corner 10 units apart, which gives a width of 20. On x, 1
	// / 0.01953125 = 51.2 rounds to 51 steps, or 0.99609375. On y, 102.4 rounds to 102 steps, or
	// 1.9921875.
	EXPECT_TRUE(sun->FitCascade(*cascade, Vec3(1.0f, 2.0f, 3.0f), Vec3(1.0f, 12.0f, 3.0f), turn));
	EXPECT_NEAR(cascade->GetPosition(true).x, std::round(1.0f / step) * step, 1e-5f);
	EXPECT_NEAR(cascade->GetPosition(true).y, std::round(2.0f / step) * step, 1e-5f);
	EXPECT_EQ(cascade->GetArea(), Vec2(20.0f, 20.0f));
	const Vec3 placed = cascade->GetPosition(true);
	// Eight steps are 0.15625, so a shift of 0.15 leaves the cascade where it is and returns
	// false, while the 0.17 below moves it. Small camera movements thus do not shift the shadow
	// map.
	EXPECT_FALSE(sun->FitCascade(*cascade, placed + Vec3(0.15f, 0, 0), placed + Vec3(0.15f, 10.0f, 0), turn));
	EXPECT_EQ(cascade->GetPosition(true), placed);
	EXPECT_TRUE(sun->FitCascade(*cascade, placed + Vec3(0.17f, 0, 0), placed + Vec3(0.17f, 10.0f, 0), turn));
	EXPECT_NE(cascade->GetPosition(true), placed);
}

TEST_F(LightTest, TheWorldsRenderFitsCascadesToSlicesOfEachShownCamera)
{
	auto sun = CreateDirectionalLight(world);
	auto camera = CreateCamera(world);
	camera->SetRange(0.1f, 1000.0f);
	auto hidden = CreateCamera(world);
	hidden->SetHidden(true);
	// The size matters although nothing is drawn, because UnProject turns the screen corner into a
	// position with it.
	const auto framebuffer = std::make_shared<LightTestFramebuffer>(800, 600);
	UpdateDirectionalLights(*world, framebuffer);
	ASSERT_EQ(sun->cameraLights.size(), 1u) << "hidden cameras get no camera light";
	const auto cameralight = sun->cameraLights[camera];
	ASSERT_EQ(cameralight->childLights.size(), 4u);
	// Slices [0.1, 10.1], [10.1, 30.1], [30.1, 70.1], [70.1, 150.1]: centred on the camera's axis.
	const float centres[4] = {5.1f, 20.1f, 50.1f, 110.1f};
	const float ends[4] = {10.1f, 30.1f, 70.1f, 150.1f};
	for (size_t k = 0; k < 4; ++k)
	{
		const auto& cascade = cameralight->childLights[k];
		const Vec3 corner = camera->UnProject(Vec3(0.0f, 0.0f, ends[k]), framebuffer);
		// The cascade has to cover a sphere around the slice's centre that reaches the corner of
		// its far end. The width is therefore twice the distance from centre to corner.
		const float width = 2.0f * (corner - Vec3(0.0f, 0.0f, centres[k])).Length();
		// Snapping moves the centre off its exact place by less than one step, so a step of this
		// cascade's own width serves as tolerance.
		const float step = 2.0f * width / 2048.0f;
		EXPECT_NEAR(cascade->GetPosition(true).z, centres[k], step) << k;
		EXPECT_NEAR(cascade->GetPosition(true).x, 0.0f, step) << k;
		EXPECT_NEAR(std::static_pointer_cast<BoxLight>(cascade)->GetArea().x, width, 1e-3f) << k;
	}
	// A second frame finds the camera light made and moves nothing that stayed.
	const Vec3 first = cameralight->childLights[0]->GetPosition(true);
	UpdateDirectionalLights(*world, framebuffer);
	EXPECT_EQ(sun->cameraLights[camera], cameralight);
	// The camera has not moved, so the fit stays within its eight steps and the position must be
	// exactly equal, not merely near.
	EXPECT_EQ(cameralight->childLights[0]->GetPosition(true), first);
}

// The environment map is held by the probe and handed to its twin (null too, which leaves the twin
// as it was); a copy carries the parameters but not the map.
TEST_F(LightTest, AProbeHoldsItsEnvironmentMapAndItsCopiesStartWithout)
{
	auto probe = CreateProbe(world);
	// The probe's twin learns its first state here, before the map is set, so the map arrives as a
	// later change.
	RunRender();
	auto cube = std::make_shared<Texture>();
	// The type is set by hand, as this bare texture has no image data to take it from.
	cube->type = TEXTURE_CUBE;
	probe->SetEnvironmentMap(cube);
	EXPECT_EQ(probe->GetEnvironmentMap(), cube);
	probe->SetProbeParam(0.25f, 4);

	auto copy = std::dynamic_pointer_cast<Probe>(probe->Copy(world, false, false));
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->GetEnvironmentMap(), nullptr);
	EXPECT_EQ(copy->GetProbeParam(4), 0.25f);
	auto instance = std::dynamic_pointer_cast<Probe>(probe->Instantiate(world, false, false));
	ASSERT_NE(instance, nullptr);
	EXPECT_EQ(instance->GetEnvironmentMap(), nullptr);
	RunRender();
	EXPECT_EQ(Twin(copy)->descriptor.probeParams[4], 0.25f);

	probe->SetEnvironmentMap(nullptr);
	EXPECT_EQ(probe->GetEnvironmentMap(), nullptr);
	RunRender();
	EXPECT_FALSE(Twin(probe)->probeCaptured);
	// Only the local pointer is left, so neither the probe, its twin nor the copies still hold the
	// texture after the map was set to null.
	EXPECT_EQ(cube.use_count(), 1);
}
