/*
 * Builds a small lit scene whose materials have known colour, metalness and roughness, then checks
 * that those values come back from the G-buffer images sampled by a post effect. The fixture
 * supplies world, camera and window; the effect goes on the camera before the frame is drawn. The
 * whole shot is compared with a reference first, then single pixels are compared with values
 * worked out from the scene.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/PostEffect.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Model.h>
#include <Classes/Models/ModelBuilders.h>
#include <Classes/SceneObjects/Camera.h>
#include <Classes/SceneObjects/DirectionalLight.h>

using namespace Orvex;

using GBufferX11Test = VulkanX11::WorldWindowTest;

namespace
{
	std::shared_ptr<Material> GBufferMaterial(const Vec4& colour, float metalness, float roughness)
	{
		auto material = CreateMaterial();
		material->SetColor(colour);
		material->SetMetalness(metalness);
		material->SetRoughness(roughness);
		material->SetShaderFamily(LoadShaderFamily(u"Shaders/PBR.json"));
		return material;
	}
}

// A lit scene of a floor, a box, a sphere and a cylinder, each of its own colour, metalness and
// roughness, seen through a post effect that shows the four G-buffer images the scene shaders
// write for it: normals, albedo, metalness and roughness, distance.
TEST_F(GBufferX11Test, ScenePassWritesTheImagesAPostEffectSamples)
{
	// A fatal failure inside the helper returns from the helper alone, so the macro ends the test
	// here before camera and world are used.
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"G-buffer", 320, 240));
	camera->SetPosition(0.0f, 3.0f, -6.0f);
	camera->SetRotation(25.0f, 0.0f, 0.0f);
	auto effect = LoadPostEffect(u"Shaders/Test/ShowGBuffer.json");
	ASSERT_TRUE(effect);
	camera->AddPostEffect(effect);
	auto light = CreateDirectionalLight(world);
	light->SetRotation(50.0f, 30.0f, 0.0f);

	std::vector<std::shared_ptr<Model>> shapes;
	auto floor = CreateBox(world, 10.0f, 0.2f, 10.0f);
	floor->SetMaterial(GBufferMaterial(Vec4(0.6f, 0.6f, 0.6f, 1.0f), 0.0f, 1.0f));
	floor->SetPosition(0.0f, -0.1f, 0.0f);
	shapes.push_back(floor);
	auto box = CreateBox(world, 1.2f);
	box->SetMaterial(GBufferMaterial(Vec4(0.9f, 0.1f, 0.1f, 1.0f), 0.0f, 0.3f));
	box->SetPosition(-1.6f, 0.6f, 0.5f);
	box->SetRotation(0.0f, 30.0f, 0.0f);
	shapes.push_back(box);
	auto sphere = CreateSphere(world, 0.7f, 24);
	sphere->SetMaterial(GBufferMaterial(Vec4(1.0f, 0.8f, 0.3f, 1.0f), 1.0f, 0.5f));
	sphere->SetPosition(0.2f, 0.7f, 0.0f);
	shapes.push_back(sphere);
	auto cylinder = CreateCylinder(world, 0.4f, 1.6f, 24);
	cylinder->SetMaterial(GBufferMaterial(Vec4(0.2f, 0.4f, 0.9f, 1.0f), 0.5f, 0.8f));
	cylinder->SetPosition(1.8f, 0.8f, 1.5f);
	shapes.push_back(cylinder);

	const PaintingTest::Image shot = ExpectWorldShowsReference("gbuffer-images");
	// The probes use fixed pixel coordinates, which only mean something in a shot of the expected
	// size.
	if (shot.width != width || shot.height != height) return;
	struct Probe
	{
		int x, y;
		PaintingTest::Px seen;
		const char* what;
	};
	// The four images lie in quarters of 160 x 120 pixels, so x 225, y 55 is in the top right one,
	// albedo. Channels hold the value times 255: roughness 0.3 gives 76. Normals are in camera
	// space and stored as n * 0.5 + 0.5: up, seen at a pitch of 25 degrees, is (0, 0.906, -0.423),
	// hence 128, 243, 74.
	const Probe probes[] = {
		{40, 100, {128, 243, 74, 255}, "the floor's normal: up, seen from 25 degrees above"},
		{225, 55, {230, 26, 26, 255}, "the box's albedo"},
		{242, 55, {255, 204, 76, 255}, "the sphere's albedo"},
		{82, 175, {255, 128, 0, 255}, "the sphere's metalness 1 and roughness 0.5"},
		{65, 175, {0, 76, 0, 255}, "the box's metalness 0 and roughness 0.3"},
	};
	for (const Probe& probe : probes)
	{
		const PaintingTest::Px px = PaintingTest::Unpack(shot.At(probe.x, probe.y));
		EXPECT_NEAR(px.r, probe.seen.r, 3) << probe.what;
		EXPECT_NEAR(px.g, probe.seen.g, 3) << probe.what;
		EXPECT_NEAR(px.b, probe.seen.b, 3) << probe.what;
	}
	// Nearer is brighter: the floor at the bottom edge against the floor further back.
	EXPECT_GT(PaintingTest::Unpack(shot.At(280, 235)).r, PaintingTest::Unpack(shot.At(280, 150)).r);
}
