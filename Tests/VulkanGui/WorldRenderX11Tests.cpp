#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <Orvex.h>
#include "VulkanX11.h"
#include <Classes/Assets/Framebuffer.h>
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Models/Model.h>
#include <Classes/Rendering/Culling/CullingThreadManager.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>
#include <Classes/SceneObjects/Camera.h>

#include "../InterfaceGui/WindowShot.h"
#include "TestPaths.h"

using namespace Orvex;

namespace
{
	// A unit cube of six faces with a corner and normal each, wound like the engine's own cube.
	std::shared_ptr<Mesh> WorldRenderX11Cube(const std::shared_ptr<Model>& model)
	{
		const auto mesh = model->AddMesh(3, 0);
		const float faces[6][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
			{{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
		for (const auto& face : faces)
		{
			const uint32_t base = mesh->CountVertices();
			const Vec3 normal(face[0][0], face[0][1], face[0][2]);
			for (int corner = 0; corner < 4; ++corner)
			{
				const float s = corner == 1 || corner == 2 ? 0.5f : -0.5f;
				const float t = corner >= 2 ? 0.5f : -0.5f;
				Vec3 position;
				for (int axis = 0; axis < 3; ++axis) position[axis] = face[0][axis] * 0.5f + face[1][axis] * s + face[2][axis] * t;
				mesh->AddVertex(position, normal, Vec2(s + 0.5f, t + 0.5f), 1.0f);
			}
			mesh->AddPrimitive(base, base + 2, base + 1, 0);
			mesh->AddPrimitive(base, base + 3, base + 2, 0);
		}
		mesh->Finalize();
		return mesh;
	}
}

// The first frame of a world as a game makes it: a world, a camera and an unlit cube model five
// units ahead, drawn by the world's render call into a window's framebuffer on the engine's own
// render thread, and read back from the X server as the reference image shows it.
TEST(WorldRenderX11Test, UnlitCubeModelReachesTheWindowAsTheReferenceShows)
{
	if (!VulkanX11::UseXServer()) GTEST_SKIP() << "no X display";
	Core::GameEngine* engine = GetGameEngine();
	ASSERT_TRUE(engine->multithreaded);
	const auto manager = engine->renderingmanager;
	constexpr int WIDTH = 320;
	constexpr int HEIGHT = 240;

	auto window = CreateWindow(u"World", 40, 40, WIDTH, HEIGHT, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
	ASSERT_TRUE(window);
	auto framebuffer = CreateFramebuffer(window);
	ASSERT_TRUE(framebuffer);
	auto world = CreateWorld();
	auto camera = CreateCamera(world);
	ASSERT_TRUE(camera);
	camera->SetClearColor(0.2f, 0.3f, 0.4f, 1.0f);
	auto model = CreateModel(world);
	auto material = CreateMaterial();
	material->SetColor(1.0f, 0.5f, 0.25f, 1.0f);
	material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.json"));
	WorldRenderX11Cube(model)->SetMaterial(material);
	model->UpdateBounds(7);
	model->SetPosition(0.0f, 0.0f, 5.0f);

	const std::string golden = OrvexTest::SourceDir() + "/Tests/Data/Render/unlit-cube.png";
	PaintingTest::Image expected;
	ASSERT_TRUE(PaintingTest::LoadPng(golden, expected)) << golden;
	PaintingTest::Image shot;
	PaintingTest::Difference difference{};
	bool matched = false;
	for (int frame = 1; frame <= 300 && !matched; ++frame)
	{
		world->Render(framebuffer, false, 0);
		PeekEvent();
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		if (frame % 10 != 0) continue;
		shot = InterfaceGuiTest::WindowShot(window);
		if (shot.width != WIDTH || shot.height != HEIGHT) continue;
		difference = PaintingTest::Compare(shot, expected, 2);
		matched = difference.over == 0;
	}
	const std::string actual = OrvexTest::BinaryDir() + "/world-unlit-cube-x11.png";
	if (!shot.pixels.empty()) InterfaceGuiTest::SavePng(shot, actual);
	EXPECT_TRUE(matched) << "largest difference " << difference.largest << ", see " << actual;

	// Stop drawing, then let everything that holds render twins go while the device exists: the
	// world's objects, the engine's resources, and what the culling thread last culled.
	world->Render(std::make_shared<Framebuffer>(), false, 0);
	framebuffer.reset();
	model.reset();
	camera.reset();
	material.reset();
	world.reset();
	VulkanX11::StopEngineRendering(*engine);
}
