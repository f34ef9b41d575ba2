#include <gtest/gtest.h>

#include <memory>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Model.h>
#include <Classes/SceneObjects/Camera.h>

using namespace Orvex;

namespace
{
	PaintingTest::Px CameraFramePixel(const PaintingTest::Image& image, int x, int y)
	{
		return PaintingTest::Unpack(image.At(x, y));
	}
}

using CameraFrameX11Test = VulkanX11::WorldWindowTest;

// Two cameras of one world share a window side by side: a perspective camera in the left half and
// an orthographic one (40 pixels a unit) drawn after it in the right half, each clearing its own
// viewport to its own colour, both looking at one unlit cube five units ahead.
TEST_F(CameraFrameX11Test, CamerasShareTheWindowByViewportOrderAndProjection)
{
	ASSERT_NO_FATAL_FAILURE(OpenWindowAndWorld(u"Cameras", 320, 240));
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
	const auto model = VulkanX11::AddUnlitCube(world);

	const PaintingTest::Image shot = ExpectWorldShowsReference("camera-viewports");
	if (shot.width == width && shot.height == height)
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
}
