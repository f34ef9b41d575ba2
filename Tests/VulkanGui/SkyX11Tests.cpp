#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Texture.h>
#include <Classes/Entities/World.h>
#include <Classes/Files/Buffer.h>
#include <Classes/Pixmap/Pixmap.h>
#include <Classes/SceneObjects/Camera.h>

using namespace Orvex;

namespace
{
	// The six face colours of the sky cube, +X, -X, +Y, -Y, +Z, -Z.
	constexpr uint8_t SKYFACES[6][3] = {{230, 40, 40}, {40, 200, 40}, {40, 60, 230}, {220, 200, 40}, {210, 40, 210}, {40, 200, 210}};

	// An 8 x 8 cube map, each face one colour, filled face by face as a user would.
	std::shared_ptr<Texture> SkyCube()
	{
		constexpr int32_t SIZE = 8;
		auto cube = CreateTexture(TEXTURE_CUBE, SIZE, SIZE, TEXTURE_RGBA, {}, 6);
		EXPECT_NE(cube, nullptr);
		if (!cube) return nullptr;
		for (int32_t face = 0; face < 6; ++face)
		{
			auto data = CreateBuffer(uint64_t(SIZE) * SIZE * 4);
			const uint8_t texel[4] = {SKYFACES[face][0], SKYFACES[face][1], SKYFACES[face][2], 255};
			for (uint64_t at = 0; at < data->GetSize(); at += 4) data->PokeMem(at, texel, 4);
			cube->SetPixels(CreatePixmap(SIZE, SIZE, TEXTURE_RGBA, data), 0, face);
		}
		return cube;
	}

	PaintingTest::Px SkyFace(int face)
	{
		return PaintingTest::Px{SKYFACES[face][0], SKYFACES[face][1], SKYFACES[face][2], 255};
	}
}

using SkyX11Test = VulkanX11::WorldWindowTest;

// A cube map given to the world as environment map 0 becomes the sky of a camera that clears its
// colour: the face straight ahead fills the view's centre and changes as the camera turns; taking
// the map away brings the camera's clear colour back.
TEST_F(SkyX11Test, EnvironmentMapIsTheSkyOfColourClearingCameras)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"Sky", 160, 120));
	camera->SetFOV(90.0f);
	auto cube = SkyCube();
	ASSERT_TRUE(cube);
	world->SetEnvironmentMap(cube, 0);

	struct View
	{
		const char* reference;
		Vec3 rotation;
		int face;
	};
	for (const View& view : {View{"sky-ahead", Vec3(0.0f, 0.0f, 0.0f), 4}, View{"sky-right", Vec3(0.0f, 90.0f, 0.0f), 0}, View{"sky-up", Vec3(-90.0f, 0.0f, 0.0f), 2}})
	{
		SCOPED_TRACE(view.reference);
		camera->SetRotation(view.rotation);
		const PaintingTest::Image shot = ExpectWorldShowsReference(view.reference);
		if (shot.width == width && shot.height == height) EXPECT_EQ(PaintingTest::Unpack(shot.At(80, 60)), SkyFace(view.face));
	}

	world->SetEnvironmentMap(nullptr, 0);
	const PaintingTest::Image cleared = ExpectWorldShowsReference("sky-removed");
	if (cleared.width == width && cleared.height == height) EXPECT_EQ(PaintingTest::Unpack(cleared.At(80, 60)), (PaintingTest::Px{51, 76, 102, 255}));
}

// A camera that clears only depth draws over what is there and never draws the sky.
TEST_F(SkyX11Test, CameraWithoutColourClearDrawsNoSky)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"Sky", 160, 120));
	auto cube = SkyCube();
	ASSERT_TRUE(cube);
	world->SetEnvironmentMap(cube, 0);
	// Drawn second, over the right half of the first camera's sky, looking where the +X face is.
	auto overlay = CreateCamera(world);
	ASSERT_TRUE(overlay);
	overlay->SetOrder(1);
	overlay->SetViewport(80, 0, 80, 120);
	overlay->SetClearMode(CLEAR_DEPTH);
	overlay->SetRotation(0.0f, 90.0f, 0.0f);
	const PaintingTest::Image shot = ExpectWorldShowsReference("sky-depth-only");
	if (shot.width == width && shot.height == height)
	{
		EXPECT_EQ(PaintingTest::Unpack(shot.At(40, 60)), SkyFace(4));
		// Still the first camera's sky straight ahead, not the second camera's face to the right.
		EXPECT_EQ(PaintingTest::Unpack(shot.At(120, 60)), SkyFace(4));
	}
	overlay.reset();
}
