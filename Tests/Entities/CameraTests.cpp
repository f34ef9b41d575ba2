/*
 * Exercises cameras from creation to picking, comparing what the camera object holds with what its
 * render twin holds. Camera setters post commands, and the twin takes the values when RunRender
 * submits the batches on the test's own thread, so checks on a twin come after that call.
 * Projection, hull bounds, culling and picking are read straight off the camera, with expected
 * numbers worked out by hand from zoom, range and target size. The fake framebuffer and texture
 * target supply sizes without a graphics device, and the fixture's helpers make cameras and
 * pickable entities in the shared world.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Assets/PostEffect.h"
#include "Classes/Assets/TextureBuffer.h"
#include "Classes/Core/PickInfo.h"
#include "Classes/Math/ConvexHull.h"
#include "Classes/Rendering/Render/RenderCamera.h"
#include "Classes/Rendering/Render/RenderWorld.h"
#include "Classes/Rendering/Vulkan/RenderBuffer.h"
#include "Classes/Rendering/Vulkan/RenderBufferCommands.h"
#include "Classes/SceneObjects/Camera.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;
using Testing::RaisedBy;

namespace
{
	// Only the size of a framebuffer is read by the projections.
	class CameraTestFramebuffer : public Framebuffer
	{
	public:
		CameraTestFramebuffer(int32_t width, int32_t height)
		{
			m_size = iVec2(width, height);
		}
	};

	// A texture buffer with a render twin and no device behind it.
	class CameraTestTarget : public TextureBuffer
	{
	public:
		CameraTestTarget(int32_t width, int32_t height)
		{
			m_size = iVec2(width, height);
			// A camera hands its twin the target's render buffer, so the target needs one even
			// though nothing is ever drawn into it.
			twin = Render::CreateRenderBufferTwin();
		}
		iVec2 GetSize() override { return m_size; }
	};

	// Adds camera and entity makers to the rendered world. Tests share nothing through it beyond
	// the world made anew in SetUp.
	class CameraTest : public Testing::RenderedWorldTest
	{
	protected:
		std::shared_ptr<Camera> MakeCamera(int32_t projection = PROJECTION_PERSPECTIVE)
		{
			auto camera = CreateCamera(world, projection);
			// Runs the commands posted by creation, so that a test starts with a twin that already
			// matches the camera.
			RunRender();
			return camera;
		}

		static std::shared_ptr<Render::RenderCamera> Twin(const std::shared_ptr<Camera>& camera)
		{
			return camera->GetRenderCamera();
		}

		// A renderable pivot with a pick sphere of radius at a place, filed in the octree.
		std::shared_ptr<Pivot> Thing(const Vec3& at, float radius = 0.5f)
		{
			// Radius, mode and position are set before the flush, so the entity is filed with its
			// final place. The flag and the count are raised together because the flag is written
			// directly, which leaves the count to be adjusted by hand.
			auto thing = CreatePivot(world);
			thing->SetPickRadius(radius);
			thing->SetPickMode(1);
			thing->SetPosition(at);
			thing->isRenderable = true;
			thing->AdjustRenderableCount(1);
			world->FlushOctree();
			return thing;
		}
	};

	// Compares each component on its own, with the tolerance included. A NaN in either vector
	// makes a comparison false, so it fails the check instead of slipping through.
	bool CameraTestNear(const Vec3& a, const Vec3& b, float tolerance = 1e-3f)
	{
		return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
	}

	// Gives a failed vector check readable numbers, since CameraTestNear itself answers only true
	// or false.
	std::string CameraTestText(const Vec3& v)
	{
		return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
	}
}

TEST_F(CameraTest, NewCamerasFollowTheirProjection)
{
	const auto perspective = MakeCamera();
	EXPECT_EQ(perspective->GetProjectionMode(), PROJECTION_PERSPECTIVE);
	EXPECT_FLOAT_EQ(perspective->GetFOV(), 90.0f);
	EXPECT_EQ(perspective->GetZoom(), 1.0f);
	// The default range depends on the projection: 0.1 to 1000 for perspective, and -1 to 1 for
	// orthographic, which may start behind the camera.
	EXPECT_EQ(perspective->GetRange(), Vec2(0.1f, 1000.0f));
	EXPECT_EQ(perspective->GetClearMode(), CLEAR_COLOR | CLEAR_DEPTH);
	EXPECT_EQ(perspective->GetClearColor(), Vec4(0.0f, 0.0f, 0.0f, 0.0f));
	EXPECT_EQ(perspective->GetGamma(), 1.0f);
	EXPECT_EQ(perspective->collisiontype, 0);
	// Agreeing with the twin's own start, so a first SetRealtime(true) needs no command.
	EXPECT_TRUE(perspective->GetRealtime());
	EXPECT_TRUE(Twin(perspective)->realtime);

	const auto orthographic = MakeCamera(PROJECTION_ORTHOGRAPHIC);
	EXPECT_EQ(orthographic->GetRange(), Vec2(-1.0f, 1.0f));
	EXPECT_EQ(Twin(orthographic)->projectionMode, PROJECTION_ORTHOGRAPHIC);
	EXPECT_EQ(Twin(orthographic)->range, Vec2(-1.0f, 1.0f));

	// Both joined the world's lists, and their twins the render world's, knowing their camera.
	const std::vector<std::shared_ptr<Entity>> entities{perspective, orthographic};
	// Entities are listed in the order they were made, so the vector comparison checks order as
	// well as membership.
	EXPECT_EQ(world->GetEntities(), entities);
	ASSERT_EQ(world->cameras.size(), 2u);
	EXPECT_EQ(world->cameras[1].lock(), orthographic);
	ASSERT_EQ(world->renderWorld->cameras.size(), 2u);
	EXPECT_EQ(world->renderWorld->cameras[0].lock(), Twin(perspective));
	EXPECT_EQ(Twin(perspective)->cameraEntity.lock(), perspective);
	// Placement stays queued until the octree is flushed, which nothing in this test has done.
	EXPECT_EQ(world->pendingPlacement.count(perspective), 1u);

	// Queued commands do not keep a dropped camera alive, so it never ends on the render thread.
	const std::weak_ptr<Camera> dropped = CreateCamera(world);
	// The shared pointer returned by CreateCamera was a temporary, gone at the end of that
	// statement, while the creation commands still wait for RunRender. A strong reference in a
	// command would keep the camera alive here.
	EXPECT_TRUE(dropped.expired());
	RunRender();
	// The world's camera list holds weak references, so the dropped camera left a dead entry. It
	// is taken out by hand to bring the list back to the two cameras counted below.
	world->cameras.pop_back();

	// A camera made without a world is not initialised anywhere.
	const auto lonely = CreateCamera(nullptr);
	RunRender();
	EXPECT_TRUE(Twin(lonely)->world.expired());
	EXPECT_EQ(world->cameras.size(), 2u);

	// SetUp turned printing off, and the refusal is seen through its printed line, so printing is
	// on just for this loop.
	SetPrintEnabled(true);
	// Mode 0 is refused at creation, although an existing camera may be switched to it later.
	for (const int32_t mode : {0, 3, -1})
	{
		testing::internal::CaptureStdout();
		EXPECT_EQ(CreateCamera(world, mode), nullptr) << mode;
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Camera projection mode must be orthographic or perpective at creation.\n");
	}
	SetPrintEnabled(false);
	// A refused creation must leave nothing behind in the world's list.
	EXPECT_EQ(world->GetEntities().size(), 2u);
}

// Zoom is one over the tangent of half the field of view. For 60 degrees that is 1 / tan(30) =
// 1.7320508, and for 90 degrees 1 / tan(45) = 1. The field of view is derived back from the zoom,
// hence the tolerance when it is read.
TEST_F(CameraTest, ZoomFollowsTheFieldOfView)
{
	const auto camera = MakeCamera();
	camera->SetFOV(60.0f);
	EXPECT_FLOAT_EQ(camera->GetZoom(), 1.7320508f);
	EXPECT_NEAR(camera->GetFOV(), 60.0f, 1e-4f);
	// The tangent is the engine's Tan(45) over the zoom, computed in double.
	EXPECT_EQ(camera->halfAngleTangent, float(0.9999999982051032 / double(camera->GetZoom())));
	camera->SetFOV(90.0f);
	EXPECT_NEAR(camera->GetZoom(), 1.0f, 1e-6f);
	RunRender();
	EXPECT_EQ(Twin(camera)->zoom, camera->GetZoom());
}

// Each setting gets a value other than its default, because a setter given the current value may
// post nothing and the check would then prove nothing.
TEST_F(CameraTest, SettingsReachTheTwin)
{
	const auto camera = MakeCamera();
	const auto target = std::make_shared<CameraTestTarget>(64, 32);
	camera->SetProjectionMode(PROJECTION_ORTHOGRAPHIC);
	camera->SetRange(2.0f, 50.0f);
	camera->SetZoom(3.0f);
	camera->SetClearMode(CLEAR_DEPTH);
	camera->SetClearColor(0.25f, 0.5f, 0.75f, 0.125f);
	camera->SetGamma(2.2f);
	camera->SetWireframe(true);
	camera->SetTessellation(8.0f);
	camera->SetDepthPrepass(false);
	camera->SetOrder(-4);
	// Position and size are packed into one rectangle on the twin: (10, 20) and (300, 200) become
	// (10, 20, 300, 200).
	camera->SetViewport(iVec2(10, 20), iVec2(300, 200));
	camera->SetRenderTarget(target);
	camera->SetRealtime(false);
	RunRender();
	const auto twin = Twin(camera);
	EXPECT_EQ(twin->projectionMode, PROJECTION_ORTHOGRAPHIC);
	EXPECT_EQ(twin->range, Vec2(2.0f, 50.0f));
	EXPECT_EQ(twin->zoom, 3.0f);
	EXPECT_EQ(twin->clearMode, CLEAR_DEPTH);
	EXPECT_EQ(twin->clearColor, Vec4(0.25f, 0.5f, 0.75f, 0.125f));
	EXPECT_EQ(twin->gamma, 2.2f);
	EXPECT_TRUE(twin->wireframe);
	EXPECT_EQ(twin->tessellation, 8.0f);
	EXPECT_FALSE(twin->depthPrepass);
	EXPECT_EQ(twin->order, -4);
	EXPECT_EQ(twin->viewport, iVec4(10, 20, 300, 200));
	EXPECT_TRUE(twin->viewportSet);
	EXPECT_EQ(twin->renderTarget, target->GetRenderBuffer());
	EXPECT_FALSE(twin->realtime);

	// A non-real-time camera asks for one more frame.
	twin->rendered = true;
	// The flag was raised by hand to stand for a frame already drawn. Render has to lower it
	// again, or a camera that is not real-time would keep its old picture.
	camera->Render();
	RunRender();
	EXPECT_FALSE(twin->rendered);

	// No target: back to the world's framebuffer.
	camera->SetRenderTarget(nullptr);
	RunRender();
	EXPECT_EQ(camera->renderTarget, nullptr);
	EXPECT_EQ(twin->renderTarget, nullptr);
}

TEST_F(CameraTest, UnchangedSettingsPostNothingExceptWhereEveryCallPosts)
{
	const auto camera = MakeCamera();
	const auto twin = Twin(camera);
	// These three are moved off their defaults first, so that the rows below can repeat the same
	// values and count as unchanged.
	camera->SetRealtime(false);
	camera->SetOrder(2);
	camera->SetWireframe(true);
	RunRender();
	// The twin is changed behind the camera's back; a call that posts puts the camera's value back.
	struct Case
	{
		// One row: spoil changes the twin directly, call repeats the camera's current value, and
		// restored tells whether the twin holds that value again. posts is the answer expected
		// from restored.
		const char* name;
		std::function<void()> spoil;
		std::function<void()> call;
		std::function<bool()> restored;
		bool posts;
	};
	// Every call passes what the camera already holds; a field of view of 90 is zoom 1, so that
	// row is unchanged too. For zoom, the twin is set to 9, SetZoom(1) posts nothing and the twin
	// stays at 9. For gamma, the twin is set to 5, the call posts regardless and the twin returns
	// to 1.
	const std::vector<Case> cases{
		{"zoom", [&] { twin->zoom = 9; }, [&] { camera->SetZoom(1); }, [&] { return twin->zoom == 1; }, false},
		{"fov", [&] { twin->zoom = 9; }, [&] { camera->SetFOV(90); }, [&] { return twin->zoom == 1; }, false},
		{"projection", [&] { twin->projectionMode = 1; }, [&] { camera->SetProjectionMode(2); }, [&] { return twin->projectionMode == 2; }, false},
		{"colour", [&] { twin->clearColor = Vec4(1); }, [&] { camera->SetClearColor(Vec4(0)); }, [&] { return twin->clearColor == Vec4(0); }, false},
		{"wireframe", [&] { twin->wireframe = false; }, [&] { camera->SetWireframe(true); }, [&] { return twin->wireframe; }, false},
		{"realtime", [&] { twin->realtime = true; }, [&] { camera->SetRealtime(false); }, [&] { return !twin->realtime; }, false},
		{"order", [&] { twin->order = 7; }, [&] { camera->SetOrder(2); }, [&] { return twin->order == 2; }, false},
		{"tessellation", [&] { twin->tessellation = 7; }, [&] { camera->SetTessellation(0); }, [&] { return twin->tessellation == 0; }, false},
		{"target", [&] { twin->targetIndex = 5; }, [&] { camera->SetRenderTarget(nullptr); }, [&] { return twin->targetIndex == 0; }, false},
		{"range", [&] { twin->range = Vec2(5, 6); }, [&] { camera->SetRange(0.1f, 1000); }, [&] { return twin->range == Vec2(0.1f, 1000); }, true},
		{"clear mode", [&] { twin->clearMode = 0; }, [&] { camera->SetClearMode(3); }, [&] { return twin->clearMode == 3; }, true},
		{"gamma", [&] { twin->gamma = 5; }, [&] { camera->SetGamma(1); }, [&] { return twin->gamma == 1; }, true},
		{"viewport", [&] { twin->viewportSet = true; }, [&] { camera->SetViewport(0, 0, 0, 0); }, [&] { return !twin->viewportSet; }, true},
	};
	for (const Case& c : cases)
	{
		c.spoil();
		c.call();
		// Submitted once per row, so a command posted by one row cannot repair the value spoiled
		// by the next.
		RunRender();
		EXPECT_EQ(c.restored(), c.posts) << c.name;
	}
}

TEST_F(CameraTest, ViewportInForceOrKept)
{
	const auto camera = MakeCamera();
	camera->SetViewport(10, 20, 300, 200);
	EXPECT_EQ(camera->GetViewport(), iVec4(10, 20, 300, 200));
	// A rectangle of zeros takes the viewport out of force. GetViewport then answers zeros, while
	// the field behind it keeps the old rectangle, so code that needs the viewport in force should
	// ask the getter and not read the field.
	camera->SetViewport(iVec4(0, 0, 0, 0));
	EXPECT_EQ(camera->GetViewport(), iVec4(0, 0, 0, 0));
	// The last rectangle stays for "debug".
	EXPECT_EQ(camera->viewport, iVec4(10, 20, 300, 200));
	RunRender();
	EXPECT_FALSE(Twin(camera)->viewportSet);
}

TEST_F(CameraTest, PostEffectChainCountsFromZeroAgainAfterClearing)
{
	const auto camera = MakeCamera();
	const auto a = std::make_shared<PostEffect>();
	const auto b = std::make_shared<PostEffect>();
	// The answer is the index the effect took in the chain. The same effect may be added twice and
	// gets an entry for each time, here 0 and 2.
	EXPECT_EQ(camera->AddPostEffect(a), 0);
	EXPECT_EQ(camera->AddPostEffect(b), 1);
	EXPECT_EQ(camera->AddPostEffect(a), 2);
	EXPECT_EQ(RaisedBy([&] { camera->AddPostEffect(nullptr); }), "PostEffect is null.");
	// The null effect was refused before anything was appended, so the chain still holds three
	// entries.
	EXPECT_EQ(camera->postEffects.size(), 3u);
	RunRender();
	const auto twin = Twin(camera);
	ASSERT_EQ(twin->postEffects.size(), 3u);
	// The twin's chain holds the render side of each effect in the same order.
	EXPECT_EQ(twin->postEffects[1], b->renderEffect);
	camera->ClearPostEffects();
	RunRender();
	EXPECT_TRUE(twin->postEffects.empty());
	// The index comes from the chain's current length, so an index kept from before the clearing
	// no longer names the same effect.
	EXPECT_EQ(camera->AddPostEffect(b), 0);
}

TEST_F(CameraTest, SettersNeedTheTwin)
{
	// Made directly instead of through CreateCamera, so it has no render twin to post to.
	const auto camera = std::make_shared<Camera>();
	const std::vector<std::pair<const char*, std::function<void()>>> calls{
		{"projection", [&] { camera->SetProjectionMode(PROJECTION_ORTHOGRAPHIC); }},
		{"zoom", [&] { camera->SetZoom(2); }},
		{"gamma", [&] { camera->SetGamma(2); }},
		{"colour", [&] { camera->SetClearColor(1, 1, 1, 1); }},
		{"refraction", [&] { camera->SetRefraction(true); }},
		{"wireframe", [&] { camera->SetWireframe(true); }},
		{"add effect", [&] { camera->AddPostEffect(std::make_shared<PostEffect>()); }},
		{"clear effects", [&] { camera->ClearPostEffects(); }},
		{"target", [&] { camera->SetRenderTarget(std::make_shared<CameraTestTarget>(4, 4)); }},
	};
	// RaisedBy gives empty text when nothing is raised, so a setter that went through without the
	// twin would fail here under its row's name.
	for (const auto& [name, call] : calls) EXPECT_EQ(RaisedBy(call), "Assert failed.") << name;
	// Nothing was stored before the check.
	EXPECT_EQ(camera->GetZoom(), 1.0f);
	EXPECT_EQ(camera->GetProjectionMode(), PROJECTION_PERSPECTIVE);
	EXPECT_TRUE(camera->postEffects.empty());
}

TEST_F(CameraTest, CopiesCarryTheSettingsWithTheirOwnTwin)
{
	const auto camera = MakeCamera(PROJECTION_ORTHOGRAPHIC);
	const auto effect = std::make_shared<PostEffect>();
	const auto target = std::make_shared<CameraTestTarget>(64, 64);
	camera->SetRange(-5.0f, 5.0f);
	camera->SetZoom(4.0f);
	camera->SetClearMode(CLEAR_COLOR);
	camera->SetClearColor(0.1f, 0.2f, 0.3f, 0.4f);
	camera->AddPostEffect(effect);
	camera->SetRenderTarget(target);
	camera->SetPosition(1, 2, 3);
	// Not copied.
	camera->SetGamma(2.0f);
	camera->SetOrder(3);

	// Copy and Instantiate are held to the same expectations; they differ in the uuid alone.
	for (const bool instance : {false, true})
	{
		const auto made = std::dynamic_pointer_cast<Camera>(instance ? camera->Instantiate(world, true, false) : camera->Copy(world, true, false));
		ASSERT_NE(made, nullptr);
		RunRender();
		EXPECT_EQ(made->GetProjectionMode(), PROJECTION_ORTHOGRAPHIC);
		EXPECT_EQ(made->GetRange(), Vec2(-5.0f, 5.0f));
		EXPECT_EQ(made->GetZoom(), 4.0f);
		EXPECT_EQ(made->GetClearMode(), CLEAR_COLOR);
		EXPECT_EQ(made->GetClearColor(), Vec4(0.1f, 0.2f, 0.3f, 0.4f));
		// The vectors hold shared pointers, so equality means both cameras use the very same
		// effect objects, not clones of them.
		EXPECT_EQ(made->postEffects, camera->postEffects);
		EXPECT_EQ(made->renderTarget, target);
		EXPECT_EQ(made->GetPosition(), Vec3(1, 2, 3));
		// The source has gamma 2 and order 3; the new camera shows the defaults 1 and 0 because
		// these two are left out of the copying.
		EXPECT_EQ(made->GetGamma(), 1.0f);
		EXPECT_EQ(made->GetOrder(), 0);
		// An instance keeps the uuid of its source, while a copy gets one of its own.
		EXPECT_EQ(made->GetUuid() == camera->GetUuid(), instance);
		// A shared render node would let a setter on one camera change the picture of the other,
		// so the nodes must differ.
		ASSERT_NE(made->renderNode, camera->renderNode);
		EXPECT_EQ(Twin(made)->cameraEntity.lock(), made);
		EXPECT_EQ(Twin(made)->projectionMode, PROJECTION_ORTHOGRAPHIC);
		EXPECT_EQ(Twin(made)->postEffects.size(), 1u);
		EXPECT_EQ(world->cameras.back().lock(), made);
	}

	// A camera switched to no projection copies as one.
	camera->SetProjectionMode(0);
	// CreateCamera refuses mode 0, so copying has to reach this state without failing on that
	// check.
	const auto none = std::dynamic_pointer_cast<Camera>(camera->Copy(world, false, false));
	ASSERT_NE(none, nullptr);
	EXPECT_EQ(none->GetProjectionMode(), 0);
}

TEST_F(CameraTest, SceneRecordKeepsFieldOfViewRangeAndClearMode)
{
	const auto camera = MakeCamera();
	camera->SetFOV(70.0f);
	camera->SetRange(0.5f, 250.0f);
	camera->SetClearMode(CLEAR_COLOR);
	nlohmann::json saved;
	camera->Save(saved);
	ASSERT_TRUE(saved["camera"].is_object());

	const auto loaded = MakeCamera();
	// The record goes through text and back, as it would through a saved scene, so values that do
	// not survive being written out would show up here.
	EXPECT_TRUE(loaded->Load(nlohmann::json::parse(saved.dump())));
	EXPECT_NEAR(loaded->GetFOV(), 70.0f, 1e-4f);
	EXPECT_EQ(loaded->GetRange(), Vec2(0.5f, 250.0f));
	EXPECT_EQ(loaded->GetClearMode(), CLEAR_COLOR);

	// Values of the wrong kind are skipped one by one.
	const auto other = MakeCamera();
	// Covers a negative and a fractional clear mode, a range with three entries or with text in
	// it, a field of view given as text, a camera entry that is not an object, and no camera entry
	// at all. Load still answers true for each, and the camera keeps its defaults.
	for (const char* text : {R"({"camera": {"clearMode": -1}})", R"({"camera": {"clearMode": 1.5}})", R"({"camera": {"range": [1, 2, 3]}})",
		     R"({"camera": {"range": [1, "far"]}})", R"({"camera": {"fov": "wide"}})", R"({"camera": [1, 2]})", R"({"pivot": {}})"})
	{
		EXPECT_TRUE(other->Load(nlohmann::json::parse(text))) << text;
		EXPECT_EQ(other->GetClearMode(), 3) << text;
		EXPECT_EQ(other->GetRange(), Vec2(0.1f, 1000.0f)) << text;
		EXPECT_EQ(other->GetZoom(), 1.0f) << text;
	}
	// The same camera then takes good values, so the bad records left nothing broken. A clear mode
	// of 0 is valid and must not be mistaken for a missing one.
	EXPECT_TRUE(other->Load(nlohmann::json::parse(R"({"camera": {"fov": 60, "clearMode": 0}})")));
	EXPECT_FLOAT_EQ(other->GetZoom(), 1.7320508f);
	EXPECT_EQ(other->GetClearMode(), 0);
}

TEST_F(CameraTest, ProjectAndUnProjectAreInverse)
{
	const auto framebuffer = std::make_shared<CameraTestFramebuffer>(800, 600);
	const auto perspective = MakeCamera();
	const auto orthographic = MakeCamera(PROJECTION_ORTHOGRAPHIC);
	orthographic->SetZoom(10.0f);
	const auto moved = MakeCamera();
	moved->SetFOV(60.0f);
	moved->SetPosition(5, -2, 1);
	moved->SetRotation(0, 90, 0);
	// A camera, a world point, and the screen position expected for it: pixels in x and y, depth
	// ahead of the camera in z.
	struct Case
	{
		std::shared_ptr<Camera> camera;
		Vec3 point;
		Vec3 screen;
	};
	// The centre is (400, 300), y grows downward, and perspective scales by half the height, 300,
	// times zoom over depth. For (1, 0, 2): 400 + 1 / 2 * 300 = 550. For (-2, 3, 6): 400 - 100 =
	// 300 and 300 - 150 = 150. Orthographic scales by zoom alone, so with zoom 10 the point (1, 2,
	// 5) lands at 410 and 280 whatever its depth.
	const std::vector<Case> cases{
		{perspective, Vec3(1, 0, 2), Vec3(550, 300, 2)},
		{perspective, Vec3(-2, 3, 6), Vec3(300, 150, 6)},
		{orthographic, Vec3(1, 2, 5), Vec3(410, 280, 5)},
		// Turned to look along +x, from (5, -2, 1): the point lies 4 ahead, 1 up and 2 to the left.
		{moved, Vec3(9, -1, 3), Vec3(400 - 2.0f / 4.0f * 300 * 1.7320508f, 300 - 1.0f / 4.0f * 300 * 1.7320508f, 4)},
	};
	for (const Case& c : cases)
	{
		const Vec3 screen = c.camera->Project(c.point, framebuffer);
		EXPECT_TRUE(CameraTestNear(screen, c.screen)) << CameraTestText(screen);
		// UnProject needs the depth that Project left in z; with x and y alone the point could lie
		// anywhere along the view ray.
		const Vec3 back = c.camera->UnProject(screen, framebuffer);
		EXPECT_TRUE(CameraTestNear(back, c.point)) << CameraTestText(back);
	}

	// No projection: the camera-space point, and no way back.
	moved->SetProjectionMode(0);
	// The same point as in the last row: 2 to the left, 1 up and 4 ahead, now without being scaled
	// to pixels.
	EXPECT_TRUE(CameraTestNear(moved->Project(Vec3(9, -1, 3), framebuffer), Vec3(-2, 1, 4)));
	EXPECT_EQ(RaisedBy([&] { moved->UnProject(Vec3(1, 1, 1), framebuffer); }), "Invalid projection mode.");
	EXPECT_EQ(RaisedBy([&] { moved->Pick(framebuffer, 1, 1); }), "Invalid projection mode.");
}

TEST_F(CameraTest, ProjectAgreesWithWhatTheTwinDraws)
{
	const auto framebuffer = std::make_shared<CameraTestFramebuffer>(800, 600);
	const auto target = std::make_shared<Render::RenderBuffer>(nullptr);
	// The same size as the framebuffer, since both sides must use one aspect ratio and one pixel
	// scale to be comparable.
	target->size = iVec2(800, 600);
	const auto perspective = MakeCamera();
	perspective->SetFOV(70.0f);
	const auto orthographic = MakeCamera(PROJECTION_ORTHOGRAPHIC);
	orthographic->SetRange(-50.0f, 50.0f);
	orthographic->SetZoom(20.0f);
	for (const auto& camera : {perspective, orthographic})
	{
		camera->SetPosition(3, -1, 2);
		camera->SetRotation(15, -30, 10);
		RunRender();
		// The render side draws from the matrix the world sends at render time.
		const auto twin = Twin(camera);
		// Set by hand because no world render runs here. It must come before UpdateProjection,
		// which builds the view-projection matrix from it, and after RunRender has delivered zoom
		// and range.
		twin->renderMatrix = camera->matrix;
		twin->UpdateProjection(target);
		const Mat4& vp = twin->viewProjection[0];
		for (const Vec3& point : {Vec3(3, -1, 12), Vec3(5, 1, 9), Vec3(-1, -3, 20), Vec3(0, 2, 5)})
		{
			// The matrix applied to the point with w = 1, written out by its four vectors.
			const Vec4 clip = vp.i * point.x + vp.j * point.y + vp.k * point.z + vp.t;
			// Dividing by w gives -1 to 1 across the target; adding 1 and scaling by half of 800
			// and 600 gives pixels, so 0 lands on the centre at (400, 300). Vulkan's y already
			// points down, so it is not flipped.
			const Vec3 drawn((clip.x / clip.w + 1.0f) * 400.0f, (clip.y / clip.w + 1.0f) * 300.0f, 0.0f);
			Vec3 projected = camera->Project(point, framebuffer);
			// Project leaves the depth in z, which the drawn pixel position does not carry, so
			// only x and y are compared.
			projected.z = 0.0f;
			EXPECT_TRUE(CameraTestNear(projected, drawn, 0.05f)) << CameraTestText(projected) << " drawn at " << CameraTestText(drawn);
		}
		// Depth runs over Vulkan's 0 to 1 from the near to the far plane: nothing in range is clipped.
		const Vec2 range = camera->GetRange();
		// The -1 marks the middle of the range, where perspective depth is not linear and no exact
		// value is expected, only one strictly between 0 and 1.
		for (const auto& [depth, expected] : {std::pair{range.x, 0.0f}, std::pair{(range.x + range.y) * 0.5f, -1.0f}, std::pair{range.y, 1.0f}})
		{
			// A point on the view axis at this depth, moved from camera space into the world.
			const Vec3 point = camera->matrix * Vec3(0.0f, 0.0f, depth);
			const Vec4 clip = vp.i * point.x + vp.j * point.y + vp.k * point.z + vp.t;
			const float z = clip.z / clip.w;
			if (expected >= 0.0f)
				EXPECT_NEAR(z, expected, 1e-4f) << depth;
			else
				EXPECT_TRUE(z > 0.0f && z < 1.0f) << depth << ": " << z;
		}
	}
}

TEST_F(CameraTest, HullReachesAsFarAsTheCameraSees)
{
	const auto camera = MakeCamera();
	// Zoom 1: the far plane spans 1000 units to each side, in the world and in the bounds.
	EXPECT_NEAR(camera->bounds.min.x, -1000.0f, 0.01f);
	// With a square shape and zoom 1 the half extent equals the depth, so the far plane at 1000
	// reaches 1000 up as well as sideways.
	EXPECT_NEAR(camera->bounds.max.y, 1000.0f, 0.01f);
	EXPECT_NEAR(camera->bounds.max.z, 1000.0f, 0.01f);
	EXPECT_NEAR(camera->bounds.min.z, 0.1f, 0.01f);
	RunRender();
	EXPECT_NEAR(Twin(camera)->bounds[0].max.z, 1000.0f, 0.01f);

	// A target twice as wide as high widens it; a viewport's shape takes over while in force.
	camera->SetTargetSize(iVec2(1600, 800));
	// The aspect ratio is 1600 / 800 = 2, which doubles the width to 2000 and leaves the height as
	// it was.
	EXPECT_NEAR(camera->bounds.max.x, 2000.0f, 0.01f);
	EXPECT_NEAR(camera->bounds.max.y, 1000.0f, 0.01f);
	camera->SetViewport(0, 0, 300, 300);
	// A 300 by 300 viewport has ratio 1, which narrows the hull back to 1000 while the target
	// keeps its size.
	EXPECT_NEAR(camera->bounds.max.x, 1000.0f, 0.01f);
	camera->SetViewport(0, 0, 0, 0);
	EXPECT_NEAR(camera->bounds.max.x, 2000.0f, 0.01f);

	// The hull moves with the camera.
	camera->SetPosition(0, 0, 100);
	// The bounds are global: the near plane goes from 0.1 to 100.1 and the far plane from 1000 to
	// 1100.
	EXPECT_NEAR(camera->bounds.min.z, 100.1f, 0.01f);
	EXPECT_NEAR(camera->bounds.max.z, 1100.0f, 0.01f);

	// Orthographic: the target's pixels over the zoom, a unit box per zoom before any target.
	const auto flat = MakeCamera(PROJECTION_ORTHOGRAPHIC);
	// With zoom 10 and no target the box reaches 5 to the side. Once the target is 800 by 600, it
	// reaches 400 / 10 = 40 sideways and 300 / 10 = 30 down, and in depth it follows the default
	// range up to 1.
	flat->SetZoom(10.0f);
	EXPECT_NEAR(flat->bounds.max.x, 5.0f, 1e-4f);
	flat->SetTargetSize(iVec2(800, 600));
	EXPECT_NEAR(flat->bounds.max.x, 40.0f, 1e-4f);
	EXPECT_NEAR(flat->bounds.min.y, -30.0f, 1e-4f);
	EXPECT_NEAR(flat->bounds.max.z, 1.0f, 1e-4f);
}

TEST_F(CameraTest, IsCulledOutsideTheHullOrBeyondTheViewRange)
{
	const auto camera = MakeCamera();
	// At depth 10 the hull reaches 10 to each side, so an x of 30 is well outside.
	const auto ahead = Thing(Vec3(0, 0, 10));
	const auto behind = Thing(Vec3(0, 0, -10));
	const auto aside = Thing(Vec3(30, 0, 10));
	// The centre at 10.5 is outside the hull, but a radius of 1 carries the sphere back over the
	// side plane, so it must not be culled.
	const auto edge = Thing(Vec3(10.5f, 0, 10), 1.0f);
	EXPECT_FALSE(camera->IsCulled(*ahead));
	EXPECT_TRUE(camera->IsCulled(*behind));
	EXPECT_TRUE(camera->IsCulled(*aside));
	EXPECT_FALSE(camera->IsCulled(*edge));

	// View range 3 reaches the far range plus the entity's radius: a sphere of radius 2.
	const auto Sphere = [&](float z) {
		auto entity = Testing::MakeEntity(world, Aabb(Vec3(-2, -2, z - 2), Vec3(2, 2, z + 2)));
		// Written after MakeEntity has run Update on the box, so that the distance limits below
		// count with a radius of exactly 2.
		entity->bounds.radius = 2.0f;
		return entity;
	};
	// The limit is 1000 + 2 = 1002, so a centre at 1001 is kept and one at 1003 is culled.
	const auto atLimit = Sphere(1001.0f);
	EXPECT_FALSE(camera->IsCulled(*atLimit));
	const auto beyond = Sphere(1003.0f);
	EXPECT_TRUE(camera->IsCulled(*beyond));
	// Other ranges use the world's view distances, or no limit.
	const auto near = Thing(Vec3(0, 0, 20));
	// At a distance of 20 the entity is past the view distance of category 0 but within that of
	// category 1.
	near->octreeCategory = 0;
	EXPECT_TRUE(camera->IsCulled(*near));
	near->octreeCategory = 1;
	EXPECT_FALSE(camera->IsCulled(*near));
	beyond->octreeCategory = 4;
	EXPECT_TRUE(camera->IsCulled(*beyond)); // still outside the hull
	// Inside the hull but farther from the camera than the far range.
	const auto wide = Thing(Vec3(700, 0, 900), 2.0f);
	// At depth 900 the hull reaches 900 sideways, so x = 700 is inside. The straight distance is
	// about 1140, beyond 1000 + 2, so distance alone culls it until category 4 lifts the limit.
	EXPECT_TRUE(camera->IsCulled(*wide));
	wide->octreeCategory = 4;
	EXPECT_FALSE(camera->IsCulled(*wide));

	// Mirrored cameras, by their own scale or a parent's, still see what lies ahead.
	camera->SetScale(-1, 1, 1);
	// A negative scale reverses the winding of the hull's faces. If the planes were not corrected
	// for that, inside and outside would swap and the entity ahead would be culled.
	EXPECT_FALSE(camera->IsCulled(*ahead));
	EXPECT_TRUE(camera->IsCulled(*behind));
	EXPECT_TRUE(camera->IsCulled(*aside));
	camera->SetScale(1, 1, 1);
	const auto mirror = CreatePivot(world);
	mirror->SetScale(1, 1, -1);
	// With false the camera keeps its local transform, so the parent's mirrored z turns its view
	// toward -z. The entity at z = -10 now lies ahead of it and the one at z = 10 behind.
	camera->SetParent(mirror, false);
	EXPECT_FALSE(camera->IsCulled(*behind));
	EXPECT_TRUE(camera->IsCulled(*ahead));
}

TEST_F(CameraTest, PickAlongTheScreenPosition)
{
	const auto framebuffer = std::make_shared<CameraTestFramebuffer>(800, 600);
	const auto camera = MakeCamera();
	const auto target = Thing(Vec3(2, 0, 10), 1.0f);
	// (2, 0, 10) is at x = 400 + 0.2 * 300.
	const PickInfo hit = camera->Pick(framebuffer, 460, 300, 0.0f, true);
	EXPECT_TRUE(hit.hit);
	EXPECT_EQ(hit.entity, target);
	// The form taking a Vec2 must find the same hit as the one taking two numbers.
	const PickInfo same = camera->Pick(framebuffer, Vec2(460, 300), 0.0f, true);
	EXPECT_EQ(same.entity, hit.entity);
	EXPECT_EQ(same.position, hit.position);
	// Pixel (100, 100) looks up and to the left, well away from the only entity.
	EXPECT_FALSE(camera->Pick(framebuffer, 100, 100, 0.0f, true).hit);

	// Without a world there is nothing to search, so Pick answers an empty result with distance -1
	// instead of raising an error.
	const auto lonely = CreateCamera(nullptr);
	const PickInfo none = lonely->Pick(framebuffer, 460, 300);
	EXPECT_FALSE(none.hit);
	EXPECT_EQ(none.entity, nullptr);
	EXPECT_EQ(none.distance, -1.0f);
}
