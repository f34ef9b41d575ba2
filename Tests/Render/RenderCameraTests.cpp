/*
 * Checks how a camera computes its projections, hands its settings to its culling twin, fills its
 * instance record and makes the buffers a frame needs. The first fixture works without a device
 * and swaps in a culling manager that counts posted commands, so a test can compare camera and
 * twin before and after Submit. The second fixture opens a headless window whose render context
 * makes a device, so PrepareRenderTargets creates real textures. There, tests change a setting,
 * prepare again and compare what was kept, remade or dropped. Its teardown must let go of textures
 * before the device shuts down, and expects no validation errors.
 */
#include "RenderFixture.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <Classes/Rendering/Culling/CameraVisibilityList.h>
#include <Classes/Rendering/Culling/CullingBuffer.h>
#include <Classes/Rendering/Culling/CullingCamera.h>
#include <Classes/Rendering/Render/RenderCamera.h>
#include <Classes/Rendering/Render/RenderLight.h>
#include <Classes/Rendering/Render/RenderPostEffect.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// Counts what is posted to the culling thread; runs it as the engine's manager would.
	class CountingCulling : public Culling::CullingThreadManager
	{
	public:
		// Commands posted so far. A test sets it back to 0 after building its camera, so whatever
		// construction posted is left out.
		int32_t posted = 0;

		// Counting must not swallow the command: the base class still queues it, and the twin
		// changes when a test calls Submit.
		void AddCommand(Core::Command command) override
		{
			++posted;
			Culling::CullingThreadManager::AddCommand(std::move(command));
		}
	};

	class RenderCameraTest : public RenderFixture
	{
	protected:
		// The same object as manager->cullingmanager during a test, kept under its own type so
		// that posted can be reached.
		std::shared_ptr<CountingCulling> counting;

		void SetUp() override
		{
			// The base goes first because it provides the manager whose culling manager is
			// replaced below.
			RenderFixture::SetUp();
			counting = std::make_shared<CountingCulling>();
			counting->singlethreaded = true;
			manager->cullingmanager = counting;
		}

		void TearDown() override
		{
			// The fixture's own culling manager goes back in before the base teardown, which then
			// finds the one it started with.
			manager->cullingmanager = culling;
			RenderFixture::TearDown();
		}

		// A buffer with a size but no manager and no textures. That is enough for the projection
		// and the twin's target, which take nothing but width and height from it here.
		static std::shared_ptr<RenderBuffer> Target(int32_t width, int32_t height)
		{
			auto target = std::make_shared<RenderBuffer>(nullptr);
			target->size = iVec2(width, height);
			return target;
		}
	};

	TEST_F(RenderCameraTest, TheFirstCameraOfAProcessHasSerialOne)
	{
		// A process of its own, whatever ran in this one before.
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		// The serial becomes the exit code of the child process, so code 1 means serial 1. The
		// threadsafe style starts the test program anew for the child, so its counter has not been
		// advanced by cameras of other tests. _Exit leaves at once, without running static
		// destructors.
		EXPECT_EXIT(std::_Exit(int(std::make_shared<RenderCamera>()->serial)), testing::ExitedWithCode(1), "");
	}

	// Covers the draw order and the rule for cameras that are not real-time. Setting rendered by
	// hand stands for a frame that has drawn the camera.
	TEST_F(RenderCameraTest, CamerasDrawByOrderThenCreationAndNonRealtimeOnesOncePerRequest)
	{
		auto first = std::make_shared<RenderCamera>();
		auto second = std::make_shared<RenderCamera>();
		auto early = std::make_shared<RenderCamera>();
		early->SetOrder(-1);
		// Serials count up by one per camera, which makes them usable as the tie-breaker between
		// equal orders.
		EXPECT_EQ(second->serial, first->serial + 1);
		// The list starts out of order on purpose. Order -1 brings early to the front although it
		// was created last; the other two have equal orders and fall back to their serials.
		std::vector<std::shared_ptr<RenderCamera>> cameras{second, early, first};
		std::sort(cameras.begin(), cameras.end(), [](const auto& a, const auto& b) { return RenderCamera::DrawsBefore(*a, *b); });
		EXPECT_EQ(cameras, (std::vector<std::shared_ptr<RenderCamera>>{early, first, second}));

		RenderCamera& camera = *first;
		camera.rendered = true;
		EXPECT_TRUE(camera.WantsDrawing()) << "real-time cameras draw every frame";
		// Rendered was true just before, so this call has to ask for a frame itself; otherwise the
		// last change would never show.
		camera.SetRealtime(false);
		EXPECT_TRUE(camera.WantsDrawing()) << "turning real-time off draws one more frame";
		camera.rendered = true;
		EXPECT_FALSE(camera.WantsDrawing());
		// One request is good for one frame: once rendered is true again, a camera that is not
		// real-time would go back to waiting.
		camera.Render();
		EXPECT_TRUE(camera.WantsDrawing());
		camera.rendered = true;
		camera.SetRealtime(true);
		EXPECT_TRUE(camera.WantsDrawing());
	}

	// The aspect comes from the viewport while one is set and from the render target otherwise. A
	// viewport of 400 by 200 gives 2 even though the 800 by 600 target would give 1.333.
	TEST_F(RenderCameraTest, PerspectiveAspectAndFrustumComeFromTheViewportOrTheTarget)
	{
		struct Case
		{
			const char* name;
			iVec4 viewport;
			// Sets the viewport back to zeros before projecting, so that the target's aspect has
			// to win again.
			bool clearAfter;
			iVec2 target;
			float aspect;
		};
		for (const Case& c : {Case{"viewport", iVec4(0, 0, 400, 200), false, iVec2(800, 600), 2.0f},
				 Case{"target", iVec4(0, 0, 0, 0), false, iVec2(1920, 1080), 1920.0f / 1080.0f},
				 Case{"cleared viewport", iVec4(10, 20, 400, 200), true, iVec2(800, 600), 800.0f / 600.0f}})
		{
			auto camera = std::make_shared<RenderCamera>();
			camera->SetViewport(c.viewport.x, c.viewport.y, c.viewport.z, c.viewport.w);
			if (c.clearAfter)
			{
				// An all-zero rectangle unsets the viewport through viewportSet alone. Code
				// reading the viewport must therefore check the flag, since the old numbers are
				// still there.
				camera->SetViewport(0, 0, 0, 0);
				EXPECT_FALSE(camera->viewportSet);
				EXPECT_EQ(camera->viewport, c.viewport) << "the rectangle is kept";
			}
			camera->UpdateProjection(Target(c.target.x, c.target.y));
			const Mat4& p = camera->projection;
			// Zoom 1, near 0.1: the near plane spans 0.1 up and 0.1 x aspect across.
			EXPECT_NEAR(0.1f / -p.j.y, 0.1f, 1e-6f) << c.name;
			// The x scale is zoom divided by aspect, so dividing the near distance by it gives the
			// half-width. With aspect 2 the scale is 0.5, and 0.1 / 0.5 = 0.2.
			EXPECT_NEAR(0.1f / p.i.x, 0.1f * c.aspect, 1e-5f) << c.name;
			EXPECT_EQ(camera->viewProjection[0], p) << "an unmoved camera sees through the projection alone";
		}
	}

	// Zoom multiplies the perspective scale but divides the extent of the orthographic box.
	// Without a projection mode the matrix is left alone.
	TEST_F(RenderCameraTest, ZoomNarrowsThePerspectiveAndScalesTheOrthographicBox)
	{
		auto camera = std::make_shared<RenderCamera>();
		camera->SetZoom(2.0f);
		camera->UpdateProjection(Target(800, 600));
		// The y scale equals the zoom and is negative because clip space points down.
		EXPECT_NEAR(-camera->projection.j.y, 2.0f, 1e-5f);

		camera->SetProjectionMode(RenderCamera::PROJECTION_ORTHOGRAPHIC);
		camera->UpdateProjection(Target(800, 600));
		// 800 pixels at zoom 2 span 400 units: x = 200 is the right edge.
		EXPECT_NEAR((camera->projection * Vec3(200.0f, 0.0f, 5.0f)).x, 1.0f, 1e-5f);
		// 600 pixels at zoom 2 span 300 units, so y = 150 is the top edge.
		EXPECT_NEAR((camera->projection * Vec3(0.0f, 150.0f, 5.0f)).y, -1.0f, 1e-5f) << "y points down in clip space";

		camera->SetProjectionMode(RenderCamera::PROJECTION_NONE);
		// Holds the orthographic matrix for 800 by 600. Recomputing for the 100 by 100 target
		// below would change it, so equality shows that UpdateProjection did nothing.
		const Mat4 kept = camera->projection;
		camera->UpdateProjection(Target(100, 100));
		EXPECT_EQ(camera->projection, kept);
	}

	// The screen projection reads the viewport's third and fourth numbers as right and bottom
	// coordinates, not as distances from the left and top. For (100, 50, 200, 150), x = 100 maps
	// to -1 and x = 200 to 1, rather than x = 300.
	TEST_F(RenderCameraTest, ScreenProjectionSpansTheViewportWithTheWidthAsItsRightEdge)
	{
		auto camera = std::make_shared<RenderCamera>();
		camera->SetViewport(100, 50, 200, 150);
		camera->UpdateProjection(Target(800, 600));
		const Mat4& s = camera->screenProjection;
		EXPECT_NEAR((s * Vec3(200.0f, 0.0f, 0.0f)).x, 1.0f, 1e-5f);
		EXPECT_NEAR((s * Vec3(100.0f, 0.0f, 0.0f)).x, -1.0f, 1e-5f);
		// The viewport's top row is the top of clip space, which is where the view projection
		// puts what is above the camera.
		EXPECT_NEAR((s * Vec3(0.0f, 50.0f, 0.0f)).y, -1.0f, 1e-5f);
		EXPECT_NEAR((s * Vec3(0.0f, 150.0f, 0.0f)).y, 1.0f, 1e-5f);
		// A point above the camera also lands at negative y, so both projections agree on which
		// way is up.
		EXPECT_LT((camera->projection * Vec3(0.0f, 1.0f, 5.0f)).y, 0.0f);

		camera->SetViewport(0, 0, 0, 0);
		camera->UpdateProjection(Target(800, 600));
		// With the viewport unset the projection spans the whole target: x = 800 is the right edge
		// and y = 0 the top.
		EXPECT_NEAR((camera->screenProjection * Vec3(800.0f, 600.0f, 0.0f)).x, 1.0f, 1e-5f);
		EXPECT_NEAR((camera->screenProjection * Vec3(0.0f, 0.0f, 0.0f)).y, -1.0f, 1e-5f);
	}

	// A setter changes the camera at once but reaches the twin through a posted command. A call
	// that changes nothing, or that the device cannot support, posts none.
	TEST_F(RenderCameraTest, TwinSettingsArePostedToTheCullingThreadOnlyWhenTheyApply)
	{
		auto camera = std::make_shared<RenderCamera>();
		Culling::CullingCamera& twin = *camera->cullingcamera;
		// Both pointers name one object, so the twin checked below is the one the commands write
		// to.
		ASSERT_EQ(camera->cullingTwin, camera->cullingcamera);
		counting->posted = 0;

		camera->SetProjectionMode(RenderCamera::PROJECTION_PERSPECTIVE);
		EXPECT_EQ(counting->posted, 0) << "the mode it already has";
		// No device, so no bindless path: refraction stays off.
		camera->SetRefraction(true);
		EXPECT_EQ(counting->posted, 0);
		EXPECT_FALSE(camera->refraction);

		camera->SetProjectionMode(RenderCamera::PROJECTION_ORTHOGRAPHIC);
		camera->SetZoom(3.0f);
		camera->SetRange(0.5f, 50.0f);
		camera->SetClearMode(RenderCamera::CLEAR_DEPTH);
		camera->SetTessellation(4.0f);
		camera->SetViewport(1, 2, 30, 40);
		camera->SetRenderTarget(Target(64, 32), 2);
		// One command for each of the seven setters above; none is merged or dropped.
		EXPECT_EQ(counting->posted, 7);
		EXPECT_EQ(twin.projectionMode, RenderCamera::PROJECTION_PERSPECTIVE) << "nothing reaches the twin before the culling batch runs";
		counting->Submit();
		EXPECT_EQ(twin.projectionMode, RenderCamera::PROJECTION_ORTHOGRAPHIC);
		EXPECT_EQ(twin.zoom, 3.0f);
		EXPECT_EQ(twin.range, Vec2(0.5f, 50.0f));
		EXPECT_EQ(twin.clearMode, RenderCamera::CLEAR_DEPTH);
		EXPECT_EQ(twin.tessellation, 4.0f);
		EXPECT_TRUE(twin.hasViewport);
		EXPECT_EQ(twin.viewport, Vec4(1.0f, 2.0f, 30.0f, 40.0f));
		ASSERT_TRUE(twin.renderTarget);
		// The twin gets a separate target object that carries the size, rather than the culling
		// twin belonging to the render buffer.
		EXPECT_NE(twin.renderTarget, camera->renderTarget->cullingtwin) << "a size of the twin's own";
		EXPECT_EQ(twin.renderTarget->width, 64);
		EXPECT_EQ(twin.renderTarget->height, 32);
		// The index is read from the camera itself and was set without waiting for the culling
		// batch.
		EXPECT_EQ(camera->targetIndex, 2);

		// Release resets the camera's own state and posts the same for the twin, so the twin is
		// checked after another Submit.
		camera->Release();
		counting->Submit();
		EXPECT_EQ(camera->projectionMode, RenderCamera::PROJECTION_NONE);
		EXPECT_EQ(twin.projectionMode, RenderCamera::PROJECTION_NONE);
		EXPECT_EQ(camera->renderTarget, nullptr);
		EXPECT_EQ(twin.renderTarget, nullptr);
		EXPECT_EQ(camera->targetIndex, 5);
		EXPECT_TRUE(camera->hidden);
	}

	// Both objects receive the same non-empty list, so the different outcome comes from the light
	// dropping it.
	TEST_F(RenderCameraTest, ARenderLightKeepsNoPostEffects)
	{
		const std::vector<std::shared_ptr<RenderPostEffect>> effects{std::make_shared<RenderPostEffect>()};
		auto light = std::make_shared<RenderLight>();
		light->SetPostEffects(effects);
		EXPECT_TRUE(light->postEffects.empty());
		auto camera = std::make_shared<RenderCamera>();
		camera->SetPostEffects(effects);
		EXPECT_EQ(camera->postEffects, effects);
	}

	TEST_F(RenderCameraTest, InitializeJoinsTheWorldAndTheInstanceRecordCarriesTheCamera)
	{
		auto camera = std::make_shared<RenderCamera>();
		camera->Initialize(world, nullptr);
		ASSERT_EQ(world->cameras.size(), 1u);
		// The world holds its cameras weakly, so being in this list does not keep a camera alive.
		EXPECT_EQ(world->cameras[0].lock(), camera);
		ASSERT_GE(camera->instanceIndex, 1);
		// The table must reach at least to the end of the camera's first block. A block is sixteen
		// entries, and indices count blocks.
		EXPECT_GE(manager->cameraTable.size(), size_t(camera->instanceIndex + 1) * 16);
		EXPECT_TRUE(camera->world.expired()) << "the culling thread's to set";
		// Runs the commands Initialize posted. Until then the camera's world pointer is empty,
		// although the world already lists the camera.
		counting->Submit();
		EXPECT_EQ(camera->world.lock(), world);
		EXPECT_EQ(camera->cullingcamera->renderCamera.lock(), camera);
		EXPECT_EQ(camera->cullingcamera->renderId, camera->instanceIndex);

		// Fifteen blocks: no other node's index falls inside the camera's record.
		auto next = std::make_shared<RenderNode>();
		// The node joins the same world and takes the next index, which has to lie past the
		// camera's whole record and not just past its first block.
		next->SetWorld(world);
		next->AllocateInstance();
		EXPECT_GE(next->instanceIndex, camera->instanceIndex + RenderCamera::CAMERARECORDBLOCKS);

		camera->SetViewport(10, 20, 300, 200);
		camera->SetRange(0.25f, 500.0f);
		camera->SetGamma(2.2f);
		camera->secondDistanceLimit = 900;
		// The projection comes before the record, because UpdateRecord copies the view projection
		// as it stands.
		camera->UpdateProjection(Target(640, 480));
		camera->UpdateRecord();
		// Fifteen blocks of sixteen four-byte values.
		ASSERT_EQ(camera->record.size(), 240u);
		// Offsets are in bytes and are divided by 4 to find the entry: offset 184 is entry 46.
		// This one reads the entry as an integer, the next as a float.
		const auto word = [&](int32_t offset) { return camera->RecordWord(offset / 4); };
		const auto value = [&](int32_t offset) { return camera->record[size_t(offset / 4)]; };
		// Offset 64 carries the first cascade child's instance index and 172 the cascade parent's.
		// This camera has neither, and -1 says so.
		EXPECT_EQ(word(64), -1);
		EXPECT_EQ(word(72), -1);
		EXPECT_EQ(word(172), -1);
		EXPECT_EQ(value(76), 0.125f);
		EXPECT_EQ(Vec4(value(80), value(84), value(88), value(92)), Vec4(10.0f, 20.0f, 300.0f, 200.0f));
		EXPECT_EQ(value(96), 0.25f);
		EXPECT_EQ(value(100), 500.0f);
		EXPECT_EQ(value(108), 2.2f);
		EXPECT_EQ(word(176), 1);
		EXPECT_EQ(word(184), 900);
		const Mat4& vp = camera->viewProjection[0];
		// The view projection is stored twice, at 320 and at 384. Each copy is 64 bytes, column
		// after column: byte 20 is entry 5, the y of the second column, and byte 56 is entry 14,
		// the z of the fourth.
		for (int32_t copy : {320, 384})
		{
			EXPECT_EQ(value(copy), vp.i.x);
			EXPECT_EQ(value(copy + 20), vp.j.y);
			EXPECT_EQ(value(copy + 56), vp.t.z);
		}
		EXPECT_EQ(value(0), 1.0f) << "the node's own block follows";
	}
}

