#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Entities/World.h>
#include <Classes/Loaders/Plugin.h>
#include <Classes/Models/LoadModel.h>
#include <Classes/Models/Model.h>
#include <Classes/Models/ModelBase.h>
#include <Classes/SceneObjects/Camera.h>

#include "TestPaths.h"

using namespace Orvex;

namespace
{
	// The smallest rectangle holding every pixel that is not the clear colour: min x, min y, max x, max y.
	iVec4 GLTFModelX11Outline(const PaintingTest::Image& image, uint32_t clear)
	{
		iVec4 box(image.width, image.height, -1, -1);
		for (int y = 0; y < image.height; ++y)
		{
			for (int x = 0; x < image.width; ++x)
			{
				if ((image.At(x, y) & 0xFFFFFF) == (clear & 0xFFFFFF)) continue;
				box = iVec4(std::min(box.x, x), std::min(box.y, y), std::max(box.z, x), std::max(box.w, y));
			}
		}
		return box;
	}
}

using GLTFModelX11Test = VulkanX11::WorldWindowTest;

// The whole road of a model file: the textured box read by LoadModel from the shared glTF sample,
// placed in a world with a camera and drawn by the world's render call into a window's framebuffer
// on the engine's render thread, read back from the X server as the reference image shows it (the
// logo the right way round), its outline where the camera projects the box's corners.
TEST_F(GLTFModelX11Test, TexturedBoxFileReachesTheWindowAsTheReferenceShows)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"glTF", 320, 240));
	world->SetAmbientLight(1.0f, 1.0f, 1.0f);
	// The box's texture is a PNG, which the texture plug-in reads.
	const auto plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
	ASSERT_TRUE(plugin);
	const std::string path = OrvexTest::TestDataDir() + "/gltf/BoxTextured/BoxTextured.gltf";
	auto model = LoadModel(world, WString(path.c_str()));
	ASSERT_TRUE(model) << path;
	// The file's own turn of the box stays; the camera looks at it from above and to the right,
	// so the face toward it shows the logo with its sun at the top right.
	model->SetPosition(0.0f, 0.0f, 2.4f);
	camera->SetPosition(0.9f, 0.8f, 0.3f);
	camera->Point(model);

	const PaintingTest::Image shot = ExpectWorldShowsReference("gltf-box-textured");

	// The box's drawn outline against the camera's projection of its eight corners. The box mesh
	// sits on the template's child node, whose instance carries the same transform.
	ASSERT_FALSE(shot.pixels.empty());
	const iVec4 drawn = GLTFModelX11Outline(shot, shot.At(0, 0));
	ASSERT_EQ(model->kids.size(), 2u);
	std::shared_ptr<Entity> boxnode;
	for (const auto& kid : model->kids)
	{
		const auto part = std::dynamic_pointer_cast<Model>(kid);
		if (part && !part->lods.at(0)->meshes.empty()) boxnode = part;
	}
	ASSERT_TRUE(boxnode);
	const Mat4 global = boxnode->GetMatrix(true);
	float minx = 1e9f, miny = 1e9f, maxx = -1e9f, maxy = -1e9f;
	for (int corner = 0; corner < 8; ++corner)
	{
		const Vec3 local((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, (corner & 4) ? 0.5f : -0.5f);
		const Vec3 point = TransformPoint(local, global, Mat4());
		const Vec3 screen = camera->Project(point, framebuffer);
		minx = std::min(minx, screen.x);
		miny = std::min(miny, screen.y);
		maxx = std::max(maxx, screen.x);
		maxy = std::max(maxy, screen.y);
	}
	EXPECT_NEAR(drawn.x, minx, 2.0f);
	EXPECT_NEAR(drawn.y, miny, 2.0f);
	EXPECT_NEAR(drawn.z, maxx, 2.0f);
	EXPECT_NEAR(drawn.w, maxy, 2.0f);
}
