#include "SceneFixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "GoldenFrame.h"

#include <Classes/Rendering/Render/RenderModel.h>
#include <Classes/Rendering/Render/RenderOctreeNode.h>
#include <Classes/Rendering/Render/RenderPostEffect.h>
#include <Classes/Rendering/Vulkan/RenderPassSources.h>
#include <Classes/Rendering/Vulkan/RenderShader.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	const Vec4 ScenePassBackground(0.2f, 0.3f, 0.4f, 1.0f);

	PaintingTest::Px ScenePassPixel(const std::vector<uint8_t>& rgba, int x, int y)
	{
		const size_t i = (size_t(y) * SceneFixture::WIDTH + size_t(x)) * 4;
		return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
	}

	int ScenePassLargest(const PaintingTest::Px& p, const PaintingTest::Px& q)
	{
		return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
	}

	// A multisampled frame against a single-sampled reference: pixels whose 3x3 neighbourhood is
	// one colour in the reference must match it within 2; the others lie on an edge, and those
	// drawn between two colours (none of the reference's, within 2) were blended from samples.
	struct ScenePassEdges
	{
		size_t interiorOver = 0;
		size_t blended = 0;
	};

	ScenePassEdges ScenePassCompareEdges(const PaintingTest::Image& frame, const PaintingTest::Image& reference)
	{
		ScenePassEdges result;
		for (int y = 0; y < reference.height; ++y)
		{
			for (int x = 0; x < reference.width; ++x)
			{
				const PaintingTest::Px expected = PaintingTest::Unpack(reference.At(x, y));
				const PaintingTest::Px actual = PaintingTest::Unpack(frame.At(x, y));
				bool uniform = true;
				for (int dy = -1; dy <= 1; ++dy)
				{
					for (int dx = -1; dx <= 1; ++dx)
					{
						const int nx = std::clamp(x + dx, 0, reference.width - 1);
						const int ny = std::clamp(y + dy, 0, reference.height - 1);
						if (reference.At(nx, ny) != reference.At(x, y)) uniform = false;
					}
				}
				if (uniform)
				{
					if (ScenePassLargest(actual, expected) > 2) ++result.interiorOver;
					continue;
				}
				bool known = false;
				for (int dy = -1; dy <= 1; ++dy)
				{
					for (int dx = -1; dx <= 1; ++dx)
					{
						const int nx = std::clamp(x + dx, 0, reference.width - 1);
						const int ny = std::clamp(y + dy, 0, reference.height - 1);
						if (ScenePassLargest(actual, PaintingTest::Unpack(reference.At(nx, ny))) <= 2) known = true;
					}
				}
				if (!known) ++result.blended;
			}
		}
		return result;
	}

	class ScenePassTest : public SceneFixture, public testing::WithParamInterface<bool>
	{
	protected:
		void SetUp() override
		{
			fallback = GetParam();
			SceneFixture::SetUp();
		}
	};
}

// The scene of a world as culling hands it over: one camera clearing to a blue-grey, one unlit
// cube five units ahead. The same image on both paths.
TEST_P(ScenePassTest, OneUnlitCubeMatchesTheReferenceImage)
{
	auto camera = Camera(ScenePassBackground);
	AddCube(camera, Vec3(0.0f, 0.0f, 5.0f));
	const auto frame = FrameImage(DrawFrame());
	const auto image = GoldenFrame::Image(frame, WIDTH, HEIGHT);
	GoldenFrame::ExpectMatches(image, "unlit-cube", GetParam() ? "unlit-cube-fallback" : "unlit-cube");
	// The corner shows the clear colour, the centre the cube's colour.
	EXPECT_EQ(ScenePassPixel(frame, 2, 2), (PaintingTest::Px{51, 76, 102, 255}));
	EXPECT_EQ(ScenePassPixel(frame, WIDTH / 2, HEIGHT / 2), (PaintingTest::Px{255, 128, 64, 255}));
	EXPECT_TRUE(camera->rendered);
}

