#include <gtest/gtest.h>

#include <memory>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Models/Model.h>

using namespace Orvex;

namespace
{
	// A unit cube of six faces with a corner and normal each, wound like the engine's own cube.
	std::shared_ptr<Mesh> WorldRenderX11Cube(const std::shared_ptr<Model>& model)
	{
		const auto mesh = model->AddMesh(3, 0);
		const float faces[6][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
			{{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
		for (const auto& face : faces)
		{
			const uint32_t base = mesh->CountVertices();
			const Vec3 normal(face[0][0], face[0][1], face[0][2]);
			for (int corner = 0; corner < 4; ++corner)
			{
				const float s = corner == 1 || corner == 2 ? 0.5f : -0.5f;
				const float t = corner >= 2 ? 0.5f : -0.5f;
				Vec3 position;
				for (int axis = 0; axis < 3; ++axis) position[axis] = face[0][axis] * 0.5f + face[1][axis] * s + face[2][axis] * t;
				mesh->AddVertex(position, normal, Vec2(s + 0.5f, t + 0.5f), 1.0f);
			}
			mesh->AddPrimitive(base, base + 2, base + 1, 0);
			mesh->AddPrimitive(base, base + 3, base + 2, 0);
		}
		mesh->Finalize();
		return mesh;
	}
}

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
	WorldRenderX11Cube(model)->SetMaterial(material);
	model->UpdateBounds(7);
	model->SetPosition(0.0f, 0.0f, 5.0f);

	ExpectWorldShowsReference("unlit-cube");
}
