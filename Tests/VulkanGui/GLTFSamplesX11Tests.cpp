#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <tuple>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Material.h>
#include <Classes/Entities/World.h>
#include <Classes/Loaders/Plugin.h>
#include <Classes/Models/AnimationManager.h>
#include <Classes/Models/LoadModel.h>
#include <Classes/Models/Lod.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Models/Model.h>
#include <Classes/SceneObjects/Camera.h>

#include "TestPaths.h"

using namespace Orvex;

namespace
{
	// One sample model of Tests/Data/gltf: whether its surface shows more than one colour (a
	// texture or vertex colours), whether it carries an animation, and the least share of the
	// projection of its bounds that it covers.
	struct GLTFSample
	{
		const char* name;
		bool colours;
		bool animated;
		float share = 0.25f;
	};

	void PrintTo(const GLTFSample& sample, std::ostream* stream)
	{
		*stream << sample.name;
	}

	// A sample and the render path it is drawn on (true: the fallback path).
	using GLTFSamplePath = std::tuple<GLTFSample, bool>;

	const GLTFSample GLTFSamples[] = {
		{"Triangle", false, false},
		{"TriangleWithoutIndices", false, false},
		{"AnimatedTriangle", false, true},
		{"SimpleMeshes", false, false},
		{"SimpleSkin", false, true},
		{"Box", false, false},
		{"BoxTextured", true, false},
		{"BoxVertexColors", true, false},
		{"BoxAnimated", false, true},
		{"RiggedSimple", false, true},
		// Its two camera nodes, entities without meshes, widen the bounds to where they stand,
		// three units in front of the quad.
		{"Cameras", false, false, 0.01f},
		{"MultipleScenes", false, false},
		{"TextureCoordinateTest", true, false},
	};

	constexpr int32_t GLTFSamplesWidth = 480;
	constexpr int32_t GLTFSamplesHeight = 360;

	// Every material of the hierarchy made dielectric, so the ambient light alone shows the colours.
	void GLTFSamplesDielectric(const std::shared_ptr<Entity>& entity)
	{
		if (const auto model = std::dynamic_pointer_cast<Model>(entity))
		{
			for (const auto& lod : model->lods)
			{
				for (const auto& mesh : lod->meshes)
				{
					if (const auto material = mesh->GetMaterial()) material->SetMetalness(0.0f);
				}
			}
		}
		for (const auto& kid : entity->kids) GLTFSamplesDielectric(kid);
	}

	// Whether two pixels differ by more than tolerance in any channel.
	bool GLTFSamplesDiffer(uint32_t a, uint32_t b, int tolerance)
	{
		for (int shift = 0; shift < 24; shift += 8)
		{
			if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return true;
		}
		return false;
	}