#include <Classes/Rendering/Vulkan/GPUDevice.h>
#include <Classes/Rendering/Vulkan/RenderContext.h>
#include <Classes/Rendering/Vulkan/RenderTexture.h>
#include <Platform/HeadlessDisplay.h>

namespace
{
	// A device made by a window's render context, so cameras make their buffers on lavapipe.
	class RenderCameraTargetTest : public RenderFixture
	{
	protected:
		std::shared_ptr<Window> window;
		std::shared_ptr<RenderContext> context;
		std::shared_ptr<RenderCamera> camera;

		void SetUp() override
		{
			RenderFixture::SetUp();
			// The backend has to be in place before CreateWindow, so that the window opens without
			// a real display.
			GetGameEngine()->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			window = CreateWindow(u"Targets", 0, 0, 320, 240, std::shared_ptr<Display>(), WINDOW_TITLEBAR);
			context = std::make_shared<RenderContext>(manager);
			context->InitializeSurface(window, 0, 320, 240, false);
			// A failed assertion here skips the test body, but TearDown still runs, which is why
			// it checks for a device.
			ASSERT_TRUE(context->ready);
			camera = std::make_shared<RenderCamera>();
		}

		void TearDown() override
		{
			// The camera goes first, so that its references to buffers and textures are gone
			// before the device shuts down.
			camera.reset();
			if (manager->device)
			{
				// Every texture made here must take its data without a complaint.
				manager->device->FlushUploads();
				// The device finishes its work before the error count is read, so errors from the
				// last uploads are included.
				manager->device->WaitIdle();
				EXPECT_EQ(manager->device->validationerrors.load(), 0);
			}
			context->Release();
			context.reset();
			manager->Finish();
			// A slot can hold an effect, as in the refraction test, and that effect holds
			// textures. Clearing the slots releases them while the device still exists.
			manager->resourceSlots = {};
			// Moving the pointer out leaves the manager without a device before Shutdown runs, and
			// the local one drops its reference right after.
			if (auto device = std::move(manager->device)) device->Shutdown();
			RenderFixture::TearDown();
		}

