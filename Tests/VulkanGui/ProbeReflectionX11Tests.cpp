#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Assets/Texture.h>
#include <Classes/Entities/World.h>
#include <Classes/Files/Buffer.h>
#include <Classes/Models/Model.h>
#include <Classes/Models/ModelBuilders.h>
#include <Classes/Pixmap/Pixmap.h>
#include <Classes/SceneObjects/Camera.h>
#include <Classes/SceneObjects/Probe.h>

#include "../InterfaceGui/WindowShot.h"
#include "TestPaths.h"

using namespace Orvex;

namespace
{
	// A 16 x 16 cube of half floats, every texel of every face the colour.
	std::shared_ptr<Texture> ProbeReflectionCube(uint16_t r, uint16_t g, uint16_t b)
	{
		constexpr int32_t SIZE = 16;
		const uint16_t texel[4] = {r, g, b, 0x3C00};
		std::vector<std::shared_ptr<Orvex::Pixmap>> faces;
		for (int32_t face = 0; face < 6; ++face)
		{
			auto data = CreateBuffer(uint64_t(SIZE) * SIZE * 8);
			for (uint64_t at = 0; at < data->GetSize(); at += 8) data->PokeMem(at, texel, 8);
			faces.push_back(CreatePixmap(SIZE, SIZE, TEXTURE_RGBA16, data));
		}
		auto cube = CreateTexture(TEXTURE_CUBE, SIZE, SIZE, TEXTURE_RGBA16, faces, 6, TEXTURE_MIPMAPS | TEXTURE_GENMIPMAPS);
		EXPECT_NE(cube, nullptr);
		return cube;
	}

	struct ProbeReflectionColour
	{
		float r = 0.0f, g = 0.0f, b = 0.0f;
	};

	// The mean of the 7 x 7 pixels around a point of the shot.
	ProbeReflectionColour ProbeReflectionMean(const PaintingTest::Image& shot, int32_t cx, int32_t cy)
	{
		ProbeReflectionColour sum;
		int32_t n = 0;
		for (int32_t y = cy - 3; y <= cy + 3; ++y)
		{
			for (int32_t x = cx - 3; x <= cx + 3; ++x)
			{
				if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
				const uint32_t p = shot.pixels[size_t(y * shot.width + x)];
				sum.r += float((p >> 16) & 0xFF) / 255.0f;
				sum.g += float((p >> 8) & 0xFF) / 255.0f;
				sum.b += float(p & 0xFF) / 255.0f;
				++n;
			}
		}
		if (n > 0) sum = {sum.r / float(n), sum.g / float(n), sum.b / float(n)};
		return sum;
	}
	struct ProbeReflectionSeen
	{
		ProbeReflectionColour inside, outside;
		std::string shot;
	};
}

class ProbeReflectionX11Test : public VulkanX11::WorldWindowTest
{
protected:
	// Two spheres of the material in a grey world (ambient 0.5), one inside a probe given a red
	// cube map and one beside it outside the probe's box, drawn until the first looks red and the
	// second grey (a minute at most); the colours seen around their centres.
	ProbeReflectionSeen Draw(const std::function<std::shared_ptr<Material>()>& makeMaterial, const std::string& name)
	{
		ProbeReflectionSeen seen;
		OpenWorldWindow(u"Probe", 320, 240, Vec4(0.0f, 0.0f, 0.0f, 1.0f));
		if (HasFatalFailure()) return seen;
		world->SetAmbientLight(0.5f, 0.5f, 0.5f);
		auto material = makeMaterial();

		const Vec3 inside(-1.0f, 0.0f, 5.0f), outside(1.2f, 0.0f, 5.0f);
		auto held = CreateSphere(world, 0.5f, 24);
		held->SetMaterial(material);
		held->SetPosition(inside);
		auto free = CreateSphere(world, 0.5f, 24);
		free->SetMaterial(material);
		free->SetPosition(outside);

		auto probe = CreateProbe(world);
		probe->SetPosition(inside);
		probe->SetScale(1.6f, 1.6f, 1.6f);
		auto red = ProbeReflectionCube(0x3C00, 0, 0);
		probe->SetEnvironmentMap(red);

		const Vec3 a = camera->Project(inside, framebuffer), b = camera->Project(outside, framebuffer);
		PaintingTest::Image shot;
		bool settled = false;
		const auto started = std::chrono::steady_clock::now();
		for (int frame = 1; !settled && std::chrono::steady_clock::now() - started < std::chrono::seconds(60); ++frame)
		{
			world->Render(framebuffer, false, 0);
			PeekEvent();
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			if (frame % 10 != 0) continue;
			shot = InterfaceGuiTest::WindowShot(window);
			if (shot.width != width || shot.height != height) continue;
			seen.inside = ProbeReflectionMean(shot, int32_t(a.x), int32_t(a.y));
			seen.outside = ProbeReflectionMean(shot, int32_t(b.x), int32_t(b.y));
			settled = seen.inside.r > 0.5f && seen.inside.g < 0.15f && seen.outside.g > 0.2f;
		}
		seen.shot = OrvexTest::BinaryDir() + "/" + name;
		if (!shot.pixels.empty()) InterfaceGuiTest::SavePng(shot, seen.shot);
		return seen;
	}
};

// Mirror-smooth metal: the sphere inside the probe reflects its red cube map, the one outside the
// world's grey environment.
TEST_F(ProbeReflectionX11Test, ASphereInsideAProbeReflectsItsCubeMapAndOneOutsideDoesNot)
{
	const auto metal = []
	{
		auto material = CreateMaterial();
		material->SetShaderFamily(LoadShaderFamily(u"Shaders/PBR.json"));
		material->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
		material->SetMetalness(1.0f);
		material->SetRoughness(0.05f);
		return material;
	};
	const ProbeReflectionSeen seen = Draw(metal, "probe-reflection-x11.png");
	EXPECT_GT(seen.inside.r, 0.5f) << seen.shot;
	EXPECT_LT(seen.inside.g, 0.15f) << seen.shot;
	EXPECT_LT(seen.inside.b, 0.15f) << seen.shot;
	EXPECT_GT(seen.outside.g, 0.2f) << seen.shot;
	EXPECT_NEAR(seen.outside.r, seen.outside.g, 0.05f) << seen.shot;
}

// The older generation's white diffuse material takes its environment light from the probe too:
// red inside the probe's box, the world's grey outside it.
TEST_F(ProbeReflectionX11Test, AClassicSphereInsideAProbeIsLitByItsCubeMap)
{
	const auto white = []
	{
		auto material = CreateMaterial();
		material->SetShaderFamily(LoadShaderFamily(u"Shaders/Classic.json"));
		material->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
		return material;
	};
	const ProbeReflectionSeen seen = Draw(white, "probe-classic-x11.png");
	EXPECT_GT(seen.inside.r, 0.5f) << seen.shot;
	EXPECT_LT(seen.inside.g, 0.15f) << seen.shot;
	EXPECT_LT(seen.inside.b, 0.15f) << seen.shot;
	EXPECT_GT(seen.outside.g, 0.2f) << seen.shot;
	EXPECT_NEAR(seen.outside.r, seen.outside.g, 0.05f) << seen.shot;
}