// An unlit cube's pipeline leaves out what its material and the frame do not need (texture,
// emission, clip test): emission set after the first frame shows in the next list's frame, and a
// clip region given while the frame's recording is reused cuts the cube in the very next frame.
TEST_P(ScenePassTest, AnUnlitCubeDrawsWhatItsMaterialAndClipRegionAskFor)
{
	auto camera = Camera(ScenePassBackground);
	AddCube(camera, Vec3(0.0f, 0.0f, 2.0f));
	const auto node = std::static_pointer_cast<RenderNode>(held.back());
	const PaintingTest::Px plain{255, 128, 64, 255};
	const PaintingTest::Px lit{255, 191, 191, 255};
	EXPECT_EQ(ScenePassPixel(FrameImage(DrawFrame()), WIDTH / 2, HEIGHT / 2), plain);

	material->SetEmission(0.0f, 0.25f, 0.5f);
	manager->Submit();
	auto frame = FrameImage(DrawFrame());
	EXPECT_EQ(ScenePassPixel(frame, WIDTH / 2 - 20, HEIGHT / 2), lit);
	EXPECT_EQ(ScenePassPixel(frame, WIDTH / 2 + 20, HEIGHT / 2), lit);

	// Frames that keep their recordings, with the node's record uploaded: one for each frame in
	// flight before the clip region, then one after it.
	const auto reused = [this] {
		world->FlushDirtyNodes();
		const uint32_t index = uint32_t(context->frameindex);
		EXPECT_TRUE(context->SubmitFrame(false));
		context->Present();
		Device().WaitIdle();
		return FrameImage(index);
	};
	for (uint32_t k = 0; k < RenderContext::FRAMES; ++k) EXPECT_EQ(ScenePassPixel(reused(), WIDTH / 2 + 20, HEIGHT / 2), lit);
	// Only the left half of the target.
	node->SetClipRegion(true, iVec4(0, 0, WIDTH / 2, HEIGHT));
	frame = reused();
	EXPECT_EQ(ScenePassPixel(frame, WIDTH / 2 - 20, HEIGHT / 2), lit);
	EXPECT_EQ(ScenePassPixel(frame, WIDTH / 2 + 20, HEIGHT / 2), (PaintingTest::Px{51, 76, 102, 255})) << "right of the clip region";
}

// Vertex colours that differ across a mesh are blended across its faces; a mesh whose colours
// are all one, in the same batch, still shows just that one.
TEST_P(ScenePassTest, AnUnlitMeshBlendsVertexColoursThatDiffer)
{
	auto camera = Camera(ScenePassBackground);
	AddCube(camera, Vec3(1.0f, 0.0f, 3.0f));
	// The cube's corners again, red on its left (-x) and blue on its right, on a second mesh.
	std::vector<GPUVertex> vertices;
	std::vector<uint32_t> indices;
	CubeGeometry(vertices, indices);
	for (GPUVertex& vertex : vertices)
	{
		const bool left = vertex.position[0] < 0.0f;
		const uint8_t rgba[4] = {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255), 255};
		std::copy(std::begin(rgba), std::end(rgba), vertex.color);
	}
	auto shaded = std::make_shared<RenderMesh>(manager);
	shaded->Initialize();
	shaded->SetMaterial(material->GetRenderMaterial());
	shaded->SubmitGeometry(vertices, indices, Vec3(-0.5f), Vec3(0.5f), {});
	manager->FlushMeshUploads();
	RunCulling();
	auto node = std::make_shared<RenderNode>();
	node->SetWorld(world);
	node->AllocateInstance();
	Move(*node, Vec3(-1.0f, 0.0f, 3.0f));
	node->Interpolate(1.0f);
	held.push_back(node);
	auto batch = std::make_shared<Culling::SurfaceBatch>();
	batch->mesh = shaded;
	batch->surface = shaded->cullingsurface;
	batch->instanceIds.push_back(uint16_t(node->instanceIndex));
	batch->instanceCount = 1;
	CameraList(camera)->surfaceMaps[0][shaded] = batch;

	const auto frame = FrameImage(DrawFrame());
	// The shaded cube's front face spans about x 96 to 144 on the left half; the material colour
	// (1, 0.5, 0.25) scales the vertex colours.
	const PaintingTest::Px left = ScenePassPixel(frame, 100, HEIGHT / 2);
	const PaintingTest::Px middle = ScenePassPixel(frame, 120, HEIGHT / 2);
	const PaintingTest::Px right = ScenePassPixel(frame, 140, HEIGHT / 2);
	EXPECT_GT(left.r, 200) << int(left.b);
	EXPECT_GT(right.b, 45) << int(right.r);
	EXPECT_LT(right.r, 60);
	EXPECT_GT(middle.r, 60);
	EXPECT_LT(middle.r, 200);
	EXPECT_LE(ScenePassLargest(ScenePassPixel(frame, WIDTH - 100, HEIGHT / 2), PaintingTest::Px{255, 128, 64, 255}), 1);
}

