/*
 * Writes a complete legacy map with its textures and materials into a temporary directory, loads
 * it through the engine and compares the window with a reference image. The helpers fill in what a
 * record needs: a placement's matrix and quaternion, or a box's corners and faces. The test
 * collects the records and the terrain in one LegacySceneFile, whose Build gives the bytes of the
 * map. The asset files are named in the records by full path and are written before the scene is
 * loaded. At the end rendering stops before the directory is removed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <Orvex.h>
#include "LegacySceneWriter.h"
#include "VulkanX11.h"
#include "WindowGolden.h"
#include <Classes/Assets/Framebuffer.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Core/Unicode.h>
#include <Classes/Entities/LegacyScene.h>
#include <Classes/Entities/Pivot.h>
#include <Classes/Entities/World.h>
#include <Classes/Pixmap/Pixmap.h>
#include <Classes/Pixmap/SaveTexture.h>
#include <Classes/SceneObjects/Camera.h>

using namespace Orvex;

namespace
{
	namespace fs = std::filesystem;
	using Testing::LegacyEntityRecord;

	// A 4 x 4 texture of one colour, written as a DDS file.
	void LegacySceneRenderTexture(const std::string& path, uint32_t rgba)
	{
		auto pixmap = CreatePixmap(4, 4, TEXTURE_RGBA);
		for (int32_t y = 0; y < 4; ++y)
			for (int32_t x = 0; x < 4; ++x) pixmap->WritePixel(x, y, rgba);
		// ASSERT macros return without a value, so this helper has to stay void.
		ASSERT_TRUE(SaveTexture(Utf8ToUtf16(path), TEXTURE_2D, {pixmap}));
	}

	// The matrix and quaternion a record stores for a placement.
	void LegacySceneRenderPlace(LegacyEntityRecord& record, const Vec3& position, const Vec3& rotation)
	{
		// The engine's own pivot turns position and angles into matrix and quaternion, so the
		// three forms of the rotation in the record agree.
		auto pivot = CreatePivot(nullptr);
		pivot->SetPosition(position);
		pivot->SetRotation(rotation);
		const Mat4 matrix = pivot->GetMatrix();
		std::memcpy(record.matrix, &matrix, sizeof(record.matrix));
		const Quat q = pivot->GetQuaternion();
		record.quaternion[0] = q.x;
		record.quaternion[1] = q.y;
		record.quaternion[2] = q.z;
		record.quaternion[3] = q.w;
		record.rotation[0] = rotation.x;
		record.rotation[1] = rotation.y;
		record.rotation[2] = rotation.z;
	}

	LegacyEntityRecord LegacySceneRenderBox(const Vec3& min, const Vec3& max, const std::string& material)
	{
		LegacyEntityRecord record;
		record.kind = 13;
		auto& b = record.brush;
		// The bits of n choose the corner: 1 takes max.x, 2 max.y, 4 max.z. Corner 5 is therefore
		// (max.x, min.y, max.z).
		for (int n = 0; n < 8; ++n) b.vertices.push_back({(n & 1) ? max.x : min.x, (n & 2) ? max.y : min.y, (n & 4) ? max.z : min.z});
		// One row for each side: min z, max z, min y, max y, min x, max x. The corners go round so
		// that the cross product of the first two edges points out of the box. For 0, 2, 3 the
		// edges are +Y and +X, and their product is -Z, outward on the min z side. A reordered row
		// would turn its face round.
		const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
		for (const auto& corners : faces)
		{
			Testing::LegacyFaceRecord face;
			for (int corner : corners) face.corners.push_back({corner});
			face.uplane[0] = 1.0f;
			// The sides share one pair of texture planes whichever way they face; the brush
			// materials written below hold just a diffuse colour.
			face.vplane[2] = 1.0f;
			face.material = material;
			b.faces.push_back(face);
		}
		return record;
	}
}

// A map written in the binary legacy form: a hill of terrain painted grass with rock on its top,
// three brushes in two materials (two of them merged into one model, one kept apart by its flags),
// a sun and an orange point light; loaded by LoadScene and drawn into a window.
TEST(LegacySceneRenderX11Test, AWrittenMapWithBrushesLightsAndTerrain)
{
	if (!VulkanX11::UseXServer()) GTEST_SKIP() << "no X display";
	Core::GameEngine* engine = GetGameEngine();
	ASSERT_TRUE(engine->multithreaded);
	constexpr int WIDTH = 320;
	constexpr int HEIGHT = 240;

	std::string pattern = (fs::temp_directory_path() / "LegacySceneRender-XXXXXX").string();
	// mkdtemp replaces the X's in place with a unique name, so the string must be writable and dir
	// is taken from it only afterwards.
	ASSERT_NE(mkdtemp(pattern.data()), nullptr);
	const fs::path dir = pattern;
	LegacySceneRenderTexture((dir / "grass.dds").string(), 0xFF2A7A30u);
	LegacySceneRenderTexture((dir / "rock.dds").string(), 0xFF50607Au);
	std::ofstream(dir / "red.mat") << "diffuse=0.9,0.2,0.15,1\n";
	std::ofstream(dir / "blue.mat") << "diffuse=0.2,0.35,0.9,1\n";

	Testing::LegacySceneFile file;
	file.version = 43;
	file.ambient[0] = file.ambient[1] = file.ambient[2] = 0.2f;
	LegacyEntityRecord sun;
	sun.kind = 4;
	sun.id = 1;
	sun.flags = 0;
	LegacySceneRenderPlace(sun, Vec3(0.0f, 10.0f, 0.0f), Vec3(50.0f, 40.0f, 0.0f));
	LegacyEntityRecord lamp;
	lamp.kind = 6;
	lamp.id = 2;
	lamp.flags = 0;
	lamp.range = 8.0f;
	lamp.color[0] = 1.0f;
	lamp.color[1] = 0.55f;
	lamp.color[2] = 0.1f;
	LegacySceneRenderPlace(lamp, Vec3(0.0f, 2.5f, -6.0f), Vec3(0.0f));
	// These two share a material and leave their flags at the record's default, which lets them
	// merge; the third differs in both.
	auto left = LegacySceneRenderBox(Vec3(-6.0f, 0.0f, -6.0f), Vec3(-3.0f, 3.0f, -3.0f), (dir / "red.mat").string());
	auto right = LegacySceneRenderBox(Vec3(3.0f, 0.0f, -6.0f), Vec3(5.0f, 5.0f, -4.0f), (dir / "red.mat").string());
	auto apart = LegacySceneRenderBox(Vec3(-1.0f, 0.0f, -3.0f), Vec3(1.0f, 1.5f, -1.0f), (dir / "blue.mat").string());
	apart.flags = 2;
	file.records = {sun, lamp, left, right, apart};

	const int32_t side = 64;
	file.terrain.resolution = side;
	// Half a unit between samples, heights up to six units.
	file.terrain.scale[0] = 0.5f / float(side);
	// A full sample of 65535 stands for six units.
	file.terrain.scale[1] = 6.0f;
	file.terrain.scale[2] = 0.5f / float(side);
	file.terrain.heights.resize(std::size_t(side * side));
	file.terrain.texture[0] = (dir / "grass.dds").string();
	file.terrain.texture[1] = (dir / "rock.dds").string();
	// Four weight bytes for each sample, one for each texture layer; the third and fourth stay 0
	// here.
	file.terrain.weights[0].assign(std::size_t(side * side * 4), 0);
	for (int32_t y = 0; y < side; ++y)
	{
		for (int32_t x = 0; x < side; ++x)
		{
			// The hill is a paraboloid round sample (32, 52), reaching 14 samples along x and 10
			// along y. Sample (39, 52) has dx 0.5, so hill is 0.75 and the height 4.5 units. The
			// clamp at 0 keeps the ground outside flat and the cast to uint16_t in range.
			const float dx = float(x - 32) / 14.0f, dy = float(y - 52) / 10.0f;
			const float hill = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
			const std::size_t at = std::size_t(x + y * side);
			file.terrain.heights[at] = uint16_t(hill * 65535.0f);
			// Rock starts above 0.45 * 6 = 2.7 units, and the two weights add up to 255. Along y
			// 52, sample 42 (hill 0.49) is rock and sample 43 (hill 0.38) grass.
			const uint8_t rock = hill > 0.45f ? 255 : 0;
			file.terrain.weights[0][at * 4] = uint8_t(255 - rock);
			file.terrain.weights[0][at * 4 + 1] = rock;
		}
	}
	// The temporary stream closes at the end of this statement, so the map is written out before
	// LoadScene opens it.
	std::ofstream(dir / "level.map", std::ios::binary) << file.Build();

	auto window = CreateWindow(u"Legacy scene", 40, 40, WIDTH, HEIGHT, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
	ASSERT_TRUE(window);
	auto framebuffer = CreateFramebuffer(window);
	ASSERT_TRUE(framebuffer);
	auto world = CreateWorld();
	auto camera = CreateCamera(world);
	ASSERT_TRUE(camera);
	camera->SetClearColor(0.2f, 0.3f, 0.4f, 1.0f);
	camera->SetRange(0.1f, 200.0f);
	camera->SetPosition(0.0f, 9.0f, -19.0f);
	camera->SetRotation(22.0f, 0.0f, 0.0f);
	auto scene = LoadScene(world, Utf8ToUtf16((dir / "level.map").string()));
	ASSERT_NE(scene, nullptr);
	// The terrain, three brushes, two lights and the one model the two red brushes merged into.
	EXPECT_EQ(scene->entities.size(), 7u);

	VulkanX11::ExpectWindowShowsReference(window, WIDTH, HEIGHT, "legacy-scene", [&] { world->Render(framebuffer, false, 0); });

	// Stop drawing, then let everything that holds render twins go while the device exists.
	world->Render(std::make_shared<Framebuffer>(), false, 0);
	// The references go before StopEngineRendering, while the device they drew with is still
	// there.
	framebuffer.reset();
	scene.reset();
	camera.reset();
	world.reset();
	VulkanX11::StopEngineRendering(*engine);
	// With an error code remove_all reports a failure through it instead of throwing, so a failed
	// cleanup does not fail the test.
	std::error_code ignored;
	fs::remove_all(dir, ignored);
}
