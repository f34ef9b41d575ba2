#include "SceneFixture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "GoldenFrame.h"

#include <Classes/Core/RendererSettings.h>
#include <Classes/Rendering/Render/RenderLight.h>
#include <Classes/Rendering/Render/RenderModel.h>
#include <Classes/Rendering/Render/RenderOctreeNode.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	using ProbeFrameKinds = Core::LightDescriptor;

	struct ProbeTexel
	{
		float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
	};

	float ProbeHalf(uint16_t h)
	{
		const int32_t exponent = (h >> 10) & 0x1F;
		const int32_t mantissa = h & 0x3FF;
		float value = exponent == 0 ? std::ldexp(float(mantissa), -24) : std::ldexp(float(mantissa | 0x400), exponent - 25);
		if (exponent == 31) value = mantissa == 0 ? INFINITY : NAN;
		return (h & 0x8000) != 0 ? -value : value;
	}

	// One level of one face of an RGBA 16-bit float cube, read back.
	struct ProbeFace
	{
		int32_t size = 0;
		std::vector<ProbeTexel> texels;

		// At (s, t) in 0..1 across the face, as a cube map addresses it.
		const ProbeTexel& At(float s, float t) const
		{
			const int32_t x = std::clamp(int32_t(s * float(size)), 0, size - 1);
			const int32_t y = std::clamp(int32_t(t * float(size)), 0, size - 1);
			return texels[size_t(y * size + x)];
		}
	};

	// A probe in a room of unlit slabs, as a world posts them: a red wall filling the probe's +x
	// side, a green floor below and nothing else, so each cube face shows its own mix of red,
	// green and the probe's black clear; a camera behind the probe keeps the probe in view, which
	// is what gets its capture culled.
	class ProbeFrameTest : public SceneFixture
	{
	protected:
		static constexpr int32_t PROBESIZE = 64;
		bool savedmultiview = true;
		std::shared_ptr<RenderOctreeNode> root;
		std::shared_ptr<RenderCamera> camera;
		std::vector<std::shared_ptr<Culling::CullingNode>> contents;
		std::shared_ptr<Material> unlit;

		void SetUp() override
		{
			SceneFixture::SetUp();
			savedmultiview = Core::GetRendererSettings().multipasscubemap;
			root = std::make_shared<RenderOctreeNode>();
			root->Initialize();
			root->SetBounds(Aabb(Vec3(-64.0f), Vec3(64.0f)));
			world->SetOctree(root);
			camera = std::make_shared<RenderCamera>();
			camera->Initialize(world, nullptr);
			camera->clearColor = Vec4(0.1f, 0.1f, 0.15f, 1.0f);
			camera->SetRange(0.1f, 100.0f);
			Place(*camera, Vec3(0.0f, 0.0f, -9.0f), Vec3());
			unlit = CreateMaterial();
			unlit->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
			unlit->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.json"));
			manager->Submit();
			MakeSlab();
			AddSlab(Vec3(5.0f, 0.0f, 0.0f), Vec3(0.2f, 10.0f, 10.0f), Vec4(1.0f, 0.0f, 0.0f, 1.0f));
			AddSlab(Vec3(0.0f, -2.1f, 0.0f), Vec3(40.0f, 0.2f, 40.0f), Vec4(0.0f, 1.0f, 0.0f, 1.0f));
		}

		void TearDown() override
		{
			Core::GetRendererSettings().multipasscubemap = savedmultiview;
			contents.clear();
			camera.reset();
			cube.reset();
			unlit.reset();
			root.reset();
			SceneFixture::TearDown();
		}

		// A unit cube wound as the engine's meshes are, so its outside faces the viewer.
		void MakeSlab()
		{
			cube = std::make_shared<RenderMesh>(manager);
			cube->Initialize();
			cube->SetMaterial(unlit->GetRenderMaterial());
			std::vector<GPUVertex> vertices;
			std::vector<uint32_t> indices;
			const float faces[6][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
				{{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
			for (const auto& face : faces)
			{
				const uint32_t base = uint32_t(vertices.size());
				for (int corner = 0; corner < 4; ++corner)
				{
					const float a = corner == 1 || corner == 2 ? 0.5f : -0.5f;
					const float b = corner >= 2 ? 0.5f : -0.5f;
					GPUVertex vertex;
					for (int axis = 0; axis < 3; ++axis) vertex.position[axis] = face[0][axis] * 0.5f + face[1][axis] * a + face[2][axis] * b;
					vertex.tangentframe[3] = 127;
					vertices.push_back(vertex);
				}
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

		void AddSlab(const Vec3& position, const Vec3& size, const Vec4& colour)
		{
			auto model = std::make_shared<RenderModel>();
			model->AddMesh(cube, 0);
			model->SetWorld(world);
			Place(*model, position, Vec3(), size, colour);
			const Aabb box(position - size * 0.5f, position + size * 0.5f);
			model->SetBounds(box, 0);
			model->SetBounds(box, 1);
			model->SetBounds(Aabb(Vec3(-0.5f), Vec3(0.5f)), 2);
			model->SetTwinValue(1);
			model->SetCullingOption(true);
			held.push_back(model);
			contents.push_back(model->cullingTwin);
		}

		std::shared_ptr<RenderLight> AddProbe(const Vec3& position)
		{
			auto probe = std::make_shared<RenderLight>();
			probe->Initialize(world, ProbeFrameKinds::LIGHT_PROBE);
			Core::LightDescriptor d;
			d.kind = ProbeFrameKinds::LIGHT_PROBE;
			d.range = Vec2(0.1f, 30.0f);
			probe->SetDescriptor(d);
			probe->SetRange(d.range.x, d.range.y);
			probe->SetShadowMapSize(PROBESIZE);
			Place(*probe, position, Vec3());
			const Aabb reach(position - Vec3(0.5f), position + Vec3(0.5f));
			probe->SetBounds(reach, 0);
			probe->SetBounds(reach, 1);
			probe->SetTwinValue(1);
			held.push_back(probe);
			contents.push_back(probe->cullingTwin);
			return probe;
		}

		// Render calls until the probe has been captured: the first makes its buffers and cubes,
		// the next ones draw and filter.
		void Draw(const std::shared_ptr<RenderLight>& probe)
		{
			RenderOctreeNode::Lists lists;
			lists[0] = contents;
			root->SetContents({int32_t(contents.size()), 0, 0, 0, 0, 0, 0, 0}, lists, {});
			for (uint64_t frame = 1; frame <= 3; ++frame)
			{
				probe->InvalidateShadow();
				microseconds += 40'000;
				Render(world, context, frame);
			}
			Device().WaitIdle();
			Results();
		}

		ProbeFace Face(const std::shared_ptr<RenderTexture>& texture, int32_t level, int32_t face)
		{
			ProbeFace result;
			result.size = texture->GetMipWidth(level);
			const std::vector<uint8_t> bytes = ReadBack(texture, level, face);
			for (size_t i = 0; i + 7 < bytes.size(); i += 8)
			{
				uint16_t h[4];
				std::memcpy(h, &bytes[i], sizeof(h));
				result.texels.push_back({ProbeHalf(h[0]), ProbeHalf(h[1]), ProbeHalf(h[2]), ProbeHalf(h[3])});
			}
			return result;
		}

		// The six faces of one level side by side.
		PaintingTest::Image Strip(const std::shared_ptr<RenderTexture>& texture, int32_t level)
		{
			const int32_t size = texture->GetMipWidth(level);
			PaintingTest::Image image;
			image.width = size * 6;
			image.height = size;
			image.pixels.assign(size_t(image.width) * size_t(size), 0u);
			for (int32_t face = 0; face < 6; ++face)
			{
				const ProbeFace read = Face(texture, level, face);
				for (int32_t y = 0; y < size; ++y)
				{
					for (int32_t x = 0; x < size; ++x)
					{
						const ProbeTexel& t = read.texels[size_t(y * size + x)];
						auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
						image.pixels[size_t(y * image.width + face * size + x)] = 0xff000000u | byte(t.r) << 16 | byte(t.g) << 8 | byte(t.b);
					}
				}
			}
			return image;
		}
	};

	// What a face shows at a point: red wall, green floor or the probe's clear.
	struct ProbeSight
	{
		int32_t face;
		float s, t;
		ProbeTexel colour;
	};

	constexpr ProbeTexel PROBERED{1.0f, 0.0f, 0.0f, 1.0f};
	constexpr ProbeTexel PROBEGREEN{0.0f, 1.0f, 0.0f, 1.0f};
	constexpr ProbeTexel PROBECLEAR{0.0f, 0.0f, 0.0f, 0.0f};

	// Faces in the cube's order +x, -x, +y, -y, +z, -z; s runs along the face's right axis, t down.
	const ProbeSight PROBESIGHTS[] = {
		{0, 0.5f, 0.25f, PROBERED},	 // the wall fills +x above the horizon
		{0, 0.5f, 0.95f, PROBEGREEN}, // and the floor in front of it shows below
		{1, 0.5f, 0.25f, PROBECLEAR}, // nothing behind, up or down the sky
		{1, 0.5f, 0.95f, PROBEGREEN},
		{2, 0.5f, 0.5f, PROBECLEAR},
		{3, 0.5f, 0.5f, PROBEGREEN},
		{4, 0.95f, 0.25f, PROBECLEAR}, // +z looks past the end of the wall
		{4, 0.5f, 0.95f, PROBEGREEN},
		{5, 0.5f, 0.25f, PROBECLEAR},
	};

	void ExpectSights(const std::vector<ProbeFace>& faces, const std::string& what)
	{
		for (const ProbeSight& sight : PROBESIGHTS)
		{
			const ProbeTexel& seen = faces[size_t(sight.face)].At(sight.s, sight.t);
			EXPECT_NEAR(seen.r, sight.colour.r, 0.02f) << what << " face " << sight.face << " at " << sight.s << ", " << sight.t;
			EXPECT_NEAR(seen.g, sight.colour.g, 0.02f) << what << " face " << sight.face << " at " << sight.s << ", " << sight.t;
			EXPECT_NEAR(seen.b, sight.colour.b, 0.02f) << what << " face " << sight.face << " at " << sight.s << ", " << sight.t;
		}
	}
}

// The probe draws its six faces (in one six-view pass, or one pass per face without multiview),
// builds the capture's mip chain and filters it into its cubes in the same recording: the sharp
// level of the specular cube shows the scene as the capture does, the rough levels spread the
// wall's red smoothly over the neighbouring faces, and the diffuse cube is brightest toward it.
TEST_F(ProbeFrameTest, AProbeFiltersItsCaptureOfTheSceneIntoItsCubes)
{
	for (const bool multiview : {true, false})
	{
		SCOPED_TRACE(multiview ? "six-view pass" : "six one-view passes");
		Core::GetRendererSettings().multipasscubemap = multiview;
		auto probe = AddProbe(Vec3());
		Draw(probe);
		ASSERT_NE(probe->shadowBuffers[0], nullptr);
		EXPECT_EQ(probe->shadowBuffers[1] != nullptr, !multiview);
		const auto capture = probe->shadowBuffers[0]->colortextures[0];
		ASSERT_NE(capture, nullptr);
		ASSERT_NE(probe->probeSpecularCube, nullptr);
		ASSERT_NE(probe->probeDiffuseCube, nullptr);
		ASSERT_EQ(probe->probeSpecularCube->miplevels, 7);
		EXPECT_TRUE(probe->rendered);

		std::vector<ProbeFace> drawn, sharp, diffuse;
		for (int32_t face = 0; face < 6; ++face)
		{
			drawn.push_back(Face(capture, 0, face));
			sharp.push_back(Face(probe->probeSpecularCube, 0, face));
			diffuse.push_back(Face(probe->probeDiffuseCube, 0, face));
		}
		ExpectSights(drawn, "capture");
		ExpectSights(sharp, "specular level 0");
		GoldenFrame::ExpectMatches(Strip(capture, 0), "probe-capture", multiview ? "probe-capture" : "probe-capture-faces");
		if (multiview)
		{
			// For a look: the filtered cubes beside the test binary.
			for (int32_t level : {0, 3, 6}) GoldenFrame::SavePng(Strip(probe->probeSpecularCube, level), OrvexTest::BinaryDir() + "/probe-specular-" + std::to_string(level) + ".png");
			GoldenFrame::SavePng(Strip(probe->probeDiffuseCube, 0), OrvexTest::BinaryDir() + "/probe-diffuse.png");
		}

		// The capture's mip chain: its smallest level is the average of the face.
		const ProbeFace small = Face(capture, 6, 0);
		EXPECT_GT(small.texels[0].r, 0.3f);
		EXPECT_GT(small.texels[0].g, 0.1f);

		// Down the specular chain, the sharp edge between wall and sky at the +z face's +x edge
		// turns into a smooth spread: red reaches in from that edge and fades toward -x, with no
		// step between neighbours larger than the spread allows.
		for (int32_t level = 2; level <= 4; ++level)
		{
			const ProbeFace rough = Face(probe->probeSpecularCube, level, 4);
			const int32_t n = rough.size;
			const int32_t row = n / 4;
			float largest = 0.0f;
			for (int32_t x = 1; x < n; ++x)
			{
				const float left = rough.texels[size_t(row * n + x - 1)].r, right = rough.texels[size_t(row * n + x)].r;
				EXPECT_GE(right + 0.01f, left) << "level " << level << " column " << x;
				largest = std::max(largest, right - left);
			}
			EXPECT_GT(rough.texels[size_t(row * n + n - 1)].r, 0.1f) << "level " << level;
			EXPECT_LT(largest, 0.25f) << "level " << level;
		}

		// Diffuse light: toward the wall reddest, toward the floor greenest; every face lit.
		const ProbeTexel& towall = diffuse[0].At(0.5f, 0.5f);
		const ProbeTexel& away = diffuse[1].At(0.5f, 0.5f);
		EXPECT_GT(towall.r, away.r + 0.2f);
		EXPECT_GT(diffuse[3].At(0.5f, 0.5f).g, diffuse[2].At(0.5f, 0.5f).g + 0.2f);
		for (const ProbeFace& face : diffuse) EXPECT_GT(face.At(0.5f, 0.5f).r + face.At(0.5f, 0.5f).g, 0.05f);

		contents.pop_back();
		probe->Release();
	}
}

// A texture given to a probe is filtered into its cubes by the next recording, as a capture is:
// a cube of one colour gives that colour on every face of every level of both cubes. The probe
// stands in the camera's view, among the walls, and its texture is not drawn over by a capture.
TEST_F(ProbeFrameTest, AGivenProbeTextureIsFilteredIntoItsCubes)
{
	auto given = std::make_shared<RenderTexture>(manager);
	ASSERT_TRUE(given->Initialize(TEXTURE_CUBE, RenderCamera::FORMAT_RGBA16_FLOAT, 32, 32, 1, 0, true, 6, 0x1D | 0x02, 1, 0));
	// Half floats 0.5, 0.25, 1 and 1 in every texel of every level.
	const uint16_t colour[4] = {0x3800, 0x3400, 0x3C00, 0x3C00};
	for (int32_t level = 0; level < given->miplevels; ++level)
	{
		const uint64_t bytes = given->GetMipDataSize(level);
		for (int32_t face = 0; face < 6; ++face)
		{
			auto data = CreateBuffer(bytes);
			for (uint64_t at = 0; at < bytes; at += 8) data->PokeMem(at, colour, 8);
			given->SetPixels(data, level, face);
		}
	}
	auto probe = AddProbe(Vec3());
	probe->SetProbeTexture(given, 0);
	EXPECT_EQ(probe->shadowMapSize, iVec2(32, 32));
	Draw(probe);
	ASSERT_NE(probe->probeSpecularCube, nullptr);
	ASSERT_EQ(probe->probeSpecularCube->miplevels, 6);
	for (const auto& [cube, level] : {std::pair{probe->probeSpecularCube, 0}, std::pair{probe->probeSpecularCube, 5}, std::pair{probe->probeDiffuseCube, 0}})
	{
		for (int32_t face = 0; face < 6; ++face)
		{
			const ProbeTexel seen = Face(cube, level, face).At(0.5f, 0.5f);
			EXPECT_NEAR(seen.r, 0.5f, 0.01f) << "level " << level << " face " << face;
			EXPECT_NEAR(seen.g, 0.25f, 0.01f) << "level " << level << " face " << face;
			EXPECT_NEAR(seen.b, 1.0f, 0.01f) << "level " << level << " face " << face;
		}
	}
}