// The same scene through the render cycle as a world posts it: an octree holding a render model of
// the cube, and the camera; culled, uploaded, recorded and presented by render calls.
TEST_P(ScenePassTest, TheRenderCycleDrawsACubeModelAsTheReferenceShows)
{
	auto root = std::make_shared<RenderOctreeNode>();
	root->Initialize();
	root->SetBounds(Aabb(Vec3(-64.0f), Vec3(64.0f)));
	world->SetOctree(root);
	auto camera = std::make_shared<RenderCamera>();
	camera->Initialize(world, nullptr);
	camera->clearColor = ScenePassBackground;
	Move(*camera, Vec3(0.0f));
	MakeCubeMesh();
	auto model = std::make_shared<RenderModel>();
	model->AddMesh(cube, 0);
	model->SetWorld(world);
	const Vec3 position(0.0f, 0.0f, 5.0f);
	Move(*model, position);
	model->SetBounds(Aabb(position - Vec3(0.5f), position + Vec3(0.5f)), 0);
	model->SetBounds(Aabb(position - Vec3(0.5f), position + Vec3(0.5f)), 1);
	model->SetBounds(Aabb(Vec3(-0.5f), Vec3(0.5f)), 2);
	model->SetTwinValue(1);
	RenderOctreeNode::Lists lists;
	lists[0] = {model->cullingTwin};
	root->SetContents({1, 0, 0, 0, 0, 0, 0, 0}, lists, {});
	for (uint64_t frame = 1; frame <= 2; ++frame)
	{
		microseconds += 40'000;
		Render(world, context, frame);
	}
	Device().WaitIdle();
	const uint32_t drawn = uint32_t((context->frameindex + 1) % RenderContext::FRAMES);
	GoldenFrame::ExpectMatches(GoldenFrame::Image(FrameImage(drawn), WIDTH, HEIGHT), "unlit-cube", GetParam() ? "unlit-cube-cycle-fallback" : "unlit-cube-cycle");
	Results();
}

// A camera with four samples draws into images that all have them and resolves into the window:
// the reference image inside, colours blended between cube and background along the cube's edges.
TEST_P(ScenePassTest, AMultisampledCameraMatchesTheReferenceInsideItsSmoothedEdges)
{
	auto camera = Camera(ScenePassBackground);
	camera->SetMultisample(4);
	AddCube(camera, Vec3(0.0f, 0.0f, 5.0f));
	PreparePassSources(manager);
	camera->PrepareRenderTargets(context, CameraList(camera));
	ASSERT_TRUE(camera->multisampleBuffer);
	EXPECT_EQ(camera->multisampleBuffer->depthtexture->samplecount, 4);
	// The new buffers' data reaches them with this frame; the next one draws with them.
	DrawFrame();
	const auto image = GoldenFrame::Image(FrameImage(DrawFrame()), WIDTH, HEIGHT);
	GoldenFrame::SavePng(image, OrvexTest::BinaryDir() + (GetParam() ? "/unlit-cube-multisampled-fallback.png" : "/unlit-cube-multisampled.png"));
	PaintingTest::Image reference;
	ASSERT_TRUE(PaintingTest::LoadPng(OrvexTest::SourceDir() + "/Tests/Data/Render/unlit-cube.png", reference));
	const ScenePassEdges edges = ScenePassCompareEdges(image, reference);
	EXPECT_EQ(edges.interiorOver, 0u);
	EXPECT_GT(edges.blended, 40u) << "the cube's outline is smoothed";
}

INSTANTIATE_TEST_SUITE_P(Paths, ScenePassTest, testing::Values(false, true), [](const testing::TestParamInfo<bool>& info) { return info.param ? std::string("Fallback") : std::string("Full"); });