		// An effect with one subpass sampling the codes and the texture descriptions given.
		static std::shared_ptr<RenderPostEffect> Effect(std::vector<int32_t> samplers, std::vector<PostEffectTexture> textures = {})
		{
			auto effect = std::make_shared<RenderPostEffect>();
			PostEffectSubpass subpass;
			// Slots past the given codes keep the subpass's default values. The caller must not
			// pass more codes than a subpass has slots.
			for (size_t i = 0; i < samplers.size(); ++i) subpass.samplers[i] = samplers[i];
			effect->subpasses.push_back(subpass);
			effect->textures = std::move(textures);
			return effect;
		}

		// The main colour format: the device must blend into it.
		int32_t MainColorFormat() const
		{
			VkFormatProperties properties{};
			vkGetPhysicalDeviceFormatProperties(manager->device->physicaldevice, VK_FORMAT_R16G16B16A16_SNORM, &properties);
			// The answer depends on the driver: 92, the format asked about, when it can be blended
			// into as an optimally tiled attachment, and 97 otherwise. Tests compare with this
			// instead of a fixed number.
			return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT) != 0 ? 92 : 97;
		}
	};

	TEST_F(RenderCameraTargetTest, NothingIsMadeWithoutEffectsRefractionOrMultisampling)
	{
		camera->PrepareRenderTargets(context, std::make_shared<Culling::CameraVisibilityList>());
		EXPECT_EQ(camera->mainBuffer, nullptr);
		EXPECT_EQ(camera->postBuffers[0], nullptr);
		EXPECT_EQ(camera->colorCopyTexture, nullptr);
		EXPECT_EQ(camera->transparencyBuffer, nullptr);
		// An index of -1 marks an image that has no attachment.
		EXPECT_EQ(camera->gbufferIndex, (std::array<int32_t, 4>{-1, -1, -1, -1}));
	}

	TEST_F(RenderCameraTargetTest, MultisamplingMakesTheMainBufferItsCopyAndThePostBuffers)
	{
		camera->SetMultisample(4);
		camera->PrepareRenderTargets(context, nullptr);
		ASSERT_TRUE(camera->mainBuffer);
		const RenderBuffer& main = *camera->mainBuffer;
		// With no render target set, the buffers take the size of the context.
		EXPECT_EQ(main.size, context->size);
		ASSERT_TRUE(main.depthtexture);
		EXPECT_EQ(main.depthtexture->samplecount, 0) << "what the scene resolves into is single-sampled";
		EXPECT_EQ(camera->mainBuffer->GetColorAttachmentCount(), 1);
		// The scene itself is drawn into a buffer whose every image has the samples.
		ASSERT_TRUE(camera->multisampleBuffer);
		RenderBuffer& multi = *camera->multisampleBuffer;
		EXPECT_EQ(multi.GetSize(), context->size);
		ASSERT_TRUE(multi.depthtexture);
		EXPECT_EQ(multi.depthtexture->samplecount, 4);
		ASSERT_EQ(multi.GetColorAttachmentCount(), 1);
		EXPECT_EQ(multi.colortextures[0]->samplecount, 4);
		EXPECT_EQ(multi.colortextures[0]->format, main.colortextures[0]->format);
		// The multisampled image has a single level; the mip chain belongs to the single-sampled
		// image it resolves into.
		EXPECT_EQ(multi.colortextures[0]->miplevels, 1);
		const auto& color = main.colortextures[0];
		EXPECT_EQ(color->miplevels, 5);
		EXPECT_EQ(color->format, MainColorFormat());
		ASSERT_TRUE(camera->colorCopyTexture);
		EXPECT_NE(camera->colorCopyTexture, color);
		EXPECT_EQ(camera->colorCopyTexture->miplevels, 5);
		EXPECT_EQ(camera->colorCopyTexture->format, color->format);
		for (const auto& buffer : camera->postBuffers)
		{
			ASSERT_TRUE(buffer);
			EXPECT_EQ(buffer->GetColorAttachmentCount(), 1);
			EXPECT_EQ(buffer->depthtexture, nullptr);
			EXPECT_EQ(buffer->colortextures[0]->format, 97);
		}
		EXPECT_NE(camera->postBuffers[0], camera->postBuffers[1]);
		EXPECT_EQ(camera->transparencyBuffer, nullptr);

		// A second frame keeps what exists.
		const auto made = camera->mainBuffer;
		// Holding the old buffers keeps their addresses in use, so equal pointers below really
		// mean that the same objects were kept.
		const auto multisampled = camera->multisampleBuffer;
		camera->PrepareRenderTargets(context, nullptr);
		EXPECT_EQ(camera->mainBuffer, made);
		EXPECT_EQ(camera->multisampleBuffer, multisampled);

		// G-buffer images an effect samples get multisampled twins at the same indices.
		camera->SetPostEffects({Effect({POSTEFFECT_NORMAL, POSTEFFECT_ZPOSITION})});
		camera->PrepareRenderTargets(context, nullptr);
		// The scene colour at index 0, then the normal at 1 and the z-position at 2.
		ASSERT_EQ(camera->multisampleBuffer->GetColorAttachmentCount(), 3);
		for (size_t slot = 1; slot < 3; ++slot)
		{
			const auto& single = camera->mainBuffer->colortextures[slot];
			const auto& twin = camera->multisampleBuffer->colortextures[slot];
			EXPECT_EQ(single->samplecount, 0) << slot;
			EXPECT_EQ(twin->samplecount, 4) << slot;
			EXPECT_EQ(twin->format, single->format) << slot;
		}
		camera->SetPostEffects({});
		camera->PrepareRenderTargets(context, nullptr);
		EXPECT_EQ(camera->multisampleBuffer->GetColorAttachmentCount(), 1) << "an image no longer sampled goes from both";

		camera->SetMultisample(0);
		camera->PrepareRenderTargets(context, nullptr);
		EXPECT_EQ(camera->multisampleBuffer, nullptr);
	}

	// Index 0 is the scene colour, so sampled images count from 1. They are numbered in the fixed
	// order of the indices array, not in the order an effect lists them.
	TEST_F(RenderCameraTargetTest, SampledBuiltInImagesGetConsecutiveAttachmentIndices)
	{
		struct Case
		{
			std::vector<int32_t> samplers;
			std::array<int32_t, 4> indices; // normal, metallic-roughness, albedo, z-position
		};
		// In the last case the z-position is sampled first and still gets 4. The transparency
		// normal asks for the normal image, while depth and the previous pass need no extra
		// attachment.
		for (const Case& c : {Case{{POSTEFFECT_NORMAL, POSTEFFECT_ALBEDO}, {1, -1, 2, -1}}, Case{{POSTEFFECT_ZPOSITION}, {-1, -1, -1, 1}},
				 Case{{POSTEFFECT_TRANSPARENCY_NORMAL}, {1, -1, -1, -1}}, Case{{POSTEFFECT_DEPTH, POSTEFFECT_PREVPASS}, {-1, -1, -1, -1}},
				 Case{{POSTEFFECT_ZPOSITION, POSTEFFECT_METALLICROUGHNESS, POSTEFFECT_ALBEDO, POSTEFFECT_NORMAL}, {1, 2, 3, 4}}})
		{
			// Each case gets a new camera, so no image or index is carried over from the case
			// before.
			camera = std::make_shared<RenderCamera>();
			camera->SetPostEffects({Effect(c.samplers)});
			camera->PrepareRenderTargets(context, nullptr);
			EXPECT_EQ(camera->gbufferIndex, c.indices) << c.samplers[0];
			ASSERT_TRUE(camera->mainBuffer);
			const std::array<std::shared_ptr<RenderTexture>, 4> images{camera->normalTexture, camera->metallicRoughnessTexture, camera->albedoTexture,
				camera->zPositionTexture};
			const std::array<int32_t, 4> formats{MainColorFormat(), 37, 37, 109};
			// Starts at 1 for the scene colour, which is attached whatever the effects sample.
			int32_t attachments = 1;
			for (size_t i = 0; i < 4; ++i)
			{
				if (c.indices[i] < 0)
				{
					EXPECT_EQ(images[i], nullptr) << i;
					continue;
				}
				++attachments;
				ASSERT_TRUE(images[i]);
				EXPECT_EQ(images[i]->format, formats[i]);
				EXPECT_EQ(camera->mainBuffer->colortextures[size_t(c.indices[i])], images[i]);
			}
			EXPECT_EQ(camera->mainBuffer->GetColorAttachmentCount(), attachments);
		}
	}

	// Dropping the normal moves the albedo from index 2 to index 1. The texture is reused; just
	// its place in the buffer changes, so indices must be read again after each
	// PrepareRenderTargets.
	TEST_F(RenderCameraTargetTest, AnImageNoLongerSampledLosesItsAttachment)
	{
		camera->SetPostEffects({Effect({POSTEFFECT_NORMAL, POSTEFFECT_ALBEDO})});
		camera->PrepareRenderTargets(context, nullptr);
		const auto albedo = camera->albedoTexture;
		camera->SetPostEffects({Effect({POSTEFFECT_ALBEDO})});
		camera->PrepareRenderTargets(context, nullptr);
		EXPECT_EQ(camera->gbufferIndex, (std::array<int32_t, 4>{-1, -1, 1, -1}));
		EXPECT_EQ(camera->albedoTexture, albedo) << "kept";
		EXPECT_EQ(camera->mainBuffer->colortextures[1], albedo);
		EXPECT_EQ(camera->mainBuffer->GetColorAttachmentCount(), 2) << "nothing left behind at index 2";
	}

	TEST_F(RenderCameraTargetTest, EffectTexturesAreSizedFromTheCamerasOwnTargetAndRemadeWhenItsSizeChanges)
	{
		PostEffectTexture half;
		half.size = Vec2(0.5f, 0.5f);
		half.miplevels = 3;
		// A copy with the same size and levels, so both descriptions lead to the same cache key.
		PostEffectTexture same = half;
		auto first = Effect({}, {half});
		auto second = Effect({}, {same});
		camera->SetPostEffects({first, second});
		auto target = std::make_shared<RenderBuffer>(manager);
		ASSERT_TRUE(target->Initialize(37, 512, 256, 1, 1, true, 0, false, 1, 0, false));
		camera->SetRenderTarget(target, 0);
		camera->PrepareRenderTargets(context, nullptr);

		// A reference into the effect, not a copy: after the next PrepareRenderTargets that
		// remakes textures it would show the new one.
		const auto& texture = first->textures[0].renderTexture;
		ASSERT_TRUE(texture);
		// Half of 512 by 256, the size of the camera's target.
		EXPECT_EQ(texture->size, iVec3(256, 128, 1)) << "the window is smaller than the camera's target";
		EXPECT_EQ(texture->miplevels, 3);
		EXPECT_EQ(texture->format, 97);
		EXPECT_NE(second->textures[0].renderTexture, texture) << "equal keys still get their own textures";
		ASSERT_EQ(camera->textureCache.size(), 1u);
		// One key has one entry, and the second effect's texture replaced the first's in it. The
		// entry is weak, so the effects are what keep their textures alive.
		EXPECT_EQ(camera->textureCache.begin()->second.lock(), second->textures[0].renderTexture) << "the cache points at the last";
		EXPECT_EQ(camera->mainBuffer->size, iVec2(512, 256));

		// Back to the window's target: a new size makes everything again.
		const auto oldmain = camera->mainBuffer;
		camera->SetRenderTarget(nullptr, 0);
		camera->PrepareRenderTargets(context, nullptr);
		// The old buffer is still held, so the new one cannot reuse its address and pass for it.
		EXPECT_NE(camera->mainBuffer, oldmain);
		const iVec2 window = context->size;
		EXPECT_EQ(camera->mainBuffer->size, window);
		EXPECT_EQ(camera->colorCopyTexture->size, iVec3(window.x, window.y, 1));
		EXPECT_EQ(camera->postBuffers[0]->size, window);
		// The half size rounds up: a width of 320 gives 160, and 321 would give 161.
		EXPECT_EQ(first->textures[0].renderTexture->size, iVec3((window.x + 1) / 2, (window.y + 1) / 2, 1));
	}

	// A transparency buffer takes both the camera's refraction setting and a refractive surface in
	// its visibility list. The images it needs come from the effect in the refraction slot, since
	// this camera has no post effects of its own.
	TEST_F(RenderCameraTargetTest, RefractionMakesATransparencyBufferSharingTheGBufferImages)
	{
		if (!manager->device->fullpath) GTEST_SKIP() << "refraction needs the bindless path";
		auto refractive = Effect({POSTEFFECT_TRANSPARENCY_NORMAL, POSTEFFECT_ALBEDO});
		manager->resourceSlots[RenderCamera::RESOURCESLOT_REFRACTION] = refractive;
		camera->SetRefraction(true);
		ASSERT_TRUE(camera->refraction);
		auto list = std::make_shared<Culling::CameraVisibilityList>();
		camera->PrepareRenderTargets(context, list);
		EXPECT_EQ(camera->transparencyBuffer, nullptr) << "no refractive surface in view";
		EXPECT_EQ(camera->mainBuffer, nullptr);

		// The list alone changes between the two calls, so this flag is what brings the buffers
		// into being.
		list->refraction = true;
		camera->PrepareRenderTargets(context, list);
		EXPECT_EQ(camera->gbufferIndex, (std::array<int32_t, 4>{1, -1, 2, -1})) << "the refraction effect's images";
		ASSERT_TRUE(camera->transparencyBuffer);
		const RenderBuffer& transparency = *camera->transparencyBuffer;
		EXPECT_TRUE(transparency.depthtexture);
		ASSERT_TRUE(transparency.colortextures[1]);
		// The normal at index 1 is the transparency buffer's own, so drawing refractive surfaces
		// leaves the scene's normals as they were. The albedo at index 2 is the same texture in
		// both buffers.
		EXPECT_NE(transparency.colortextures[1], camera->normalTexture);
		EXPECT_EQ(transparency.colortextures[2], camera->albedoTexture);
	}
}
