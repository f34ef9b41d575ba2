#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Assets/Texture.h>
#include <Classes/Entities/World.h>
#include <Classes/Pixmap/Pixmap.h>
#include <Classes/SceneObjects/Brush.h>
#include <Classes/SceneObjects/Camera.h>
#include <Classes/SceneObjects/Face.h>

using namespace Orvex;

namespace
{
	// Two by two squares of light and dark, 32 texels each.
	std::shared_ptr<Texture> BrushRenderX11Checker()
	{
		auto pixmap = CreatePixmap(64, 64, TEXTURE_RGBA);
		for (int32_t y = 0; y < 64; ++y)
			for (int32_t x = 0; x < 64; ++x) pixmap->WritePixel(x, y, ((x / 32) + (y / 32)) % 2 == 0 ? 0xFFF0F0F0u : 0xFF405080u);
		return CreateTexture(TEXTURE_2D, 64, 64, TEXTURE_RGBA, {pixmap}, 1, 0, 0);
	}
}

using BrushRenderX11Test = VulkanX11::WorldWindowTest;

// Two brushes as level code makes them, each face mapped along the world axis it faces most (two
// checker squares per world unit): a box, and the front half of a box cut along its diagonal in an
// orange material, drawn by the world's render call into a window and read back from the X server.
TEST_F(BrushRenderX11Test, TwoBrushesOfTwoMaterialsReachTheWindowAsTheReferenceShows)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"Brushes", 320, 240));
	camera->SetPosition(0.0f, 2.4f, 0.5f);
	camera->SetRotation(25.0f, 0.0f, 0.0f);
	auto unlit = LoadShaderFamily(u"Shaders/Unlit.json");

	auto checkered = CreateMaterial();
	checkered->SetShaderFamily(unlit);
	checkered->SetTexture(BrushRenderX11Checker(), 0);
	auto box = CreateBoxBrush(world, 2, 2, 2);
	box->SetPosition(-1.3f, 0.0f, 4.5f);
	box->Turn(0.0f, 30.0f, 0.0f);
	box->SetMaterial(checkered);
	// A 64-texel texture is a sixteenth of the size a mapping unit stands for: scale 16 makes one
	// texture, two squares, per world unit.
	for (const auto& face : box->faces) face->SetTextureScale(16.0f, 16.0f);
	box->UpdateTexCoords();
	box->Build();

	auto orange = CreateMaterial();
	orange->SetShaderFamily(unlit);
	orange->SetColor(1.0f, 0.5f, 0.25f, 1.0f);
	orange->SetTexture(checkered->GetTexture(0), 0);
	auto block = CreateBoxBrush(world, 2, 2, 2);
	block->SetPosition(1.4f, 0.0f, 4.5f);
	block->Turn(0.0f, -60.0f, 0.0f);
	auto wedge = CreateBrush(world);
	const float h = std::sqrt(0.5f);
	Plane diagonal(0.0f, h, -h, 0.0f);
	diagonal = TransformPlane(diagonal, block->GetMatrix(true), Mat4());
	ASSERT_TRUE(block->Slice(diagonal, nullptr, wedge, nullptr, 0.001f));
	block->Remove();
	block.reset();
	wedge->SetMaterial(orange);
	for (const auto& face : wedge->hull->faces) face->SetTextureScale(16.0f, 16.0f);
	wedge->UpdateTexCoords();
	wedge->Build();
	ASSERT_EQ(wedge->CountFaces(), 5);

	ExpectWorldShowsReference("brushes");
}
