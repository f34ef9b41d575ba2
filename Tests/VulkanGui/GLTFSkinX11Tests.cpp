#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Entities/World.h>
#include <Classes/Models/AnimationManager.h>
#include <Classes/Models/Bone.h>
#include <Classes/Models/LoadModel.h>
#include <Classes/Models/Model.h>
#include <Classes/Models/Skeleton.h>
#include <Classes/SceneObjects/Camera.h>

#include "TestPaths.h"

using namespace Orvex;

using GLTFSkinX11Test = VulkanX11::WorldWindowTest;

// A skinned, animated glTF file the whole way: SimpleSkin read by LoadModel into a world, its
// animation held at 0 and at 1 s, posed on the animation threads the world's render hands it to,
// and drawn skinned by the render thread into a window. At 1 s the upper joint has turned a
// quarter and the strip's top half lies across.
TEST_F(GLTFSkinX11Test, SkinnedFileAnimatesOnTheAnimationThreadsAndDraws)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"glTF skin", 240, 240));
	world->SetAmbientLight(1.0f, 1.0f, 1.0f);
	const std::string path = OrvexTest::TestDataDir() + "/gltf/SimpleSkin/SimpleSkin.gltf";
	auto model = LoadModel(world, WString(path.c_str()));
	ASSERT_TRUE(model) << path;
	ASSERT_TRUE(model->skeleton);
	ASSERT_EQ(model->CountAnimations(), 1);
	// The strip faces the file's +Z, which stays +Z in the engine: the camera looks back at it.
	model->SetPosition(0.0f, -1.0f, 0.0f);
	camera->SetPosition(0.0f, 0.0f, 3.5f);
	camera->SetRotation(0.0f, 180.0f, 0.0f);

	for (const auto& [milliseconds, name] : {std::pair{0.0f, "gltf-simple-skin-0"}, std::pair{1000.0f, "gltf-simple-skin-1000"}})
	{
		SCOPED_TRACE(name);
		// Held at that time, fully at once.
		model->Animate(0, milliseconds, 0, ANIMATION_STOP);
		// The pose comes back from the animation threads a frame after it is handed out.
		ExpectWorldShowsReference(name);
	}
	// The bones came back from the animation threads posed at 1 s. The thirteen keys lie 5.5 / 12 s
	// apart: key 2 (0.917 s) turns 82.5 degrees, key 3 (1.375 s) 90, so 1 s is 83.86 degrees.
	const auto upper = model->skeleton->GetBone(2);
	ASSERT_TRUE(upper);
	EXPECT_NEAR(std::abs(upper->quaternion.z), std::sin(83.864f * 0.5f * 3.14159265f / 180.0f), 1e-3f);
}
