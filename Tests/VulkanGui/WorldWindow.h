#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <Orvex.h>
#include <Classes/Assets/Framebuffer.h>
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Models/Model.h>
#include <Classes/SceneObjects/Camera.h>

#include "VulkanX11.h"
#include "WindowGolden.h"

namespace VulkanX11
{
	// A unit cube of six faces added to the model, each face a quad of two triangles with one
	// normal, wound like the engine's own cube and mapped 0 to 1.
	inline std::shared_ptr<Orvex::Mesh> AddUnitCube(const std::shared_ptr<Orvex::Model>& model)
	{
		const auto mesh = model->AddMesh(3, 0);
		const float faces[6][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
			{{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
		for (const auto& face : faces)
		{
			const uint32_t base = mesh->CountVertices();
			const Orvex::Vec3 normal(face[0][0], face[0][1], face[0][2]);
			for (int corner = 0; corner < 4; ++corner)
			{
				const float s = corner == 1 || corner == 2 ? 0.5f : -0.5f;
				const float t = corner >= 2 ? 0.5f : -0.5f;
				Orvex::Vec3 position;
				for (int axis = 0; axis < 3; ++axis) position[axis] = face[0][axis] * 0.5f + face[1][axis] * s + face[2][axis] * t;
				mesh->AddVertex(position, normal, Orvex::Vec2(s + 0.5f, t + 0.5f), 1.0f);
			}
			mesh->AddPrimitive(base, base + 2, base + 1, 0);
			mesh->AddPrimitive(base, base + 3, base + 2, 0);
		}
		mesh->Finalize();
		return mesh;
	}

	// The orange unlit unit cube five units ahead of the origin that several window tests draw.
	inline std::shared_ptr<Orvex::Model> AddUnlitCube(const std::shared_ptr<Orvex::World>& world)
	{
		auto model = Orvex::CreateModel(world);
		auto material = Orvex::CreateMaterial();
		material->SetColor(1.0f, 0.5f, 0.25f, 1.0f);
		material->SetShaderFamily(Orvex::LoadShaderFamily(u"Shaders/Unlit.json"));
		AddUnitCube(model)->SetMaterial(material);
		model->UpdateBounds(7);
		model->SetPosition(0.0f, 0.0f, 5.0f);
		return model;
	}

	// A reference-image test of one world: the engine on the X server with the validation layer on
	// (skipped without a display), then, once the test opens it, a window with its framebuffer, a
	// world and mostly a camera. Whatever the test itself made is gone by TearDown, which stops the
	// drawing, lets the window's objects go and shuts the engine's rendering down while the device
	// exists.
	class WorldWindowTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			if (!UseXServer()) GTEST_SKIP() << "no X display";
			engine = Orvex::GetGameEngine();
			ASSERT_TRUE(engine->multithreaded);
		}

		// A window of width x height at (40, 40) with a title bar, its framebuffer and an empty world;
		// call it under ASSERT_NO_FATAL_FAILURE.
		void OpenWindowAndWorld(const Orvex::WString& title, int32_t windowWidth, int32_t windowHeight)
		{
			width = windowWidth;
			height = windowHeight;
			window = Orvex::CreateWindow(title, 40, 40, width, height, std::shared_ptr<Orvex::Display>(), Orvex::WINDOW_TITLEBAR | Orvex::WINDOW_CLIENTCOORDS);
			ASSERT_TRUE(window);
			framebuffer = Orvex::CreateFramebuffer(window);
			ASSERT_TRUE(framebuffer);
			world = Orvex::CreateWorld();
		}

		// The same with a perspective camera clearing to clearColour.
		void OpenWorldWindow(const Orvex::WString& title, int32_t windowWidth, int32_t windowHeight, const Orvex::Vec4& clearColour = Orvex::Vec4(0.2f, 0.3f, 0.4f, 1.0f))
		{
			ASSERT_NO_FATAL_FAILURE(OpenWindowAndWorld(title, windowWidth, windowHeight));
			camera = Orvex::CreateCamera(world);
			ASSERT_TRUE(camera);
			camera->SetClearColor(clearColour.x, clearColour.y, clearColour.z, clearColour.w);
		}

		// Renders the world into the window until it shows Tests/Data/Render/<name>.png; the last
		// shot comes back.
		PaintingTest::Image ExpectWorldShowsReference(const std::string& name)
		{
			return ExpectWindowShowsReference(window, width, height, name, [this] { world->Render(framebuffer, false, 0); });
		}

		void TearDown() override
		{
			if (!framebuffer) return;
			world->Render(std::make_shared<Orvex::Framebuffer>(), false, 0);
			framebuffer.reset();
			camera.reset();
			world.reset();
			StopEngineRendering(*engine);
		}

		Orvex::Core::GameEngine* engine = nullptr;
		int32_t width = 0;
		int32_t height = 0;
		std::shared_ptr<Orvex::Window> window;
		std::shared_ptr<Orvex::Framebuffer> framebuffer;
		std::shared_ptr<Orvex::World> world;
		std::shared_ptr<Orvex::Camera> camera;
	};
}
