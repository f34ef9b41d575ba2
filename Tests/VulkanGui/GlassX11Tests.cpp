#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Model.h>
#include <Classes/Models/ModelBuilders.h>
#include <Classes/SceneObjects/Camera.h>

using namespace Orvex;

using GlassX11Test = VulkanX11::WorldWindowTest;

// A half-transparent red box turned to the camera in front of white bars, lit by an ambient light
// of 1, the camera clearing to blue: without refraction the box blends over what is behind it;
// with refraction it is drawn apart and put back by the refraction effect, still tinted, the bars
// seen through its slanted faces shifted, further and more blurred with a stronger material.
TEST_F(GlassX11Test, GlassStaysTintedAndBendsTheBackgroundByItsStrength)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"Glass", 320, 240, Vec4(0.0f, 0.0f, 1.0f, 1.0f)));
	world->SetAmbientLight(1.0f, 1.0f, 1.0f);

	auto bars = CreateMaterial();
	bars->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
	bars->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.json"));
	std::vector<std::shared_ptr<Model>> background;
	for (float x : {-1.2f, -0.4f, 0.4f, 1.2f})
	{
		auto bar = CreateBox(world, 0.3f, 4.0f, 0.3f);
		bar->SetMaterial(bars);
		bar->SetPosition(x, 0.0f, 6.0f);
		background.push_back(bar);
	}

	auto glass = CreateMaterial();
	glass->SetColor(1.0f, 0.0f, 0.0f, 0.5f);
	glass->SetTransparent(true);
	glass->SetMetalness(0.0f);
	glass->SetShaderFamily(LoadShaderFamily(u"Shaders/PBR.json"));
	auto box = CreateBox(world, 1.6f);
	box->SetMaterial(glass);
	box->SetPosition(0.0f, 0.0f, 3.0f);
	box->SetRotation(25.0f, 40.0f, 0.0f);

	// The box's centre is tinted, neither the clear blue alone nor the red alone.
	auto expectTinted = [this](const PaintingTest::Image& shot) {
		if (shot.width != width || shot.height != height) return;
		const PaintingTest::Px centre = PaintingTest::Unpack(shot.At(160, 120));
		EXPECT_GT(centre.r, 60) << "the glass's red";
		EXPECT_GT(centre.b, 60) << "the blue behind it";
	};
	const PaintingTest::Image plain = ExpectWorldShowsReference("glass-plain");
	expectTinted(plain);

	camera->SetRefraction(true);
	const PaintingTest::Image bent = ExpectWorldShowsReference("glass-refraction");
	expectTinted(bent);

	glass->SetRefractionStrength(0.3f);
	const PaintingTest::Image stronger = ExpectWorldShowsReference("glass-refraction-strong");
	expectTinted(stronger);

	// The bars through the glass moved between the two strengths.
	if (bent.pixels.size() == stronger.pixels.size())
	{
		int moved = 0;
		for (size_t i = 0; i < bent.pixels.size(); ++i)
		{
			const PaintingTest::Px a = PaintingTest::Unpack(bent.pixels[i]);
			const PaintingTest::Px b = PaintingTest::Unpack(stronger.pixels[i]);
			if (std::abs(int(a.g) - int(b.g)) > 40) ++moved;
		}
		EXPECT_GT(moved, 200);
	}
	box.reset();
	background.clear();
}
