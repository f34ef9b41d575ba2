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
	constexpr int CAMERAFRAME_WIDTH = 320;
	constexpr int CAMERAFRAME_HEIGHT = 240;

	// A unit cube of six faces, each a quad of two triangles facing out.
	void CameraFrameCube(const std::shared_ptr<Model>& model, const std::shared_ptr<Material>& material)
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
		mesh->SetMaterial(material);
		mesh->Finalize();
	}

	PaintingTest::Px CameraFramePixel(const PaintingTest::Image& image, int x, int y)
	{
		return PaintingTest::Unpack(image.At(x, y));
	}
}

// Two cameras of one world share a window side by side: a perspective camera in the left half and
// an orthographic one (40 pixels a unit) drawn after it in the right half, each clearing its own
// viewport to its own colour, both looking at one unlit cube five units ahead.
TEST(CameraFrameX11Test, CamerasShareTheWindowByViewportOrderAndProjection)
{
	if (!VulkanX11::UseXServer()) GTEST_SKIP() << "no X display";
	Core::GameEngine* engine = GetGameEngine();
	ASSERT_TRUE(engine->multithreaded);
	const auto manager = engine->renderingmanager;

	auto window = CreateWindow(u"Cameras", 40, 40, CAMERAFRAME_WIDTH, CAMERAFRAME_HEIGHT, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
	ASSERT_TRUE(window);
	auto framebuffer = CreateFramebuffer(window);
	ASSERT_TRUE(framebuffer);
	auto world = CreateWorld();
	// Made first but drawn last: order decides, not creation.
	auto flat = CreateCamera(world, PROJECTION_ORTHOGRAPHIC);
	ASSERT_TRUE(flat);
	flat->SetOrder(1);
	flat->SetRange(0.0f, 20.0f);
	flat->SetZoom(40.0f);
	flat->SetViewport(160, 0, 160, 240);
	flat->SetClearColor(0.4f, 0.1f, 0.1f, 1.0f);
	auto deep = CreateCamera(world);
	ASSERT_TRUE(deep);
	deep->SetViewport(0, 0, 160, 240);
	deep->SetClearColor(0.2f, 0.3f, 0.4f, 1.0f);
	auto model = CreateModel(world);
	auto material = CreateMaterial();
	material->SetColor(1.0f, 0.5f, 0.25f, 1.0f);
	material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.json"));
	CameraFrameCube(model, material);
	model->UpdateBounds(7);
	model->SetPosition(0.0f, 0.0f, 5.0f);

	const std::string golden = OrvexTest::SourceDir() + "/Tests/Data/Render/camera-viewports.png";
	PaintingTest::Image expected;
	const bool haveGolden = PaintingTest::LoadPng(golden, expected);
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
		if (shot.width != CAMERAFRAME_WIDTH || shot.height != CAMERAFRAME_HEIGHT || !haveGolden) continue;
		difference = PaintingTest::Compare(shot, expected, 2);
		matched = difference.over == 0;
	}
	const std::string actual = OrvexTest::BinaryDir() + "/camera-viewports-x11.png";
	if (!shot.pixels.empty()) InterfaceGuiTest::SavePng(shot, actual);
	ASSERT_TRUE(haveGolden) << golden;
	EXPECT_TRUE(matched) << "largest difference " << difference.largest << ", see " << actual;
	if (shot.width == CAMERAFRAME_WIDTH && shot.height == CAMERAFRAME_HEIGHT)
	{
		const PaintingTest::Px cube{255, 128, 64, 255};
		const PaintingTest::Px left{51, 76, 102, 255};
		const PaintingTest::Px right{102, 26, 26, 255};
		EXPECT_EQ(CameraFramePixel(shot, 80, 120), cube) << "the perspective camera's cube, mid left";
		EXPECT_EQ(CameraFramePixel(shot, 5, 5), left);
		EXPECT_EQ(CameraFramePixel(shot, 155, 120), left) << "nothing of the right camera left of x = 160";
		// The orthographic cube is 40 pixels wide around (240, 120): zoom is pixels per unit.
		EXPECT_EQ(CameraFramePixel(shot, 240, 120), cube);
		EXPECT_EQ(CameraFramePixel(shot, 257, 103), cube);
		EXPECT_EQ(CameraFramePixel(shot, 263, 120), right);
		EXPECT_EQ(CameraFramePixel(shot, 240, 97), right);
		EXPECT_EQ(CameraFramePixel(shot, 165, 5), right);
	}

	// Stop drawing, then let everything that holds render twins go while the device exists: the
	// world's objects, the engine's resources, and what the culling thread last culled.
	world->Render(std::make_shared<Framebuffer>(), false, 0);
	framebuffer.reset();
	model.reset();
	flat.reset();
	deep.reset();
	material.reset();
	world.reset();
	VulkanX11::StopEngineRendering(*engine);
}
