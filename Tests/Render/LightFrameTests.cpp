#include "SceneFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "GoldenFrame.h"

#include <Classes/Core/RendererSettings.h>
#include <Classes/Rendering/Culling/CullingLight.h>
#include <Classes/Rendering/Render/RenderLight.h>
#include <Classes/Rendering/Render/RenderModel.h>
#include <Classes/Rendering/Render/RenderOctreeNode.h>
#include <Classes/Rendering/Render/RenderShaderFamily.h>
#include <Classes/Rendering/Vulkan/RenderPipeline.h>
#include <Classes/Rendering/Vulkan/RenderShader.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	using LightFrameKinds = Core::LightDescriptor;

	// A lit scene as a world posts it: an octree cell holding render models of a floor slab and a
	// cube (PBR, white) and the lights, a camera above and behind looking down at them; culled,
	// shadowed, uploaded, recorded and presented by render calls.
	class LightFrameTest : public SceneFixture
	{
	protected:
		bool savedmultiview = true;
		std::shared_ptr<RenderOctreeNode> root;
		std::shared_ptr<RenderCamera> camera;
		std::vector<std::shared_ptr<Culling::CullingNode>> contents;
		std::shared_ptr<Material> lit;
		std::vector<std::shared_ptr<RenderLight>> lights;

		void SetUp() override
		{
			SceneFixture::SetUp();
			savedmultiview = Core::GetRendererSettings().multipasscubemap;
			root = std::make_shared<RenderOctreeNode>();
			root->Initialize();
			root->SetBounds(Aabb(Vec3(-64.0f), Vec3(64.0f)));
			world->SetOctree(root);
			world->SetAmbientLight(Vec3(0.05f, 0.05f, 0.05f));
			camera = std::make_shared<RenderCamera>();
			camera->Initialize(world, nullptr);
			camera->clearColor = Vec4(0.1f, 0.1f, 0.15f, 1.0f);
			camera->SetRange(0.1f, 100.0f);
			Place(*camera, Vec3(0.0f, 6.0f, -9.0f), Vec3(30.0f, 0.0f, 0.0f));
			lit = CreateMaterial();
			lit->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
			lit->SetShaderFamily(LoadShaderFamily(u"Shaders/PBR.json"));
			manager->Submit();
			MakeLitCube();
			AddBox(Vec3(0.0f, -0.1f, 0.0f), Vec3(14.0f, 0.2f, 14.0f));
			AddBox(Vec3(0.0f, 0.5f, 0.0f), Vec3(1.0f, 1.0f, 1.0f));
		}

		void TearDown() override
		{
			Core::GetRendererSettings().multipasscubemap = savedmultiview;
			contents.clear();
			lights.clear();
			camera.reset();
			cube.reset();
			lit.reset();
			root.reset();
			SceneFixture::TearDown();
		}

		// A unit cube whose faces carry their own normals (the tangent frame turns z onto them).
		void MakeLitCube()
		{
			cube = std::make_shared<RenderMesh>(manager);
			cube->Initialize();
			cube->SetMaterial(lit->GetRenderMaterial());
			std::vector<GPUVertex> vertices;
			std::vector<uint32_t> indices;
			const float faces[6][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
				{{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
			const int8_t frames[6][4] = {{0, 90, 0, 90}, {0, -90, 0, 90}, {-90, 0, 0, 90}, {90, 0, 0, 90}, {0, 0, 0, 127}, {0, 127, 0, 0}};
			for (int f = 0; f < 6; ++f)
			{
				const uint32_t base = uint32_t(vertices.size());
				for (int corner = 0; corner < 4; ++corner)
				{
					const float a = corner == 1 || corner == 2 ? 0.5f : -0.5f;
					const float b = corner >= 2 ? 0.5f : -0.5f;
					GPUVertex vertex;
					for (int axis = 0; axis < 3; ++axis) vertex.position[axis] = faces[f][0][axis] * 0.5f + faces[f][1][axis] * a + faces[f][2][axis] * b;
					vertex.texcoords[0] = a + 0.5f;
					vertex.texcoords[1] = b + 0.5f;
					std::copy(std::begin(frames[f]), std::end(frames[f]), vertex.tangentframe);
					vertices.push_back(vertex);
				}
				// Front faces as the engine's meshes wind them.
				for (uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + index);
			}
			cube->SubmitGeometry(vertices, indices, Vec3(-0.5f), Vec3(0.5f), {});
			manager->FlushMeshUploads();
			RunCulling();
		}

		static void Place(RenderNode& node, const Vec3& position, const Vec3& rotation, const Vec3& scale = Vec3(1.0f, 1.0f, 1.0f),
			const Vec4& colour = Vec4(1.0f, 1.0f, 1.0f, 1.0f))
		{
			const Quat turn(rotation);
			node.SetMatrix(Mat4(position, turn, scale), position, turn, scale, colour, Vec3(), Vec3());
		}

		void AddBox(const Vec3& position, const Vec3& size)
		{
			auto model = std::make_shared<RenderModel>();
			model->AddMesh(cube, 0);
			model->SetWorld(world);
			Place(*model, position, Vec3(), size);
			const Aabb box(position - size * 0.5f, position + size * 0.5f);
			model->SetBounds(box, 0);
			model->SetBounds(box, 1);
			model->SetBounds(Aabb(Vec3(-0.5f), Vec3(0.5f)), 2);
			model->SetTwinValue(1);
			model->SetCullingOption(true);
			held.push_back(model);
			contents.push_back(model->cullingTwin);
		}

		std::shared_ptr<RenderLight> AddLight(int32_t kind, const Vec3& position, const Vec3& rotation, const Vec2& range, const Vec4& colour,
			const Vec2& cones = Vec2(45.0f, 35.0f))
		{
			auto light = std::make_shared<RenderLight>();
			light->Initialize(world, kind);
			Core::LightDescriptor d;
			d.kind = kind;
			d.range = range;
			d.coneAngles = cones;
			light->SetDescriptor(d);
			light->SetRange(range.x, range.y);
			light->SetShadowMapSize(512);
			if (kind == LightFrameKinds::LIGHT_BOX) light->SetProjectionMode(RenderCamera::PROJECTION_ORTHOGRAPHIC);
			Place(*light, position, rotation, Vec3(1.0f, 1.0f, 1.0f), colour);
			const Aabb reach(position - Vec3(range.y), position + Vec3(range.y));
			light->SetBounds(reach, 0);
			light->SetBounds(reach, 1);
			light->SetTwinValue(1);
			held.push_back(light);
			lights.push_back(light);
			contents.push_back(light->cullingTwin);
			return light;
		}

		// Two cycles: the first makes the shadow maps, the second draws with them.
		std::vector<uint8_t> Draw()
		{
			RenderOctreeNode::Lists lists;
			lists[0] = contents;
			root->SetContents({int32_t(contents.size()), 0, 0, 0, 0, 0, 0, 0}, lists, {});
			for (uint64_t frame = 1; frame <= 3; ++frame)
			{
				// As a moved light asks: its view is culled again with the transform it now has.
				for (const auto& light : lights) light->InvalidateShadow();
				microseconds += 40'000;
				Render(world, context, frame);
			}
			Device().WaitIdle();
			Results();
			return FrameImage(uint32_t((context->frameindex + 1) % RenderContext::FRAMES));
		}
	};
}

// A tall box lit from low on its left by a spot light: its shadow reaches across the floor to the
// right and away, and its faces away from the light are dark.
TEST_F(LightFrameTest, ABoxOnAFloorCastsTheShadowOfASpotLight)
{
	AddBox(Vec3(0.0f, 1.0f, 0.0f), Vec3(1.0f, 2.0f, 1.0f));
	auto spot = AddLight(LightFrameKinds::LIGHT_SPOT, Vec3(-6.0f, 4.0f, -3.0f), Vec3(30.8f, 63.4f, 0.0f), Vec2(0.1f, 25.0f), Vec4(2.0f, 1.8f, 1.6f, 1.0f),
		Vec2(40.0f, 30.0f));
	const auto frame = Draw();
	ASSERT_NE(spot->shadowBuffers[0], nullptr);
	EXPECT_EQ(spot->shadowBuffers[0]->size, iVec2(512, 512));
	EXPECT_EQ(spot->shadowBuffers[0]->depthtexture->layers, 1);
	GoldenFrame::ExpectMatches(GoldenFrame::Image(frame, WIDTH, HEIGHT), "spot-light-shadow");
}

// The pipelines a context queues for the PBR family before the first frame are the very ones
// that frame's pre-pass and colour pass draw with: none is made twice for a settings field the
// guess got wrong.
TEST_F(LightFrameTest, TheFirstFrameDrawsWithThePipelinesQueuedForItsFamily)
{
	const auto family = lit->GetShaderFamily()->GetRenderShaderFamily();
	ASSERT_NE(family, nullptr);
	ASSERT_TRUE(context->QueueScenePipelines({family}));
	std::vector<std::shared_ptr<RenderShader>> shaders;
	std::vector<std::shared_ptr<RenderPipeline>> queued;
	for (int32_t pass : {0, 1})
	{
		shaders.push_back(family->GetShader(false, 1, pass, RenderShaderFamily::Combination(0, 0, 0)));
		ASSERT_NE(shaders.back(), nullptr) << pass;
		ASSERT_EQ(shaders.back()->pipelines.size(), 1u) << pass;
		queued.push_back(shaders.back()->pipelines.begin()->second);
	}
	Draw();
	for (size_t k = 0; k < shaders.size(); ++k)
	{
		ASSERT_EQ(shaders[k]->pipelines.size(), 1u) << "pass " << k << " made a pipeline of its own";
		EXPECT_EQ(shaders[k]->pipelines.begin()->second, queued[k]);
		EXPECT_TRUE(queued[k]->IsMade());
	}
	// The render cycle queued for the families it was given, too.
	EXPECT_NE(manager->shaderFamilyChanges, 0u);
	EXPECT_EQ(context->queuedfamilychanges, manager->shaderFamilyChanges);
}

// A frame's "shadows" statistic counts the shadow maps it drew: one for a shadow-casting spot
// light, two once a point light joins it (its six faces are one map), none without recording;
// a frame that keeps every map as it was draws none.
TEST_F(LightFrameTest, TheShadowsStatisticCountsTheShadowMapsDrawn)
{
	AddBox(Vec3(0.0f, 1.0f, 0.0f), Vec3(1.0f, 2.0f, 1.0f));
	world->RecordStats(true);
	AddLight(LightFrameKinds::LIGHT_SPOT, Vec3(-6.0f, 4.0f, -3.0f), Vec3(30.8f, 63.4f, 0.0f), Vec2(0.1f, 25.0f), Vec4(2.0f, 1.8f, 1.6f, 1.0f), Vec2(40.0f, 30.0f));
	auto lastShadows = [this] {
		RenderOctreeNode::Lists lists;
		lists[0] = contents;
		root->SetContents({int32_t(contents.size()), 0, 0, 0, 0, 0, 0, 0}, lists, {});
		int32_t shadows = -1;
		for (uint64_t frame = 1; frame <= 3; ++frame)
		{
			// A light's map is drawn again only when its view changed: as moved lights ask.
			for (const auto& light : lights) light->InvalidateShadow();
			microseconds += 40'000;
			Render(world, context, frame);
			for (const auto& result : Results()) shadows = result->stats.shadows;
		}
		return shadows;
	};
	EXPECT_EQ(lastShadows(), 1);
	AddLight(LightFrameKinds::LIGHT_POINT, Vec3(0.0f, 3.0f, 0.0f), Vec3(), Vec2(0.05f, 8.0f), Vec4(1.0f, 1.0f, 1.0f, 1.0f));
	EXPECT_EQ(lastShadows(), 2);
	lights.clear();
	EXPECT_EQ(lastShadows(), 0) << "no map changed";
	world->RecordStats(false);
	EXPECT_EQ(lastShadows(), 0);
}

// A point light just above a cube beside a taller post draws its six faces in one six-view pass
// or in six passes, one face each; both give the same image.
TEST_F(LightFrameTest, APointLightShadowsAllAroundWithOrWithoutMultiview)
{
	AddBox(Vec3(0.0f, 0.5f, 0.0f), Vec3(1.0f, 1.0f, 1.0f));
	AddBox(Vec3(3.0f, 0.5f, 0.0f), Vec3(1.0f, 1.0f, 1.0f));
	AddBox(Vec3(-1.0f, 1.5f, 3.0f), Vec3(0.5f, 3.0f, 0.5f));
	for (const bool multiview : {true, false})
	{
		Core::GetRendererSettings().multipasscubemap = multiview;
		auto point = AddLight(LightFrameKinds::LIGHT_POINT, Vec3(0.0f, 2.0f, 0.0f), Vec3(), Vec2(0.05f, 8.0f), Vec4(2.0f, 2.0f, 2.0f, 1.0f));
		const auto frame = Draw();
		ASSERT_NE(point->ShadowTexture(), nullptr);
		EXPECT_EQ(point->ShadowTexture()->layers, 6);
		EXPECT_EQ(point->shadowBuffers[1] != nullptr, !multiview);
		GoldenFrame::ExpectMatches(GoldenFrame::Image(frame, WIDTH, HEIGHT), "point-light-shadow");
		// The second round draws with a light of its own.
		contents.pop_back();
		lights.pop_back();
		point->Release();
	}
}

// A sun seen by a camera from near and from far: its camera light's four box-light cascades cover
// slices of 10, 20, 40 and 80 units along the camera's view, as the world's cascade fit places them,
// so the near view takes the box's shadow from the first cascade and the far one from a later one.
TEST_F(LightFrameTest, ASunShadowsThroughItsCascadesFromNearAndFar)
{
	AddBox(Vec3(0.0f, 1.0f, 0.0f), Vec3(1.0f, 2.0f, 1.0f));
	AddBox(Vec3(-3.0f, 0.5f, 2.0f), Vec3(1.0f, 1.0f, 1.0f));
	const Vec3 turn(50.0f, 30.0f, 0.0f);
	auto sun = std::make_shared<RenderLight>();
	sun->Initialize(world, LightFrameKinds::LIGHT_DIRECTIONAL);
	Core::LightDescriptor d;
	d.kind = LightFrameKinds::LIGHT_DIRECTIONAL;
	d.range = Vec2(-500.0f, 500.0f);
	sun->SetDescriptor(d);
	Place(*sun, Vec3(), turn, Vec3(1.0f, 1.0f, 1.0f), Vec4(0.5f, 0.45f, 0.4f, 1.0f));
	std::static_pointer_cast<Culling::CullingLight>(sun->cullingTwin)->ownerCamera = camera->cullingcamera;
	held.push_back(sun);

	std::vector<std::shared_ptr<RenderLight>> cascades;
	for (int32_t k = 0; k < 4; ++k)
	{
		auto cascade = AddLight(LightFrameKinds::LIGHT_BOX, Vec3(), turn, Vec2(-500.0f, 500.0f), Vec4(1.0f, 0.0f, 1.0f, 1.0f), Vec2(10.0f, 10.0f));
		cascade->SetShadowMapSize(1024);
		std::static_pointer_cast<Culling::CullingLight>(cascade->cullingTwin)->ownerCamera = camera->cullingcamera;
		const Aabb everywhere(Vec3(-600.0f), Vec3(600.0f));
		cascade->SetBounds(everywhere, 0);
		cascade->SetBounds(everywhere, 1);
		sun->AddCascade(cascade);
		cascades.push_back(cascade);
	}

	// The slices of a camera at position looking down by pitch, 90 degrees high at 4:3.
	auto fit = [&](const Vec3& position, float pitch) {
		Place(*camera, position, Vec3(pitch, 0.0f, 0.0f));
		const Mat4 view(position, Quat(Vec3(pitch, 0.0f, 0.0f)), Vec3(1.0f, 1.0f, 1.0f));
		float a = 0.1f, b = 10.0f;
		for (const auto& cascade : cascades)
		{
			const float c = a + b;
			const Vec3 centre = view * Vec3(0.0f, 0.0f, (a + c) * 0.5f);
			const Vec3 corner = view * Vec3(-c * 4.0f / 3.0f, c, c);
			const float h = 2.0f * (corner - centre).Length();
			Core::LightDescriptor box;
			box.kind = LightFrameKinds::LIGHT_BOX;
			box.range = Vec2(-500.0f, 500.0f);
			box.coneAngles = Vec2(h, h);
			cascade->SetDescriptor(box);
			Place(*cascade, centre, turn, Vec3(1.0f, 1.0f, 1.0f), Vec4(1.0f, 0.0f, 1.0f, 1.0f));
			b *= 2.0f;
			a = c;
		}
	};

	fit(Vec3(0.0f, 6.0f, -9.0f), 30.0f);
	GoldenFrame::ExpectMatches(GoldenFrame::Image(Draw(), WIDTH, HEIGHT), "sun-cascades-near");
	for (const auto& cascade : cascades) ASSERT_NE(cascade->shadowBuffers[0], nullptr);
	sun->UpdateRecord();
	EXPECT_EQ(sun->RecordWord(320 / 4), cascades[0]->instanceIndex) << "the shaders find the cascades in the sun's record";
	EXPECT_EQ(sun->RecordWord(332 / 4), cascades[3]->instanceIndex);

	fit(Vec3(0.0f, 25.0f, -45.0f), 30.0f);
	GoldenFrame::ExpectMatches(GoldenFrame::Image(Draw(), WIDTH, HEIGHT), "sun-cascades-far");
}

// Seen from straight above, the floor around a point light is lit the same at every distance from
// the light's foot: no darker lines where the light's cube faces meet (the square two units out,
// the diagonals beyond it), as shadow lookups filtered across a face seam would draw.
TEST_F(LightFrameTest, APointLightsFloorHasNoSeamsWhereItsCubeFacesMeet)
{
	Place(*camera, Vec3(0.0f, 9.0f, 0.0f), Vec3(90.0f, 0.0f, 0.0f));
	AddLight(LightFrameKinds::LIGHT_POINT, Vec3(0.0f, 2.0f, 0.0f), Vec3(), Vec2(0.05f, 8.0f), Vec4(2.0f, 2.0f, 2.0f, 1.0f));
	const std::vector<uint8_t> frame = Draw();

	// Rings of one pixel around the frame's middle, from outside the box's shadow (about 19 pixels)
	// to well inside the floor's edge (about 93 pixels): each pixel against its ring's median.
	constexpr int32_t Inner = 24, Outer = 60;
	std::vector<std::vector<int32_t>> rings(Outer + 1);
	auto red = [&](int32_t x, int32_t y) { return int32_t(frame[size_t(y * WIDTH + x) * 4]); };
	auto ring = [](int32_t dx, int32_t dy) { return int32_t(std::lround(std::sqrt(float(dx * dx + dy * dy)))); };
	for (int32_t y = 0; y < HEIGHT; ++y)
	{
		for (int32_t x = 0; x < WIDTH; ++x)
		{
			const int32_t r = ring(x - WIDTH / 2, y - HEIGHT / 2);
			if (r >= Inner && r <= Outer) rings[size_t(r)].push_back(red(x, y));
		}
	}
	for (auto& values : rings) std::sort(values.begin(), values.end());
	int32_t off = 0;
	int32_t largest = 0;
	for (int32_t y = 0; y < HEIGHT; ++y)
	{
		for (int32_t x = 0; x < WIDTH; ++x)
		{
			const int32_t r = ring(x - WIDTH / 2, y - HEIGHT / 2);
			if (r < Inner || r > Outer) continue;
			const auto& values = rings[size_t(r)];
			const int32_t difference = std::abs(red(x, y) - values[values.size() / 2]);
			largest = std::max(largest, difference);
			if (difference > 16) ++off;
		}
	}
	EXPECT_EQ(off, 0) << "largest difference from a ring's median " << largest;
}