namespace
{
	class FrameRecordingTest : public SceneFixture
	{
	protected:
		// A post effect of one pass drawing with the engine's full-screen vertex stage and the
		// test fragment stage, reading the previous output in slot 0.
		std::shared_ptr<RenderPostEffect> Effect(const WString& fragment)
		{
			auto effect = std::make_shared<RenderPostEffect>();
			PostEffectSubpass pass;
			pass.shaders[0] = LoadBuiltinShader(manager, u"Shaders/PostEffect.vert.spv", fragment);
			EXPECT_NE(pass.shaders[0], nullptr);
			pass.samplers[0] = POSTEFFECT_PREVPASS;
			effect->subpasses.push_back(pass);
			return effect;
		}

		// The frame drawn after the cameras' targets and buffers were made for it (the render
		// cycle makes them before it records).
		std::vector<uint8_t> DrawPrepared(const std::vector<std::shared_ptr<RenderCamera>>& cameras)
		{
			PreparePassSources(manager);
			for (const auto& camera : cameras) camera->PrepareRenderTargets(context, CameraList(camera));
			// The new buffers' data reaches them with this frame; the next one draws with them.
			DrawFrame();
			return FrameImage(DrawFrame());
		}
	};
}

TEST_F(FrameRecordingTest, CamerasIntoTheWindowDrawInOrderAndOnlyWhenDue)
{
	// Both clear the whole window: the one drawn last shows.
	auto first = Camera(Vec4(1.0f, 0.0f, 0.0f, 1.0f));
	auto second = Camera(Vec4(0.0f, 1.0f, 0.0f, 1.0f));
	CameraList(first);
	CameraList(second);
	first->SetOrder(1);
	second->SetOrder(0);
	EXPECT_EQ(ScenePassPixel(FrameImage(DrawFrame()), 10, 10), (PaintingTest::Px{255, 0, 0, 255})) << "order 0 draws first, order 1 over it";

	// A camera that is not real-time draws once, and once more after Render.
	first->SetRealtime(false);
	EXPECT_EQ(ScenePassPixel(FrameImage(DrawFrame()), 10, 10), (PaintingTest::Px{255, 0, 0, 255})) << "turning real-time off asks for one more frame";
	EXPECT_EQ(ScenePassPixel(FrameImage(DrawFrame()), 10, 10), (PaintingTest::Px{0, 255, 0, 255}));
	first->Render();
	EXPECT_EQ(ScenePassPixel(FrameImage(DrawFrame()), 10, 10), (PaintingTest::Px{255, 0, 0, 255}));
}

TEST_F(FrameRecordingTest, AViewportLeftOfTheTargetRecordsNoPassAndAPartlyLeftOneIsClipped)
{
	auto back = Camera(Vec4(0.0f, 0.0f, 1.0f, 1.0f));
	auto front = Camera(Vec4(1.0f, 1.0f, 0.0f, 1.0f));
	CameraList(back);
	CameraList(front);
	front->SetOrder(1);
	front->SetViewport(-50, 0, 100, 240);
	auto frame = FrameImage(DrawFrame());
	EXPECT_EQ(ScenePassPixel(frame, 10, 100), (PaintingTest::Px{255, 255, 0, 255})) << "the part right of x = 0";
	EXPECT_EQ(ScenePassPixel(frame, 60, 100), (PaintingTest::Px{0, 0, 255, 255}));
	front->SetViewport(-200, 0, 100, 240);
	frame = FrameImage(DrawFrame());
	EXPECT_EQ(ScenePassPixel(frame, 10, 100), (PaintingTest::Px{0, 0, 255, 255})) << "nothing of it is on the target";
}

