#include <gtest/gtest.h>

#include <memory>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Model.h>

using namespace Orvex;

using WorldRenderX11Test = VulkanX11::WorldWindowTest;

// The first frame of a world as a game makes it: a world, a camera and an unlit cube model five
// units ahead, drawn by the world's render call into a window's framebuffer on the engine's own
// render thread, and read back from the X server as the reference image shows it.
TEST_F(WorldRenderX11Test, UnlitCubeModelReachesTheWindowAsTheReferenceShows)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"World", 320, 240));
	auto model = CreateModel(world);
	auto material = CreateMaterial();
	material->SetColor(1.0f, 0.5f, 0.25f, 1.0f);
	material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.json"));
	VulkanX11::AddUnitCube(model)->SetMaterial(material);
	model->UpdateBounds(7);
	model->SetPosition(0.0f, 0.0f, 5.0f);

	ExpectWorldShowsReference("unlit-cube");
}
