#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Assets/Texture.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Model.h>
#include <Classes/Models/ModelBuilders.h>
#include <Classes/Pixmap/Pixmap.h>
#include <Classes/SceneObjects/Camera.h>
#include <Classes/SceneObjects/DirectionalLight.h>

using namespace Orvex;

namespace
{
	// Four by four squares of light and dark, 16 texels each, with a red first square so the
	// texture's orientation shows.
	std::shared_ptr<Texture> ModelBuildersRenderChecker()
	{
		auto pixmap = CreatePixmap(64, 64, TEXTURE_RGBA);
		for (int32_t y = 0; y < 64; ++y)
		{
			for (int32_t x = 0; x < 64; ++x)
			{
				uint32_t colour = ((x / 16) + (y / 16)) % 2 == 0 ? 0xFFF0F0F0u : 0xFF405080u;
				if (x < 16 && y < 16) colour = 0xFF2020E0u;
				pixmap->WritePixel(x, y, colour);
			}
		}
		return CreateTexture(TEXTURE_2D, 64, 64, TEXTURE_RGBA, {pixmap}, 1, 0, 0);
	}
}

using ModelBuildersRenderX11Test = VulkanX11::WorldWindowTest;

// The six built-in shapes in a row, textured with one checker, drawn by the world's render call
// into a window and read back from the X server: their winding (back faces are culled), texture
// coordinates and bounds reach the device as the reference shows.
TEST_F(ModelBuildersRenderX11Test, TheSixShapesReachTheWindowAsTheReferenceShows)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"Shapes", 480, 240));
	// A narrow view from afar, so the shapes at the sides are not stretched.
	camera->SetFOV(30.0f);
	camera->SetPosition(0.0f, 5.0f, -5.0f);
	camera->SetRotation(30.0f, 0.0f, 0.0f);
	auto checkered = CreateMaterial();
	checkered->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.json"));
	checkered->SetTexture(ModelBuildersRenderChecker(), 0);

	std::vector<std::shared_ptr<Model>> shapes{CreateBox(world, 1.0f), CreatePlane(world, 1.2f, 1.2f, 2, 2, 4), CreateCubeSphere(world, 0.6f, 4, 3),
		CreateCone(world, 0.6f, 1.2f, 16, 2, 1), CreateCylinder(world, 0.5f, 1.0f, 16, 1, 1), CreateSphere(world, 0.6f, 12)};
	for (size_t n = 0; n < shapes.size(); ++n)
	{
		ASSERT_TRUE(shapes[n]) << n;
		shapes[n]->SetMaterial(checkered);
		shapes[n]->SetPosition(-3.75f + 1.5f * float(n), 0.0f, 4.0f);
		shapes[n]->Turn(0.0f, 30.0f, 0.0f);
	}

	ExpectWorldShowsReference("shapes");
}

// A quad built by hand as a game builds one, positions only, under the default (PBR) material with
// the world's grey ambient light and a light from behind the camera: it shows its colour, lit,
// instead of black.
TEST_F(ModelBuildersRenderX11Test, AMeshBuiltWithoutNormalsIsLitAsTheReferenceShows)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"Hand-built", 240, 180));
	auto model = CreateModel(world);
	const auto mesh = model->AddMesh(3, 0);
	mesh->AddVertex(-1.0f, -1.0f, 0.0f);
	mesh->AddVertex(-1.0f, 1.0f, 0.0f);
	mesh->AddVertex(1.0f, 1.0f, 0.0f);
	mesh->AddVertex(1.0f, -1.0f, 0.0f);
	mesh->AddPrimitive(0, 1, 2, 0);
	mesh->AddPrimitive(0, 2, 3, 0);
	mesh->Finalize();
	auto material = CreateMaterial();
	material->SetColor(0.9f, 0.5f, 0.2f, 1.0f);
	mesh->SetMaterial(material);
	model->UpdateBounds(7);
	model->SetPosition(0.0f, 0.0f, 4.0f);
	auto light = CreateDirectionalLight(world);
	light->SetRotation(20.0f, 10.0f, 0.0f);

	const PaintingTest::Image shown = ExpectWorldShowsReference("hand-built-quad");
	ASSERT_EQ(shown.width, width);
	const uint32_t centre = shown.At(width / 2, height / 2);
	EXPECT_GT((centre >> 16) & 0xFF, 0x40u) << std::hex << centre;
}
