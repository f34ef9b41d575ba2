#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include <Orvex.h>
#include "VulkanX11.h"
#include <Classes/Assets/Framebuffer.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/AnimationManager.h>
#include <Classes/Models/Bone.h>
#include <Classes/Models/LoadModel.h>
#include <Classes/Models/Model.h>
#include <Classes/Models/Skeleton.h>
#include <Classes/SceneObjects/Camera.h>

#include "../InterfaceGui/WindowShot.h"
#include "TestPaths.h"

using namespace Orvex;

// A skinned, animated glTF file the whole way: SimpleSkin read by LoadModel into a world, its
// animation held at 0 and at 1 s, posed on the animation threads the world's render hands it to,
// and drawn skinned by the render thread into a window. At 1 s the upper joint has turned a
// quarter and the strip's top half lies across.
TEST(GLTFSkinX11Test, SkinnedFileAnimatesOnTheAnimationThreadsAndDraws)
{
	if (!VulkanX11::UseXServer()) GTEST_SKIP() << "no X display";
	Core::GameEngine* engine = GetGameEngine();
	ASSERT_TRUE(engine->multithreaded);
	constexpr int WIDTH = 240;
	constexpr int HEIGHT = 240;

	auto window = CreateWindow(u"glTF skin", 40, 40, WIDTH, HEIGHT, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
	ASSERT_TRUE(window);
	auto framebuffer = CreateFramebuffer(window);
	ASSERT_TRUE(framebuffer);
	auto world = CreateWorld();
	world->SetAmbientLight(1.0f, 1.0f, 1.0f);
	auto camera = CreateCamera(world);
	ASSERT_TRUE(camera);
	camera->SetClearColor(0.2f, 0.3f, 0.4f, 1.0f);
	const std::string path = OrvexTest::TestDataDir() + "/gltf/SimpleSkin/SimpleSkin.gltf";
	auto model = LoadModel(world, WString(path.c_str()));
	ASSERT_TRUE(model) << path;
	ASSERT_TRUE(model->skeleton);
	ASSERT_EQ(model->CountAnimations(), 1);
	// The strip faces the file's +Z, which stays +Z in the engine: the camera looks back at it.
	model->SetPosition(0.0f, -1.0f, 0.0f);
	camera->SetPosition(0.0f, 0.0f, 3.5f);
	camera->SetRotation(0.0f, 180.0f, 0.0f);

	for (const auto& [milliseconds, name] : {std::pair{0.0f, "gltf-simple-skin-0"}, std::pair{1000.0f, "gltf-simple-skin-1000"}})
	{
		SCOPED_TRACE(name);
		// Held at that time, fully at once.
		model->Animate(0, milliseconds, 0, ANIMATION_STOP);
		const std::string golden = OrvexTest::SourceDir() + "/Tests/Data/Render/" + name + ".png";
		PaintingTest::Image expected;
		const bool haveexpected = PaintingTest::LoadPng(golden, expected);
		PaintingTest::Image shot;
		PaintingTest::Difference difference{};
		bool matched = false;
		// The first frames wait on the render thread building pipelines; the pose comes back
		// from the animation threads a frame after it is handed out.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(haveexpected ? 60 : 15);
		for (int frame = 1; !matched && std::chrono::steady_clock::now() < deadline; ++frame)
		{
			world->Render(framebuffer, false, 0);
			PeekEvent();
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			if (frame % 10 != 0) continue;
			shot = InterfaceGuiTest::WindowShot(window);
			if (shot.width != WIDTH || shot.height != HEIGHT || !haveexpected) continue;
			difference = PaintingTest::Compare(shot, expected, 2);
			matched = difference.over == 0;
		}
		const std::string actual = OrvexTest::BinaryDir() + "/" + name + "-x11.png";
		if (!shot.pixels.empty()) InterfaceGuiTest::SavePng(shot, actual);
		EXPECT_TRUE(haveexpected) << golden;
		EXPECT_TRUE(matched) << "largest difference " << difference.largest << ", see " << actual;
	}
	// The bones came back from the animation threads posed at 1 s. The thirteen keys lie 5.5 / 12 s
	// apart: key 2 (0.917 s) turns 82.5 degrees, key 3 (1.375 s) 90, so 1 s is 83.86 degrees.
	const auto upper = model->skeleton->GetBone(2);
	ASSERT_TRUE(upper);
	EXPECT_NEAR(std::abs(upper->quaternion.z), std::sin(83.864f * 0.5f * 3.14159265f / 180.0f), 1e-3f);

	world->Render(std::make_shared<Framebuffer>(), false, 0);
	framebuffer.reset();
	model.reset();
	camera.reset();
	world.reset();
	VulkanX11::StopEngineRendering(*engine);
}