TEST_F(FrameRecordingTest, PostEffectChainsEndInTheWindowWithTheLastPassFlagged)
{
	auto camera = Camera(ScenePassBackground);
	AddCube(camera, Vec3(0.0f, 0.0f, 5.0f));
	const auto plain = FrameImage(DrawFrame());

	// One inverting effect: the window shows the inverted scene; its alpha says flag 2 reached it.
	camera->SetPostEffects({Effect(u"Shaders/Test/Invert.frag.spv")});
	const auto inverted = DrawPrepared({camera});
	GoldenFrame::SavePng(GoldenFrame::Image(inverted, WIDTH, HEIGHT), OrvexTest::BinaryDir() + "/unlit-cube-inverted.png");
	for (auto [x, y] : {std::pair{2, 2}, std::pair{WIDTH / 2, HEIGHT / 2}})
	{
		const PaintingTest::Px p = ScenePassPixel(plain, x, y);
		const PaintingTest::Px q = ScenePassPixel(inverted, x, y);
		EXPECT_NEAR(q.r, 255 - p.r, 1) << x << ", " << y;
		EXPECT_NEAR(q.g, 255 - p.g, 1) << x << ", " << y;
		EXPECT_NEAR(q.b, 255 - p.b, 1) << x << ", " << y;
		EXPECT_EQ(q.a, 255) << "the last pass of the last effect has flag 2";
	}

	// Two: the second reads the first's output, so the two inversions cancel.
	camera->SetPostEffects({Effect(u"Shaders/Test/Invert.frag.spv"), Effect(u"Shaders/Test/Invert.frag.spv")});
	const auto twice = DrawPrepared({camera});
	for (auto [x, y] : {std::pair{2, 2}, std::pair{WIDTH / 2, HEIGHT / 2}})
	{
		const PaintingTest::Px p = ScenePassPixel(plain, x, y);
		const PaintingTest::Px q = ScenePassPixel(twice, x, y);
		EXPECT_NEAR(q.r, p.r, 1) << x << ", " << y;
		EXPECT_NEAR(q.g, p.g, 1) << x << ", " << y;
		EXPECT_NEAR(q.b, p.b, 1) << x << ", " << y;
	}
}

// The post effects of a multisampled camera read the resolved scene.
TEST_F(FrameRecordingTest, AMultisampledCamerasEffectReadsTheResolvedScene)
{
	auto camera = Camera(ScenePassBackground);
	camera->SetMultisample(4);
	AddCube(camera, Vec3(0.0f, 0.0f, 5.0f));
	const auto frame = DrawPrepared({camera});
	camera->SetPostEffects({Effect(u"Shaders/Test/Invert.frag.spv")});
	const auto inverted = DrawPrepared({camera});
	for (auto [x, y] : {std::pair{2, 2}, std::pair{WIDTH / 2, HEIGHT / 2}})
	{
		const PaintingTest::Px p = ScenePassPixel(frame, x, y);
		const PaintingTest::Px q = ScenePassPixel(inverted, x, y);
		EXPECT_NEAR(q.r, 255 - p.r, 1) << x << ", " << y;
		EXPECT_NEAR(q.g, 255 - p.g, 1) << x << ", " << y;
		EXPECT_NEAR(q.b, 255 - p.b, 1) << x << ", " << y;
	}
}

// A multisampled camera with a target of its own resolves into that target, not the window, and
// only over the viewport it draws.
TEST_F(FrameRecordingTest, AMultisampledCameraResolvesIntoItsOwnTargetWithinItsViewport)
{
	auto target = std::make_shared<RenderBuffer>(manager);
	ASSERT_TRUE(target->Initialize(VK_FORMAT_R8G8B8A8_UNORM, WIDTH, HEIGHT, 1, 1, true, 0, false, 1, 0, false));
	auto camera = Camera(Vec4(1.0f, 0.0f, 0.0f, 1.0f));
	camera->SetRenderTarget(target, 0);
	camera->SetMultisample(4);
	camera->SetViewport(0, 0, WIDTH / 2, HEIGHT);
	context->SetClearColor(Vec4(0.0f, 0.0f, 1.0f, 1.0f));
	CameraList(camera);
	const auto window = DrawPrepared({camera});
	const auto drawn = ReadBack(target->colortextures[0]);
	EXPECT_EQ(ScenePassPixel(drawn, 10, 10), (PaintingTest::Px{255, 0, 0, 255}));
	EXPECT_EQ(ScenePassPixel(drawn, WIDTH / 2 - 1, HEIGHT - 1), (PaintingTest::Px{255, 0, 0, 255}));
	EXPECT_EQ(ScenePassPixel(drawn, WIDTH / 2, 10), (PaintingTest::Px{0, 0, 0, 0})) << "right of the viewport the target keeps what it had";
	EXPECT_EQ(ScenePassPixel(window, 10, 10), (PaintingTest::Px{0, 0, 255, 255})) << "the window shows its own clear colour";
}