	// The screen rectangle of the camera's projection of the box's eight corners: min x, min y,
	// max x, max y.
	Vec4 GLTFSamplesProjection(Camera& camera, const Aabb& box, const std::shared_ptr<Framebuffer>& framebuffer)
	{
		Vec4 area(1e9f, 1e9f, -1e9f, -1e9f);
		for (int corner = 0; corner < 8; ++corner)
		{
			const Vec3 point((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y, (corner & 4) ? box.max.z : box.min.z);
			const Vec3 screen = camera.Project(point, framebuffer);
			area = Vec4(std::min(area.x, screen.x), std::min(area.y, screen.y), std::max(area.z, screen.x), std::max(area.w, screen.y));
		}
		return area;
	}

	class GLTFSamplesX11Test : public VulkanX11::WorldWindowTest, public testing::WithParamInterface<GLTFSamplePath>
	{
	protected:
		std::shared_ptr<Model> model;
		uint32_t clear = 0;

		void TearDown() override
		{
			model.reset();
			WorldWindowTest::TearDown();
		}

		// Frames until two shots ten frames apart agree (the animation threads hand a pose back a
		// frame after it was asked for), or a minute has passed; the last shot comes back.
		PaintingTest::Image SettledShot()
		{
			PaintingTest::Image previous;
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
			while (std::chrono::steady_clock::now() < deadline)
			{
				for (int frame = 0; frame < 10; ++frame)
				{
					world->Render(framebuffer, false, 0);
					PeekEvent();
					std::this_thread::sleep_for(std::chrono::milliseconds(10));
				}
				PaintingTest::Image shot = InterfaceGuiTest::WindowShot(window);
				if (shot.width == width && shot.height == height && shot.pixels == previous.pixels) return shot;
				previous = std::move(shot);
			}
			return previous;
		}

		// What the window shows lies inside the projection of the model's recursive bounds (3
		// pixels either way) and fills a fair share of it: mostly a quarter of the rectangle, which
		// a triangle seen square on fills half of.
		void ExpectDrawnInsideBounds(const PaintingTest::Image& shot, const std::string& when)
		{
			SCOPED_TRACE(when);
			ASSERT_EQ(shot.width, width);
			const Aabb bounds = model->GetBounds(BOUNDS_RECURSIVE);
			const Vec4 area = GLTFSamplesProjection(*camera, bounds, framebuffer);
			int64_t covered = 0;
			iVec4 drawn(width, height, -1, -1);
			for (int y = 0; y < shot.height; ++y)
			{
				for (int x = 0; x < shot.width; ++x)
				{
					if ((shot.At(x, y) & 0xFFFFFF) == (clear & 0xFFFFFF)) continue;
					++covered;
					drawn = iVec4(std::min(drawn.x, x), std::min(drawn.y, y), std::max(drawn.z, x), std::max(drawn.w, y));
				}
			}
			ASSERT_GT(covered, 0) << "nothing drawn";
			EXPECT_GE(float(drawn.x), area.x - 3.0f);
			EXPECT_GE(float(drawn.y), area.y - 3.0f);
			EXPECT_LE(float(drawn.z), area.z + 3.0f);
			EXPECT_LE(float(drawn.w), area.w + 3.0f);
			const float x0 = std::max(area.x, 0.0f), y0 = std::max(area.y, 0.0f);
			const float x1 = std::min(area.z, float(width)), y1 = std::min(area.w, float(height));
			const float inside = std::max(x1 - x0, 0.0f) * std::max(y1 - y0, 0.0f);
			EXPECT_GE(float(covered), std::get<0>(GetParam()).share * inside) << covered << " pixels drawn in a projection of " << inside;
		}
	};
}

// Each sample as a user meets it: loaded into a world lit by ambient light alone, seen by a 60-degree
// camera on its +Z side three bounding radii from the centre of its recursive bounds, drawn into a
// window on the device under the validation layer and read back from the X server, on either path:
// the fallback path has vertex programs of its own for what animation moves.
TEST_P(GLTFSamplesX11Test, SampleDrawsInsideItsBoundsAsTheReferenceShows)
{
	const auto& [sample, fallback] = GetParam();
	// More textures than any device binds at once: the device takes the fallback path.
	if (fallback) Core::GetRendererSettings().maxtextures = 1 << 30;
	const std::string shownas = std::string("gltf-sample-") + sample.name + (fallback ? "-fallback" : "");
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"glTF sample", GLTFSamplesWidth, GLTFSamplesHeight));
	world->SetAmbientLight(1.0f, 1.0f, 1.0f);
	// Textures are PNG images, which the texture plug-in reads.
	const auto plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
	ASSERT_TRUE(plugin);
	const std::string path = OrvexTest::TestDataDir() + "/gltf/" + sample.name + "/" + sample.name + ".gltf";
	model = LoadModel(world, WString(path.c_str()));
	ASSERT_TRUE(model) << path;
	GLTFSamplesDielectric(model);

	const Aabb rest = model->GetBounds(BOUNDS_RECURSIVE);
	ASSERT_GT(rest.radius, 0.0f);
	camera->SetFOV(60.0f);
	camera->SetPosition(rest.center + Vec3(0.0f, 0.0f, 3.0f * rest.radius));
	camera->Point(rest.center);

	const PaintingTest::Image shown = ExpectWorldShowsReference(shownas);
	ASSERT_TRUE(engine->renderingmanager->device);
	EXPECT_EQ(engine->renderingmanager->device->fullpath, !fallback);
	ASSERT_EQ(shown.width, width);
	// Every sample leaves the corner to the clear colour.
	clear = shown.At(0, 0);
	ASSERT_NO_FATAL_FAILURE(ExpectDrawnInsideBounds(shown, "at rest"));

	if (sample.colours)
	{
		// A tenth of what is drawn differs clearly from its most common colour.
		std::map<uint32_t, int64_t> counts;
		int64_t drawn = 0;
		for (const uint32_t pixel : shown.pixels)
		{
			if ((pixel & 0xFFFFFF) == (clear & 0xFFFFFF)) continue;
			++counts[pixel];
			++drawn;
		}
		const uint32_t common = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
		int64_t other = 0;
		for (const auto& [pixel, count] : counts) other += GLTFSamplesDiffer(pixel, common, 24) ? count : 0;
		EXPECT_GE(other * 10, drawn) << other << " of " << drawn << " drawn pixels differ from the most common colour";
	}

	if (sample.animated)
	{
		// Held at two times 0.37 s apart, the frames differ, and each stays inside the bounds the
		// moved bones give.
		model->Animate(0, 200.0f, 0, ANIMATION_STOP);
		const PaintingTest::Image early = SettledShot();
		ASSERT_NO_FATAL_FAILURE(ExpectDrawnInsideBounds(early, "at 0.2 s"));
		model->Animate(0, 570.0f, 0, ANIMATION_STOP);
		const PaintingTest::Image late = SettledShot();
		ASSERT_NO_FATAL_FAILURE(ExpectDrawnInsideBounds(late, "at 0.57 s"));
		int64_t changed = 0;
		for (size_t n = 0; n < late.pixels.size(); ++n) changed += GLTFSamplesDiffer(early.pixels[n], late.pixels[n], 8) ? 1 : 0;
		EXPECT_GT(changed, 100) << "the frames 0.37 s apart are alike";
		InterfaceGuiTest::SavePng(late, OrvexTest::BinaryDir() + "/" + shownas + "-570-x11.png");
	}
}

INSTANTIATE_TEST_SUITE_P(Samples, GLTFSamplesX11Test, testing::Combine(testing::ValuesIn(GLTFSamples), testing::Values(false, true)), [](const testing::TestParamInfo<GLTFSamplePath>& info) {
	return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Fallback" : "Full");
});
