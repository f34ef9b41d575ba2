#include <gtest/gtest.h>

#include <memory>

#include <Orvex.h>
#include "VulkanX11.h"
#include "WindowGolden.h"
#include <Classes/Assets/Framebuffer.h>
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Model.h>
#include <Classes/Physics/Collider.h>
#include <Classes/Physics/NavMesh.h>
#include <Classes/SceneObjects/Camera.h>

using namespace Orvex;

namespace
{
	// A box model drawn with its collider's own mesh, in navigation mode through the collider.
	std::shared_ptr<Model> NavDebugX11Box(const std::shared_ptr<World>& world, const Vec3& size, const Vec3& position, const Vec4& colour)
	{
		auto model = CreateModel(world);
		const auto collider = CreateBoxCollider(size);
		model->AddMesh(collider->meshes[0], 0);
		model->SetCollider(collider);
		auto material = CreateMaterial();
		material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.json"));
		material->SetColor(colour);
		model->SetMaterial(material);
		model->SetPosition(position);
		model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		return model;
	}
}

// A grey floor with a red block in its middle, seen from above with the navigation mesh's debug
// display on: the walkable surface in translucent cyan with black polygon edges, kept an agent's
// radius away from the block and the floor's rim, over four tiles.
TEST(NavDebugX11Test, TheDebugDisplayDrawsTheWalkableSurfaceAsTheReferenceShows)
{
	if (!VulkanX11::UseXServer()) GTEST_SKIP() << "no X display";
	Core::GameEngine* engine = GetGameEngine();
	ASSERT_TRUE(engine->multithreaded);
	constexpr int WIDTH = 320;
	constexpr int HEIGHT = 240;

	auto window = CreateWindow(u"Navigation", 40, 40, WIDTH, HEIGHT, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
	ASSERT_TRUE(window);
	auto framebuffer = CreateFramebuffer(window);
	ASSERT_TRUE(framebuffer);
	auto world = CreateWorld();
	auto camera = CreateCamera(world);
	ASSERT_TRUE(camera);
	camera->SetClearColor(0.1f, 0.1f, 0.1f, 1.0f);
	camera->SetPosition(0.0f, 12.0f, 0.0f);
	camera->SetRotation(90.0f, 0.0f, 0.0f);

	auto floor = NavDebugX11Box(world, Vec3(20.0f, 1.0f, 20.0f), Vec3(0.0f, -0.5f, 0.0f), Vec4(0.5f, 0.5f, 0.5f, 1.0f));
	auto block = NavDebugX11Box(world, Vec3(4.0f, 2.0f, 4.0f), Vec3(2.0f, 1.0f, 0.0f), Vec4(0.8f, 0.1f, 0.1f, 1.0f));
	auto navmesh = CreateNavMesh(world, 24.0f, 20.0f, 24.0f, 2, 2, 0.25f, 0.4f, 2.0f, 0.5f);
	ASSERT_TRUE(navmesh);
	navmesh->SetDebugDisplay(true);
	navmesh->Build();

	VulkanX11::ExpectWindowShowsReference(window, WIDTH, HEIGHT, "navmesh-debug", [&] { world->Render(framebuffer, false, 0); });

	world->Render(std::make_shared<Framebuffer>(), false, 0);
	framebuffer.reset();
	navmesh.reset();
	floor.reset();
	block.reset();
	camera.reset();
	world.reset();
	VulkanX11::StopEngineRendering(*engine);
}