TEST_F(FrameRecordingTest, FilterCubemapDrawsEveryLevelWithItsRoughness)
{
	PreparePassSources(manager);
	manager->cubeFilterSource = LoadBuiltinShader(manager, u"Shaders/PostEffect.vert.spv", u"Shaders/Test/FilterLevels.frag.spv");
	ASSERT_NE(manager->cubeFilterSource, nullptr);
	auto source = std::make_shared<RenderTexture>(manager);
	ASSERT_TRUE(source->Initialize(TEXTURE_CUBE, VK_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 0, false, 6, 0, VK_FILTER_LINEAR, 1));
	for (int32_t face = 0; face < 6; ++face) source->SetPixels(CreateBuffer(64), 0, face);
	auto destination = std::make_shared<RenderTexture>(manager);
	ASSERT_TRUE(destination->Initialize(TEXTURE_CUBE, VK_FORMAT_R8G8B8A8_UNORM, 256, 256, 1, 0, true, 6, RenderTexture::FLAG_ATTACHMENT, VK_FILTER_LINEAR, 9));
	ASSERT_EQ(destination->miplevels, 9);
	int32_t mode = 0;
	context->framerecorder = [&](RenderContext& self, GPUCommandBuffer&, uint32_t) { self.FilterCubemap(source, destination, mode); };
	for (mode = 0; mode < 2; ++mode)
	{
		DrawFrame();
		for (int32_t level = 0; level < 9; ++level)
		{
			for (int32_t face : {0, 5})
			{
				const auto texels = ReadBack(destination, level, face);
				ASSERT_EQ(texels.size(), size_t(256 >> level) * size_t(256 >> level) * 4) << "level " << level << " is " << (256 >> level) << " wide";
				const int roughness = int(std::lround(255.0 * level / 8.0));
				EXPECT_NEAR(texels[0], roughness, 1) << "roughness level / 8 at level " << level;
				EXPECT_NEAR(texels[1], roughness, 1) << "level " << level;
				EXPECT_EQ(texels[2], 255) << "the base width 256";
				EXPECT_EQ(texels[3], mode == 1 ? 255 : 32) << "the mode, and 32 samples";
				EXPECT_EQ(texels[texels.size() - 4], texels[0]) << "the whole level";
			}
		}
	}
	context->framerecorder = nullptr;
}

TEST_F(FrameRecordingTest, TheCubeFilterKeepsAUniformEnvironmentUniform)
{
	PreparePassSources(manager);
	ASSERT_NE(manager->cubeFilterSource, nullptr);
	auto source = std::make_shared<RenderTexture>(manager);
	ASSERT_TRUE(source->Initialize(TEXTURE_CUBE, VK_FORMAT_R8G8B8A8_UNORM, 16, 16, 1, 0, false, 6, 0, VK_FILTER_LINEAR, 1));
	for (int32_t face = 0; face < 6; ++face)
	{
		auto texels = CreateBuffer(16 * 16 * 4);
		for (int32_t i = 0; i < 16 * 16; ++i)
		{
			const uint8_t colour[4] = {200, 100, 50, 255};
			std::memcpy(static_cast<uint8_t*>(texels->GetData()) + i * 4, colour, 4);
		}
		source->SetPixels(texels, 0, face);
	}
	auto destination = std::make_shared<RenderTexture>(manager);
	ASSERT_TRUE(destination->Initialize(TEXTURE_CUBE, VK_FORMAT_R8G8B8A8_UNORM, 16, 16, 1, 0, true, 6, RenderTexture::FLAG_ATTACHMENT, VK_FILTER_LINEAR, 5));
	int32_t mode = 0;
	context->framerecorder = [&](RenderContext& self, GPUCommandBuffer&, uint32_t) { self.FilterCubemap(source, destination, mode); };
	for (mode = 0; mode < 2; ++mode)
	{
		DrawFrame();
		for (int32_t level : {0, 2, 4})
		{
			const auto texels = ReadBack(destination, level, 3);
			EXPECT_NEAR(texels[0], 200, 2) << "mode " << mode << " level " << level;
			EXPECT_NEAR(texels[1], 100, 2) << "mode " << mode << " level " << level;
			EXPECT_NEAR(texels[2], 50, 2) << "mode " << mode << " level " << level;
		}
	}
	context->framerecorder = nullptr;
}
