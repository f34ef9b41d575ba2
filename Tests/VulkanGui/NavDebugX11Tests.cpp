#include <gtest/gtest.h>

#include <memory>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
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

using NavDebugX11Test = VulkanX11::WorldWindowTest;

// A grey floor with a red block in its middle, seen from above with the navigation mesh's debug
// display on: the walkable surface in translucent cyan with black polygon edges, kept an agent's
// radius away from the block and the floor's rim, over four tiles.
TEST_F(NavDebugX11Test, TheDebugDisplayDrawsTheWalkableSurfaceAsTheReferenceShows)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"Navigation", 320, 240, Vec4(0.1f, 0.1f, 0.1f, 1.0f)));
	camera->SetPosition(0.0f, 12.0f, 0.0f);
	camera->SetRotation(90.0f, 0.0f, 0.0f);

	auto floor = NavDebugX11Box(world, Vec3(20.0f, 1.0f, 20.0f), Vec3(0.0f, -0.5f, 0.0f), Vec4(0.5f, 0.5f, 0.5f, 1.0f));
	auto block = NavDebugX11Box(world, Vec3(4.0f, 2.0f, 4.0f), Vec3(2.0f, 1.0f, 0.0f), Vec4(0.8f, 0.1f, 0.1f, 1.0f));
	auto navmesh = CreateNavMesh(world, 24.0f, 20.0f, 24.0f, 2, 2, 0.25f, 0.4f, 2.0f, 0.5f);
	ASSERT_TRUE(navmesh);
	navmesh->SetDebugDisplay(true);
	navmesh->Build();

	ExpectWorldShowsReference("navmesh-debug");
}
