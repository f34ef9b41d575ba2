/*
 * Builds binary scene files in memory, writes them to a temporary directory, loads them back
 * through LoadScene or LoadPrefab, and compares the resulting entities, world settings and printed
 * lines with what the records said. Tests describe a file as a LegacySceneFile holding nested
 * LegacyEntityRecord values; the base fixture turns that into bytes, a path and a loaded scene
 * while keeping the printed text. The brush and prefab fixtures extend it with textured materials,
 * small prefab files and line-by-line capture. Loads within one test share the fixture's world, so
 * a test that loops over versions must undo world settings itself or make a new world.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

#include "Classes/Assets/Material.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Entities/LegacyScene.h"
#include "Classes/Entities/Prefab.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/SaveFlags.h"
#include "Classes/Math/ConvexHull.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Pixmap/SaveTexture.h"
#include "Classes/SceneObjects/Face.h"
#include "Classes/Scripting/Connection.h"
#include "Classes/SceneObjects/Brush.h"
#include "Classes/SceneObjects/Camera.h"
#include "Classes/SceneObjects/Light.h"
#include "Classes/SceneObjects/Probe.h"
#include "Classes/SceneObjects/SpotLight.h"
#include "Classes/SceneObjects/Terrain.h"
#include "EntitiesTestSupport.h"
#include "LegacySceneWriter.h"
#include "TestPaths.h"

namespace Orvex
{
	namespace
	{
		namespace fs = std::filesystem;
		using Testing::LegacyEntityRecord;
		using Testing::LegacySceneFile;

		// Kind 1 is the plain record that the tests start from; for other entities they overwrite
		// kind and then fill in the fields that matter for it.
		LegacyEntityRecord LegacyPivot(const std::string& name, int32_t id = 0)
		{
			LegacyEntityRecord record;
			record.kind = 1;
			record.name = name;
			record.id = id;
			return record;
		}

		// A translation matrix, rows as stored.
		void LegacyTranslate(LegacyEntityRecord& record, float x, float y, float z)
		{
			// The offset goes into both the matrix and the separate position, because which of the
			// two the loader uses depends on the file version and the record. Tests that need them
			// to disagree set the fields by hand afterwards.
			record.matrix[12] = x;
			record.matrix[13] = y;
			record.matrix[14] = z;
			record.position[0] = x;
			record.position[1] = y;
			record.position[2] = z;
		}
	}

	namespace
	{
		// A box brush record from min to max, each face with the given mapping planes and material.
		LegacyEntityRecord LegacyBox(const std::string& name, const Vec3& min, const Vec3& max, const std::string& material = "")
		{
			LegacyEntityRecord record = LegacyPivot(name);
			record.kind = 13;
			auto& b = record.brush;
			// The low three bits of n pick the corner: bit 0 chooses x, bit 1 y and bit 2 z. For n
			// = 5, binary 101, the corner is (max.x, min.y, max.z).
			for (int n = 0; n < 8; ++n)
				b.vertices.push_back({(n & 1) ? max.x : min.x, (n & 2) ? max.y : min.y, (n & 4) ? max.z : min.z});
			// The rows index those corners and give the sides at min z, max z, min y, max y, min x
			// and max x. Each row is ordered so that its normal by the right-hand rule points out
			// of the box: 0, 2, 3 runs along +y, then +x, which gives -z. Reordering a row turns
			// that side inwards.
			const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
			for (const auto& corners : faces)
			{
				Testing::LegacyFaceRecord face;
				for (int corner : corners) face.corners.push_back({corner});
				// With these planes u is the world x and v the world z, whatever side the face is
				// on, so a corner at (2, 5, 3) must come out with the coordinates (2, 3).
				face.uplane[0] = 1.0f;
				face.vplane[2] = 1.0f;
				face.material = material;
				b.faces.push_back(face);
			}
			return record;
		}

		// Collects models in the order of the scene's entity list, which the brush tests rely on
		// when they index the result. Brushes do not pass the cast, so in those tests the result
		// holds only what merging produced.
		std::vector<std::shared_ptr<Model>> LegacyCollapseModels(const std::shared_ptr<Scene>& scene)
		{
			std::vector<std::shared_ptr<Model>> models;
			for (const auto& entity : scene->entities)
				if (auto model = entity->CastTo<Model>()) models.push_back(model);
			return models;
		}
	}

	class LegacySceneTest : public Testing::RenderedWorldTest
	{
	protected:
		fs::path dir;
		// Holds the output of the latest LoadBytes call only; a test has to check it before it
		// loads again.
		std::string printed;

		void SetUp() override
		{
			RenderedWorldTest::SetUp();
			std::string pattern = (fs::temp_directory_path() / "LegacySceneTest-XXXXXX").string();
			// mkdtemp replaces the six X characters in place, so the pattern must be a writable
			// string. If it fails, the assertion leaves SetUp before dir is set and GoogleTest
			// skips the test body.
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			dir = pattern;
		}

		void TearDown() override
		{
			// The error_code overload keeps a failed clean-up from throwing out of TearDown.
			std::error_code ignored;
			fs::remove_all(dir, ignored);
		}

		std::string Path(const std::string& name) const
		{
			return (dir / name).string();
		}

		void Write(const std::string& name, const std::string& bytes) const
		{
			// Names may contain folders, as "Materials/Caulk.MAT" does, and the stream would not
			// create them.
			fs::create_directories((dir / name).parent_path());
			// Binary mode keeps the bytes exactly as built. Truncation matters because many tests
			// write the same name again: a shorter file must not keep the tail of a longer one.
			std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
			out.write(bytes.data(), std::streamsize(bytes.size()));
		}

		// Writes the bytes and loads them as a scene, keeping what was printed.
		std::shared_ptr<Scene> LoadBytes(const std::string& bytes, const std::string& name = "level.map", int32_t flags = 0)
		{
			Write(name, bytes);
			// Printing is on only while the load runs, and the capture has to be closed before
			// anything else captures, since GoogleTest allows one stdout capture at a time.
			SetPrintEnabled(true);
			::testing::internal::CaptureStdout();
			auto scene = LoadScene(world, Utf8ToUtf16(Path(name)), flags);
			printed = ::testing::internal::GetCapturedStdout();
			SetPrintEnabled(false);
			return scene;
		}

		std::shared_ptr<Core::LegacyScene> Load(LegacySceneFile& file, const std::string& name = "level.map", int32_t flags = 0)
		{
			// The cast gives null both when the load failed and when the loader returned some
			// other type of scene, so a non-null result also shows that this reader was the one
			// chosen.
			return std::dynamic_pointer_cast<Core::LegacyScene>(LoadBytes(file.Build(), name, flags));
		}

		bool Printed(const std::string& line) const
		{
			// The line must end where the text ends, but may begin in the middle of a printed
			// line, so a message can be checked without its prefix.
			return printed.find(line + "\n") != std::string::npos;
		}

		// Returns the first match in entity order, which decides the result when a name occurs
		// twice, and null when there is none. Tests use the null to show that a record made no
		// entity.
		std::shared_ptr<Entity> Named(const std::shared_ptr<Scene>& scene, const char16_t* name) const
		{
			for (const auto& entity : scene->entities)
				if (entity->name == WString(std::u16string_view(name))) return entity;
			return nullptr;
		}
	};

	// Each version's header, string table, settings and record layout, read back through a parent
	// with a kid, whatever the version's header length (20, 28 or 32 bytes).
	TEST_F(LegacySceneTest, EveryVersionReadsItsOwnLayout)
	{
		for (int32_t version : {3, 4, 8, 9, 10, 12, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 31, 33, 34, 35, 38, 40, 41, 42, 43})
		{
			LegacySceneFile file;
			file.version = version;
			file.ambient[0] = 0.25f;
			file.ambient[1] = 0.5f;
			file.ambient[2] = 0.75f;
			auto parent = LegacyPivot("parent", 1);
			parent.kids.push_back(LegacyPivot("kid", 2));
			file.records.push_back(parent);
			file.records.push_back(LegacyPivot("second", 3));
			auto scene = Load(file);
			ASSERT_NE(scene, nullptr) << version << printed;
			EXPECT_EQ(scene->version, version);
			// Entities are listed depth first, so the kid stands between its parent and the second
			// top-level record, and the scene's root is the first of them.
			ASSERT_EQ(scene->entities.size(), 3u) << version;
			EXPECT_EQ(scene->entities[0]->name, u"parent") << version;
			EXPECT_EQ(scene->entities[1]->name, u"kid") << version;
			EXPECT_EQ(scene->entities[1]->GetParent(), scene->entities[0]) << version;
			EXPECT_EQ(scene->entities[2]->name, u"second") << version;
			EXPECT_EQ(scene->root, scene->entities[0]) << version;
			// The lookup is keyed by the id stored in the record and holds weak pointers, hence
			// the lock before comparing.
			EXPECT_EQ(scene->entityIds[3].lock(), scene->entities[2]) << version;
			if (version >= 16)
				EXPECT_EQ(world->GetAmbientLight(), Vec3(0.25f, 0.5f, 0.75f)) << version;
			// The versions share one world and one ambient colour. Without this reset, a version
			// that did not apply its colour would still pass on the value left by the one before.
			world->SetAmbientLight(0.0f, 0.0f, 0.0f);
		}
	}

	TEST_F(LegacySceneTest, ForeignIdentifiersAndVersionsPrintTheirLineAndMakeNothing)
	{
		const std::string versionLine =
			" not supported.  Update this project in the project manager to get the latest executable, or recompile your game.";
		// The first three identifiers differ from the right one by a letter, by case and by
		// length, with a version that would otherwise load. Versions 2 and 44 lie just outside the
		// range 3 to 43 that the layout test covers.
		const struct
		{
			std::string identifier;
			int32_t version;
			std::string line;
		} cases[] = {
			{"SCEM", 20, "Error: Scene file identifier not found."},
			{"scen", 20, "Error: Scene file identifier not found."},
			{"SC", 20, "Error: Scene file identifier not found."},
			{"SCEN", 2, "Error: Scene file version 2" + versionLine},
			{"SCEN", 44, "Error: Scene file version 44" + versionLine},
		};
		for (const auto& c : cases)
		{
			LegacySceneFile file;
			file.identifier = c.identifier;
			file.version = c.version;
			file.records.push_back(LegacyPivot("p"));
			EXPECT_EQ(Load(file), nullptr) << c.line;
			EXPECT_TRUE(Printed(c.line)) << printed;
			// A refused file prints two lines, the specific reason and this general one with the
			// full path, and both are required.
			EXPECT_TRUE(Printed("Error: Failed to load scene \"" + Path("level.map") + "\"")) << printed;
			EXPECT_TRUE(world->GetEntities().empty()) << c.line;
		}
	}

	// The table's own positions and -1 name texts; -2 and the table size are out of range.
	TEST_F(LegacySceneTest, StringReferencesOutsideTheTableEndTheLoad)
	{
		for (int32_t reference : {-1, 0, -2, 1})
		{
			LegacySceneFile file;
			file.version = 30;
			// The table holds this single string, so 0 is its only valid position, and 1, being
			// equal to the table size, is the first one past the end.
			file.extraStrings = {"only"};
			auto record = LegacyPivot("");
			file.records.push_back(record);
			std::string bytes = file.Build();
			// Written as -1 by the writer; found as the only -1 followed by the colour 1, 1, 1, 1.
			const std::string pattern = std::string("\xff\xff\xff\xff", 4) + std::string("\x00\x00\x80\x3f", 4);
			// The pattern is the name reference -1 followed by 1.0f in little-endian bytes.
			// Searching for it avoids a fixed offset, but relies on the colour coming straight
			// after the name in version 30.
			const std::size_t at = bytes.find(pattern);
			ASSERT_NE(at, std::string::npos);
			std::memcpy(bytes.data() + at, &reference, 4);
			auto scene = LoadBytes(bytes);
			if (reference == 0 || reference == -1)
			{
				ASSERT_NE(scene, nullptr) << reference;
				EXPECT_EQ(scene->entities[0]->name, reference == 0 ? u"only" : u"") << reference;
			}
			else
			{
				EXPECT_EQ(scene, nullptr) << reference;
				EXPECT_TRUE(Printed("String index out of range.")) << printed;
			}
		}
	}

	// Light maps are skipped image chain by image chain: what follows them is read in its place.
	TEST_F(LegacySceneTest, LightMapsAreSkippedWithTheirLevels)
	{
		// The expected sizes count two image chains per light map at 4 bytes a pixel, each level
		// halving the side and rounding down. Side 4 gives 64 + 16 + 4 bytes a chain; side 5 goes
		// 5, 2, 1 and gives 100 + 16 + 4; side 1 has one level, so three maps take 3 * 2 * 4
		// bytes.
		const struct
		{
			int32_t side, count;
			std::size_t skipped;
		} cases[] = {{0, 0, 0}, {4, 1, 2 * (64 + 16 + 4)}, {1, 3, 6 * 4}, {5, 1, 2 * (100 + 16 + 4)}};
		for (const auto& c : cases)
		{
			LegacySceneFile file;
			file.version = 16;
			file.lightmapSide = c.side;
			file.lightmapCount = c.count;
			file.ambient[0] = 0.5f;
			const std::string bytes = file.Build();
			LegacySceneFile none = file;
			none.lightmapCount = 0;
			// This compares two written files and so checks the test's own data; that the loader
			// skips the same number of bytes is shown by the ambient colour read below.
			EXPECT_EQ(bytes.size() - none.Build().size(), c.skipped) << c.side;
			ASSERT_NE(LoadBytes(bytes), nullptr) << c.side;
			EXPECT_EQ(world->GetAmbientLight().x, 0.5f) << c.side;
			world->SetAmbientLight(0.0f, 0.0f, 0.0f);
		}
		// A side of 0 is accepted when there are no light maps, as in the first case above, but
		// refused as soon as the count claims one.
		LegacySceneFile bad;
		bad.version = 16;
		bad.lightmapSide = 0;
		bad.lightmapCount = 1;
		EXPECT_EQ(Load(bad), nullptr);
	}

	TEST_F(LegacySceneTest, FogIsStoredOnTheWorld)
	{
		LegacySceneFile file;
		file.fog = 1;
		// Only some components are set, each to a different value, so a component read into the
		// wrong place would show against the zeros.
		file.fogColor[0] = 0.5f;
		file.fogColor[3] = 0.75f;
		file.fogAngle[1] = 20.0f;
		file.fogRange[1] = 250.0f;
		ASSERT_NE(Load(file), nullptr) << printed;
		EXPECT_TRUE(world->fogMode);
		EXPECT_EQ(world->fogColor, Vec4(0.5f, 0.0f, 0.0f, 0.75f));
		EXPECT_EQ(world->fogAngle, Vec2(0.0f, 20.0f));
		EXPECT_EQ(world->fogRange, Vec2(0.0f, 250.0f));
	}

	// A file cut short anywhere, or whose counts and sizes claim more than it holds, fails the load
	// without reading past its end and leaves nothing in the world.
	TEST_F(LegacySceneTest, CountsSizesAndOffsetsAreCheckedAgainstTheFile)
	{
		LegacySceneFile file;
		file.version = 43;
		auto parent = LegacyPivot("parent", 1);
		auto brush = LegacyPivot("brush", 2);
		brush.kind = 13;
		brush.brush.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
		brush.brush.faces.resize(1);
		brush.brush.faces[0].corners = {{0}, {1}, {2}, {3}};
		parent.kids.push_back(brush);
		auto light = LegacyPivot("light", 3);
		light.kind = 6;
		light.scripts.push_back({"Scripts/Objects/a.lua", {{"speed", "2"}}});
		light.links.push_back({"Open", 1, "Close"});
		file.records.push_back(parent);
		file.records.push_back(light);
		const std::string whole = file.Build();
		// The uncut file has to load first, or the failures below would prove nothing. The
		// returned scene is dropped at once and takes its entities with it, which the check for an
		// empty world in the loop depends on.
		ASSERT_NE(LoadBytes(whole), nullptr) << printed;
		// Tries every proper prefix, from the empty file up to one byte short, so each field of
		// the header, string table and records gets cut at some point.
		for (std::size_t size = 0; size < whole.size(); ++size)
		{
			auto scene = LoadBytes(whole.substr(0, size));
			EXPECT_EQ(scene, nullptr) << size;
			scene.reset();
			EXPECT_TRUE(world->GetEntities().empty()) << size;
		}

		// Counts far beyond the file, in each place a count stands.
		const auto patched = [&](const std::string& find, int32_t value) {
			// Overwrites the four bytes where the pattern first occurs, working on a copy so that
			// the patches do not add up.
			std::string bytes = whole;
			const std::size_t at = bytes.find(find);
			EXPECT_NE(at, std::string::npos);
			std::memcpy(bytes.data() + at, &value, 4);
			return bytes;
		};
		// The little-endian count 4 followed by twelve zero bytes is the brush's vertex count
		// together with its first vertex (0, 0, 0). The count alone would be too common a pattern
		// to search for.
		std::string vertexCount(4, '\0');
		vertexCount[0] = 4;
		const std::string brushStart = vertexCount + std::string(12, '\0');
		// The values are the largest positive count, a negative one, and 0x10000000, which times
		// 16 is 2^32, so a byte size worked out in 32 bits would wrap to 0 and appear to fit.
		for (int32_t huge : {0x7fffffff, -1, 0x10000000})
		{
			EXPECT_EQ(LoadBytes(patched(brushStart, huge)), nullptr) << huge;
			// In version 43 both fields sit at fixed positions, the string count directly behind
			// the 32-byte header, so these patches need no search. Another version with a shorter
			// header would need other offsets.
			std::string bytes = whole;
			std::memcpy(bytes.data() + 32, &huge, 4); // the string count
			EXPECT_EQ(LoadBytes(bytes), nullptr) << huge;
			bytes = whole;
			std::memcpy(bytes.data() + 8, &huge, 4); // the string table offset
			EXPECT_EQ(LoadBytes(bytes), nullptr) << huge;
		}
		EXPECT_TRUE(world->GetEntities().empty());
	}

	TEST_F(LegacySceneTest, KidsNestedTooDeepFailTheLoad)
	{
		for (int32_t levels : {100, 1000})
		{
			LegacySceneFile file;
			LegacyEntityRecord record = LegacyPivot("deepest");
			// Builds the nesting from the inside out: each of the levels - 1 passes wraps the
			// record so far in a new parent. Moving instead of copying matters here, as a copy
			// would duplicate the whole chain at each level.
			for (int32_t n = 1; n < levels; ++n)
			{
				LegacyEntityRecord outer = LegacyPivot("");
				outer.kids.push_back(std::move(record));
				record = std::move(outer);
			}
			file.records.push_back(std::move(record));
			auto scene = Load(file);
			if (levels == 100)
				EXPECT_NE(scene, nullptr);
			else
				EXPECT_EQ(scene, nullptr);
		}
	}

	TEST_F(LegacySceneTest, TransformsFollowTheVersion)
	{
		for (int32_t version : {20, 21, 35, 42})
		{
			LegacySceneFile file;
			file.version = version;
			auto record = LegacyPivot("p");
			record.position[0] = 1.0f;
			record.position[1] = 2.0f;
			record.position[2] = 3.0f;
			record.rotation[1] = 90.0f;
			record.scale[0] = record.scale[1] = record.scale[2] = 2.0f;
			// The matrix says something else: a translation by (7, 8, 9) only.
			record.matrix[12] = 7.0f;
			record.matrix[13] = 8.0f;
			record.matrix[14] = 9.0f;
			file.records.push_back(record);
			auto scene = Load(file);
			ASSERT_NE(scene, nullptr) << version;
			const auto& entity = scene->entities[0];
			// Position (1, 2, 3) and matrix (7, 8, 9) disagree on purpose, so the result tells
			// which one was read. The change falls between versions 20 and 21.
			if (version == 20)
			{
				EXPECT_EQ(entity->GetPosition(), Vec3(1.0f, 2.0f, 3.0f));
				EXPECT_EQ(entity->GetRotation(), Vec3(0.0f, 90.0f, 0.0f));
				EXPECT_EQ(entity->GetScale(), Vec3(2.0f, 2.0f, 2.0f));
			}
			else
			{
				// Ordinary records take the matrix; the version-42 position and scale are not used.
				EXPECT_EQ(entity->GetPosition(), Vec3(7.0f, 8.0f, 9.0f)) << version;
				EXPECT_EQ(entity->GetScale(), Vec3(1.0f, 1.0f, 1.0f)) << version;
			}
			// The matrix holds no rotation, so at version 42 the 90 degrees can only come from the
			// separately stored angles, even though the position still comes from the matrix.
			if (version == 42) EXPECT_EQ(entity->GetRotation(), Vec3(0.0f, 90.0f, 0.0f));
		}
	}

	TEST_F(LegacySceneTest, KindsBecomeTheirEntitiesWithTheirSettings)
	{
		LegacySceneFile file;
		file.version = 43;
		auto gltf = LegacyPivot("gltf model", 1);
		gltf.kind = 2;
		gltf.modelPath = "Models/box.gltf";
		// The model record makes no entity, and the kid is dropped with it rather than moved up to
		// the top level.
		gltf.kids.push_back(LegacyPivot("lost kid"));
		auto point = LegacyPivot("point", 2);
		point.kind = 6;
		point.range = 10.0f;
		// Red 0.5 times intensity 2, applied twice, ends as 0.5 * 2 * 2 = 2; the components left
		// at 1 end as 4.
		point.color[0] = 0.5f;
		point.intensity = 2.0f;
		auto spot = LegacyPivot("spot", 3);
		spot.kind = 5;
		spot.range = 16.0f;
		spot.cone[0] = 50.0f;
		spot.cone[1] = 20.0f;
		// A copy that differs only in name and range. Range 16 gives the 2048 shadow map and range
		// 15 does not, so the limit lies above 15 and at or below 16.
		auto dim = spot;
		dim.name = "dim spot";
		dim.range = 15.0f;
		auto unknown = LegacyPivot("unknown", 5);
		unknown.kind = 77;
		// These bytes belong to a kind the loader does not know. They can only be stepped over by
		// the record length, and the camera and pivot behind them show that reading resumes at the
		// right place.
		unknown.raw = std::string(40, '\x7f');
		auto camera = LegacyPivot("camera", 6);
		camera.kind = 3;
		camera.fov = 55.0f;
		auto after = LegacyPivot("after", 7);
		after.physicsMode = 1;
		after.collisionType = 5;
		after.extraValue = 0.5f;
		after.hidden = 1;
		after.navigation = 1;
		after.octreeCategory = 1;
		file.records = {gltf, point, spot, dim, unknown, camera, after};
		auto scene = Load(file);
		ASSERT_NE(scene, nullptr) << printed;
		EXPECT_EQ(Named(scene, u"gltf model"), nullptr);
		EXPECT_EQ(Named(scene, u"lost kid"), nullptr);
		EXPECT_EQ(Named(scene, u"unknown"), nullptr);

		const auto pointLight = Named(scene, u"point")->CastTo<Light>();
		ASSERT_NE(pointLight, nullptr);
		EXPECT_EQ(pointLight->GetRange(), Vec2(0.02f, 10.0f));
		// Lights take their colour times intensity twice over, alpha included.
		EXPECT_EQ(pointLight->GetColor(), Vec4(2.0f, 4.0f, 4.0f, 4.0f));
		const auto spotLight = Named(scene, u"spot")->CastTo<SpotLight>();
		ASSERT_NE(spotLight, nullptr);
		EXPECT_EQ(spotLight->GetShadowMapSize(), 2048);
		EXPECT_NE(Named(scene, u"dim spot")->CastTo<Light>()->GetShadowMapSize(), 2048);
		EXPECT_NEAR(Named(scene, u"camera")->CastTo<Camera>()->GetFOV(), 55.0f, 1e-4f);

		const auto last = Named(scene, u"after");
		ASSERT_NE(last, nullptr);
		EXPECT_EQ(last->GetPhysicsMode(), 1);
		EXPECT_EQ(last->GetCollisionType(), 5);
		EXPECT_EQ(last->GetExtraValue(), 0.5f);
		EXPECT_TRUE(last->GetHidden());
		EXPECT_TRUE(last->GetNavigationMode());
		EXPECT_EQ(last->GetOctreeCategory(), 1);
	}

	// A model record loads its file; part records below it take the model's own kids, counted
	// from the last, instead of making new entities.
	TEST_F(LegacySceneTest, ModelPartsAreTheModelsOwnKids)
	{
		LegacySceneFile file;
		auto statue = LegacyPivot("statue", 1);
		statue.kind = 2;
		statue.modelPath = OrvexTest::SourceDir() + "/Tests/Data/Loaders/Nodes.mdl";
		// The model has two kids of its own and three part records ask for one. The third finds
		// none left and makes nothing, hence three entities in all: the model and its two kids.
		for (const char* name : {"first", "second", "third"})
		{
			auto part = LegacyPivot(name);
			part.kind = 2;
			part.partFlag = 1;
			// The list still lacks this part when its size is read, so the parts get y = 1, 2 and
			// 3 in file order, and the positions tell them apart.
			LegacyTranslate(part, 0.0f, float(statue.kids.size() + 1), 0.0f);
			statue.kids.push_back(part);
		}
		file.records = {statue};
		auto scene = Load(file);
		ASSERT_NE(scene, nullptr) << printed;
		ASSERT_EQ(scene->entities.size(), 3u);
		const auto model = scene->entities[0];
		EXPECT_EQ(model->name, u"statue");
		ASSERT_EQ(model->kids.size(), 2u);
		// The model's last kid ("A") answers the first part record; the kids then follow the file.
		EXPECT_EQ(model->kids[0]->name, u"first");
		EXPECT_EQ(model->kids[0]->GetPosition(), Vec3(0.0f, 1.0f, 0.0f));
		EXPECT_EQ(model->kids[1]->name, u"second");
		EXPECT_EQ(model->kids[1]->GetPosition(), Vec3(0.0f, 2.0f, 0.0f));
	}

	TEST_F(LegacySceneTest, PhysicsModeOneIsTheDefaultBeforeVersionFive)
	{
		for (int32_t version : {4, 5})
		{
			LegacySceneFile file;
			file.version = version;
			file.records.push_back(LegacyPivot("p"));
			auto scene = Load(file);
			ASSERT_NE(scene, nullptr);
			// The record does not set a mode. That it reads as 1 in version 4 and as 0 in version
			// 5 pins the change to the step between the two.
			EXPECT_EQ(scene->entities[0]->GetPhysicsMode(), version == 4 ? 1 : 0) << version;
		}
	}

	TEST_F(LegacySceneTest, ProbesGrowTheirScaleAndTakeTheirCubeMap)
	{
		for (int32_t version : {20, 21})
		{
			LegacySceneFile file;
			file.version = version;
			auto probe = LegacyPivot("probe");
			probe.kind = 31;
			probe.cubeSize = 4;
			// Six faces of 4 x 4 pixels at 4 bytes each, 384 bytes in all. The second probe's
			// negative size stands for no cube map: its entity is still made, with a null
			// environment map.
			probe.cubeFaces.assign(6 * 4 * 4 * 4, 0x80);
			auto empty = LegacyPivot("no cube");
			empty.kind = 31;
			empty.cubeSize = -3;
			file.records = {probe, empty};
			auto scene = Load(file);
			ASSERT_NE(scene, nullptr) << printed;
			const auto made = scene->entities[0]->CastTo<Probe>();
			ASSERT_NE(made, nullptr);
			// Version 20 takes its scale from the stored fields and version 21 from the matrix, so
			// the same result in both shows that the growth applies to either source.
			EXPECT_NEAR(made->GetScale().x, 1.32f, 1e-6f) << version;
			EXPECT_NEAR(made->GetScale().z, 1.32f, 1e-6f) << version;
			const auto cube = made->GetEnvironmentMap();
			ASSERT_NE(cube, nullptr);
			EXPECT_EQ(cube->GetType(), TEXTURE_CUBE);
			EXPECT_EQ(made->descriptor.probeParams[1], 0.16f);
			EXPECT_EQ(scene->entities[1]->CastTo<Probe>()->GetEnvironmentMap(), nullptr);
		}
	}

	TEST_F(LegacySceneTest, ScriptPathsAreMappedAndConnectionsReachAcrossTheFile)
	{
		LegacySceneFile file;
		auto door = LegacyPivot("door", 10);
		door.scripts.push_back({"Scripts/Objects/Door.lua", {{" speed ", "2"}}});
		// The target, id 11, comes later in the file, so connections can only be resolved once all
		// the records have been read. Id 99 belongs to no record, and that link is dropped without
		// failing the load.
		door.links.push_back({"Opened", 11, "Light"});
		door.links.push_back({"Closed", 99, "Nothing"});
		auto lamp = LegacyPivot("lamp", 11);
		lamp.scripts.push_back({"scripts\\objects\\a.lua", {}});
		auto brush = LegacyPivot("scripted brush", 12);
		brush.kind = 13;
		brush.brush.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
		brush.scripts.push_back({"Scripts/Objects/Lift.lua", {}});
		file.records = {door, lamp, brush};
		auto scene = Load(file);
		ASSERT_NE(scene, nullptr) << printed;
		const auto first = Named(scene, u"door");
		// Only the folder name is replaced. The match ignores letter case and accepts either
		// slash, while the rest of the path keeps its spelling, as the lamp's result shows.
		EXPECT_EQ((*first->properties)["script"], "Scripts/Components/Door.lua");
		EXPECT_EQ((*Named(scene, u"lamp")->properties)["script"], "scripts\\Components\\a.lua");
		ASSERT_EQ(first->connections.size(), 1u);
		EXPECT_EQ(first->connections[0]->output, "Opened");
		EXPECT_EQ(first->connections[0]->target, Named(scene, u"lamp"));
		// A script may move its brush, and this one is accordingly kept out of static merging.
		EXPECT_FALSE(Named(scene, u"scripted brush")->CastTo<Brush>()->mergeStatic);

		// The second load starts in a new world, with the same file, so the missing properties and
		// connections come from the flag alone.
		world = CreateWorld();
		scene = Load(file, "level.map", LOAD_SKIP_SCRIPTS);
		ASSERT_NE(scene, nullptr);
		EXPECT_EQ(Named(scene, u"door")->properties, nullptr);
		EXPECT_TRUE(Named(scene, u"door")->connections.empty());
	}

	TEST_F(LegacySceneTest, GroupsHandTheirKidsToTheirParent)
	{
		LegacySceneFile file;
		file.version = 30;
		auto group = LegacyPivot("group", 1);
		group.dissolve = 1;
		LegacyTranslate(group, 10.0f, 0.0f, 0.0f);
		auto a = LegacyPivot("a", 2);
		LegacyTranslate(a, 1.0f, 0.0f, 0.0f);
		auto b = LegacyPivot("b", 3);
		LegacyTranslate(b, 0.0f, 2.0f, 0.0f);
		group.kids = {a, b};
		auto holder = LegacyPivot("holder", 4);
		// The copy brings its dissolve flag and both kids along, so the names a and b occur twice
		// in the scene. Named finds the top-level pair first, which is why their parent is
		// expected to be null.
		auto inner = group;
		inner.name = "inner";
		holder.kids.push_back(inner);
		file.records = {group, holder};
		auto scene = Load(file);
		ASSERT_NE(scene, nullptr) << printed;
		EXPECT_EQ(Named(scene, u"group"), nullptr);
		EXPECT_EQ(Named(scene, u"inner"), nullptr);
		const auto kid = Named(scene, u"a");
		EXPECT_EQ(kid->GetParent(), nullptr);
		// The kid keeps its place in the world: the group's 10 plus its own 1 on x makes 11.
		EXPECT_EQ(kid->GetPosition(true), Vec3(11.0f, 0.0f, 0.0f));
		EXPECT_EQ(Named(scene, u"b")->GetPosition(true), Vec3(10.0f, 2.0f, 0.0f));
		const auto holderEntity = Named(scene, u"holder");
		// Two kids are handed over, yet three are expected and a stands at index 1, so a place
		// ahead of them is still taken in the holder's list. Code that walks kids must not expect
		// it to match the scene's entity list.
		ASSERT_EQ(holderEntity->kids.size(), 3u);
		EXPECT_EQ(holderEntity->kids[1]->name, u"a");
	}

	// Files before version 10 have no record lengths: a record that makes nothing is read through
	// with its kids, and an unknown kind cannot be.
	TEST_F(LegacySceneTest, RecordsWithoutLengthsAreReadThrough)
	{
		// The kid carries a script with a value so that there is nested, variable-length data to
		// read through before the next record can be found.
		LegacySceneFile file;
		file.version = 9;
		auto model = LegacyPivot("model", 1);
		model.kind = 2;
		model.modelPath = "none.gltf";
		auto kid = LegacyPivot("kid", 2);
		kid.kind = 5;
		kid.scripts.push_back({"a.lua", {{"n", "v"}}});
		model.kids.push_back(kid);
		file.records = {model, LegacyPivot("after", 3)};
		auto scene = Load(file);
		ASSERT_NE(scene, nullptr) << printed;
		ASSERT_EQ(scene->entities.size(), 1u);
		EXPECT_EQ(scene->entities[0]->name, u"after");

		// Without a length and without a known layout, the end of this record cannot be worked
		// out, so the whole load fails. Version 43 steps over the same kind.
		file.records[0].kind = 77;
		EXPECT_EQ(Load(file), nullptr);
	}

	TEST_F(LegacySceneTest, PrefabFilesLeaveOutSettingsConnectionsAndTerrain)
	{
		LegacySceneFile file;
		file.ambient[0] = 0.75f;
		auto door = LegacyPivot("door", 1);
		door.scripts.push_back({"Scripts/Objects/Door.lua", {}});
		// The link points at the door itself, an id that exists in the file, so an empty
		// connection list means links were left out and not merely unresolved.
		door.links.push_back({"Opened", 1, "Close"});
		file.records = {door};
		file.terrain.resolution = 64;
		// Kept from before the load, so the test does not depend on the world's default ambient
		// colour.
		const Vec3 ambient = world->GetAmbientLight();
		auto scene = Load(file, "door.pfb");
		ASSERT_NE(scene, nullptr) << printed;
		EXPECT_TRUE(scene->prefabMode);
		EXPECT_EQ(world->GetAmbientLight(), ambient);
		ASSERT_EQ(scene->entities.size(), 1u);
		EXPECT_TRUE(scene->entities[0]->connections.empty());
		EXPECT_EQ((*scene->entities[0]->properties)["script"], "Scripts/Components/Door.lua");
	}

	TEST_F(LegacySceneTest, TerrainTakesItsScaleHeightsAndPaint)
	{
		const std::string texture = Path("ground.dds");
		ASSERT_TRUE(SaveTexture(Utf8ToUtf16(texture), TEXTURE_2D, {CreatePixmap(4, 4, TEXTURE_RGBA)}));
		for (int32_t version : {17, 43})
		{
			LegacySceneFile file;
			file.version = version;
			file.terrain.resolution = 64;
			file.terrain.scale[0] = 2.0f;
			file.terrain.scale[1] = 50.0f;
			file.terrain.scale[2] = 0.5f;
			file.terrain.heights.assign(64 * 64, 0);
			// Heights are stored as x + y * 64, and 65535 reads as 1.0. Checking (5, 3) as well as
			// (3, 5) catches swapped axes.
			file.terrain.heights[3 + 5 * 64] = 65535;
			for (int layer = 0; layer < 5; ++layer) file.terrain.texture[layer] = texture;
			file.terrain.layerScale[1] = 4.0f;
			// Layer 0 everywhere; layer 1 at half weight at (3, 5); five layers at (2, 2).
			auto& first = file.terrain.weights[0];
			auto& second = file.terrain.weights[1];
			first.assign(64 * 64 * 4, 0);
			second.assign(64 * 64 * 4, 0);
			for (std::size_t n = 0; n < 64 * 64; ++n) first[n * 4] = 255;
			first[(3 + 5 * 64) * 4 + 1] = 128;
			// Each sample has four bytes in either weight map, layers 0 to 3 in the first and
			// layer 4 at the start of the second. At (2, 2) the weights are 255, 10, 20, 30 and
			// 40, one layer more than a point keeps.
			const std::size_t crowded = (2 + 2 * 64) * 4;
			first[crowded + 1] = 10;
			first[crowded + 2] = 20;
			first[crowded + 3] = 30;
			second[crowded] = 40;
			auto scene = Load(file);
			ASSERT_NE(scene, nullptr) << printed;
			ASSERT_EQ(scene->entities.size(), 1u);
			const auto terrain = scene->entities[0]->CastTo<Terrain>();
			ASSERT_NE(terrain, nullptr);
			// Version 43 multiplies the resolution by the stored scale on x and z: 64 * 2 = 128
			// and 64 * 0.5 = 32, with the height taken as 50. Version 17 ignores the stored scale
			// and gives 64, 300, 64.
			EXPECT_EQ(terrain->GetScale(), version == 17 ? Vec3(64.0f, 300.0f, 64.0f) : Vec3(128.0f, 50.0f, 32.0f));
			EXPECT_EQ(terrain->GetHeight(3, 5), 1.0f);
			EXPECT_EQ(terrain->GetHeight(5, 3), 0.0f);

			const auto layers = terrain->GetMaterials(3, 5);
			ASSERT_EQ(layers.size(), 2u);
			// Weights are not normalised against each other: layer 0 stays at 1 beside a layer at
			// 128 / 255, so their sum goes above 1.
			EXPECT_EQ(terrain->GetMaterialWeight(3, 5, layers[0]), 1.0f);
			EXPECT_NEAR(terrain->GetMaterialWeight(3, 5, layers[1]), 128.0f / 255.0f, 1e-6f);
			// The stored layer scale is inverted, 4 becoming 1 / 4.
			EXPECT_EQ(layers[1]->GetMappingScale().x, 0.25f);
			EXPECT_EQ(layers[1]->GetTexture(0), layers[0]->GetTexture(0));
			const auto crowd = terrain->GetMaterials(2, 2);
			ASSERT_EQ(crowd.size(), 4u);
			// The weakest of the five, layer 1, is the one left out.
			EXPECT_EQ(std::find(crowd.begin(), crowd.end(), layers[1]), crowd.end());
			EXPECT_EQ(terrain->GetMaterials(9, 9), std::vector<std::shared_ptr<Material>>{layers[0]});
		}
		LegacySceneFile none;
		none.terrain.resolution = 0;
		auto scene = Load(none);
		ASSERT_NE(scene, nullptr);
		EXPECT_TRUE(scene->entities.empty());
	}

	class LegacySceneBrushTest : public LegacySceneTest
	{
	protected:
		// A legacy material file whose first texture has the given size; its absolute path.
		std::string TexturedMaterial(const std::string& name, int32_t width, int32_t height)
		{
			const std::string texture = Path(name + ".dds");
			EXPECT_TRUE(SaveTexture(Utf8ToUtf16(texture), TEXTURE_2D, {CreatePixmap(width, height, TEXTURE_RGBA)}));
			// The material names its texture by full path, so finding it does not depend on the
			// working directory.
			Write(name + ".mat", "texture0=\"" + texture + "\"\ndiffuse=1,1,1,1\n");
			return Path(name + ".mat");
		}
	};

	TEST_F(LegacySceneBrushTest, StaticBrushesShareModelsByTheirSettings)
	{
		LegacySceneFile file;
		auto red = LegacyBox("red", Vec3(4, 0, 0), Vec3(5, 1, 1));
		red.color[1] = red.color[2] = 0.0f;
		file.records = {LegacyBox("a", Vec3(0), Vec3(1)), LegacyBox("b", Vec3(2, 0, 0), Vec3(3, 1, 1)), red};
		auto scene = Load(file);
		ASSERT_NE(scene, nullptr) << printed;
		const auto models = LegacyCollapseModels(scene);
		ASSERT_EQ(models.size(), 2u);
		// Each face keeps its own four corners, so a box gives 6 * 4 = 24 vertices. Boxes a and b
		// share a model with 48, while red's different colour puts it in a second one.
		EXPECT_EQ(models[0]->lods[0]->meshes[0]->CountVertices(), 48u);
		EXPECT_EQ(models[1]->lods[0]->meshes[0]->CountVertices(), 24u);
		EXPECT_EQ(models[1]->GetColor(), Vec4(1.0f, 0.0f, 0.0f, 1.0f));
		EXPECT_TRUE(models[0]->meshcollisionmaterials);
		const auto brush = Named(scene, u"a")->CastTo<Brush>();
		EXPECT_EQ(brush->GetPickMode(), 0);
		// The merged brush keeps its shape and collider but draws nothing.
		EXPECT_NE(brush->GetCollider(), nullptr);
		EXPECT_EQ(brush->meshes[0]->material->GetShaderFamily(), nullptr);
	}

	// Corners become a fan, mapped by the stored planes in world space.
	TEST_F(LegacySceneBrushTest, MergedFacesKeepTheirCornersAndMapping)
	{
		LegacySceneFile file;
		auto box = LegacyBox("box", Vec3(0, 0, 0), Vec3(2, 5, 3));
		file.records = {box};
		auto scene = Load(file);
		ASSERT_NE(scene, nullptr) << printed;
		const auto models = LegacyCollapseModels(scene);
		ASSERT_EQ(models.size(), 1u);
		const auto mesh = models[0]->lods[0]->meshes[0];
		ASSERT_EQ(mesh->CountVertices(), 24u);
		const std::vector<uint32_t> fan(mesh->indices.begin(), mesh->indices.begin() + 6);
		// A four-cornered face becomes two triangles that both start at corner 0.
		const std::vector<uint32_t> square = {0, 1, 2, 0, 2, 3};
		EXPECT_EQ(fan, square);
		bool found = false;
		for (const Vertex& vertex : mesh->vertices)
		{
			// Three faces meet at this corner, and each copy must map to (2, 3). Its coordinates
			// all differ, so using y in place of x or z would be noticed.
			if (vertex.position != Vec3(2, 5, 3)) continue;
			found = true;
			EXPECT_EQ(Vec2(vertex.texcoords.x, vertex.texcoords.y), Vec2(2, 3));
		}
		EXPECT_TRUE(found);
	}

	TEST_F(LegacySceneBrushTest, CaulkFacesAreLeftOutAndOlderScalesFollowTheTexture)
	{
		Write("Materials/Caulk.MAT", "diffuse=1,1,1,1\n");
		const std::string wall = TexturedMaterial("wall", 512, 256);
		for (int32_t version : {25, 26})
		{
			LegacySceneFile file;
			file.version = version;
			auto box = LegacyBox("box", Vec3(0), Vec3(1), wall);
			box.brush.faces[0].material = Path("Materials/Caulk.MAT");
			file.records = {box};
			auto scene = Load(file);
			ASSERT_NE(scene, nullptr) << printed;
			const auto models = LegacyCollapseModels(scene);
			ASSERT_EQ(models.size(), 1u);
			ASSERT_EQ(models[0]->lods[0]->meshes.size(), 1u);
			// Five of the six faces remain, 5 * 4 = 20 vertices, in a single mesh: the caulk face
			// is left out rather than given a mesh of its own. The upper-case extension does not
			// prevent the match.
			EXPECT_EQ(models[0]->lods[0]->meshes[0]->CountVertices(), 20u);
			const auto brush = Named(scene, u"box")->CastTo<Brush>();
			EXPECT_EQ(brush->GetPickMode(), 0);
			// At version 25 the scale depends on the texture's size, 1024 / 512 = 2 and 1024 / 256
			// = 4; from version 26 the stored 1, 1 is kept.
			const Vec2 scale = brush->hull->faces[1]->texturescale;
			EXPECT_EQ(scale, version == 25 ? Vec2(2.0f, 4.0f) : Vec2(1.0f, 1.0f));
			// Faces stored without planes take the automatic projection instead of mapping
			// every corner to the offset.
			const auto& vertices = models[0]->lods[0]->meshes[0]->vertices;
			bool varies = false;
			for (const Vertex& vertex : vertices) varies = varies || vertex.texcoords.x != vertices[0].texcoords.x;
			EXPECT_TRUE(varies) << version;
		}
	}

	TEST_F(LegacySceneBrushTest, BrushesBelowOthersMergeOnceAndKeptBrushesStayApart)
	{
		LegacySceneFile file;
		auto holder = LegacyPivot("holder");
		holder.kids.push_back(LegacyBox("kid", Vec3(0), Vec3(1)));
		auto kept = LegacyBox("kept", Vec3(3, 0, 0), Vec3(4, 1, 1));
		kept.flags = 3;
		file.records = {holder, kept};
		auto scene = Load(file);
		ASSERT_NE(scene, nullptr) << printed;
		const auto models = LegacyCollapseModels(scene);
		ASSERT_EQ(models.size(), 1u);
		// The box under the holder is in the scene's list as well as among the holder's kids; 48
		// vertices here would mean it had been merged twice.
		EXPECT_EQ(models[0]->lods[0]->meshes[0]->CountVertices(), 24u);
		const auto apart = Named(scene, u"kept")->CastTo<Brush>();
		EXPECT_FALSE(apart->mergeStatic);
		EXPECT_EQ(apart->meshes.size(), 1u);
		EXPECT_EQ(apart->meshes[0]->material, nullptr);

		// A brush with mass is built but not merged.
		auto direct = std::make_shared<Core::LegacyScene>();
		// Calls the merge directly on a scene put together by hand, with no file involved. The
		// mass alone keeps this brush out, so no model is added to the entity list.
		auto massive = CreateBoxBrush(world, 1, 1, 1);
		massive->SetMass(1.0f);
		direct->entities.push_back(massive);
		direct->MergeBrushes();
		ASSERT_EQ(direct->entities.size(), 1u);
		EXPECT_FALSE(massive->mergeStatic);
		// Not given the hidden-brush material.
		EXPECT_EQ(massive->meshes[0]->material, nullptr);
	}

	class PrefabTest : public LegacySceneTest
	{
	protected:
		// A prefab of a root pivot with two kids, the kids a part record can move.
		std::string WriteLamp(const std::string& name = "Lamp.pfb", int32_t version = 43)
		{
			LegacySceneFile prefab;
			prefab.version = version;
			auto root = LegacyPivot("lamp", 1);
			root.kids = {LegacyPivot("shade", 2), LegacyPivot("bulb", 3)};
			prefab.records = {root};
			Write(name, prefab.Build());
			return Path(name);
		}

		// Runs the call with printing on and returns its output split into lines; text after the
		// last newline is dropped. The call must not use Load or LoadBytes, since they open a
		// capture of their own.
		std::vector<std::string> Lines(const std::function<void()>& call)
		{
			SetPrintEnabled(true);
			::testing::internal::CaptureStdout();
			call();
			const std::string text = ::testing::internal::GetCapturedStdout();
			SetPrintEnabled(false);
			std::vector<std::string> lines;
			std::size_t start = 0;
			for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) lines.push_back(text.substr(start, end - start));
			return lines;
		}
	};

	TEST_F(PrefabTest, OneFileLoadsOnceWhateverItsLetterCase)
	{
		const std::string path = WriteLamp();
		std::shared_ptr<Entity> first, second;
		const auto lines = Lines([&] {
			// The file on disk is Lamp.pfb, but the second request spells it lamp.PFB. A single
			// loading line shows that it was answered from the cache; each call still returns an
			// instance of its own, both sharing one prefab.
			first = LoadPrefab(world, Utf8ToUtf16(path));
			second = LoadPrefab(world, Utf8ToUtf16(Path("lamp.PFB")));
		});
		ASSERT_NE(first, nullptr);
		ASSERT_NE(second, nullptr);
		EXPECT_NE(first, second);
		EXPECT_EQ(first->prefab, second->prefab);
		EXPECT_EQ(lines, std::vector<std::string>{"Loading prefab \"" + path + "\""});
		EXPECT_EQ(first->name, u"lamp");
		ASSERT_EQ(first->kids.size(), 2u);
		EXPECT_TRUE(first->kids[1]->isPrefabPart);
		EXPECT_EQ(first->kids[1]->siblingIndex, 1);
		EXPECT_EQ(first->GetWorld(), world);

		// Loading around the cache reads the file every time and leaves the entry alone.
		const Asset* cached = FindLoadedAsset(Utf8ToUtf16(path)).get();
		// A raw pointer is kept for comparison, because a shared one would hold the prefab alive
		// and spoil the deletion check at the end of the test.
		EXPECT_EQ(cached, first->prefab.get());
		const auto fresh = Lines([&] { second = LoadPrefab(world, Utf8ToUtf16(path), LOAD_NO_CACHE); });
		EXPECT_EQ(fresh.size(), 1u);
		EXPECT_NE(second->prefab, first->prefab);
		EXPECT_EQ(FindLoadedAsset(Utf8ToUtf16(path)).get(), cached);

		// The last instance takes the prefab with it.
		const auto gone = Lines([&] {
			first.reset();
			second.reset();
		});
		// Two prefabs die here, the cached one held by first and the uncached one held by second.
		// Both were loaded from the same path, so the lines are identical.
		EXPECT_EQ(gone, std::vector<std::string>({"Deleting prefab \"" + path + "\"", "Deleting prefab \"" + path + "\""}));
		EXPECT_EQ(FindLoadedAsset(Utf8ToUtf16(path)), nullptr);
	}

	TEST_F(PrefabTest, FailuresPrintTheirLines)
	{
		const std::string missing = Path("missing.pfb");
		auto prefab = std::make_shared<Prefab>();
		prefab->SetPath(Utf8ToUtf16(missing));
		// The quiet flag does not silence the error line.
		EXPECT_EQ(Lines([&] { EXPECT_FALSE(prefab->Load(LOAD_QUIET)); }),
			std::vector<std::string>{"Error: Failed to load scene \"" + missing + "\""});
		prefab->SetPath(WString());

		LegacySceneFile empty;
		Write("empty.pfb", empty.Build());
		auto lines = Lines([&] { EXPECT_EQ(LoadPrefab(world, Utf8ToUtf16(Path("empty.pfb"))), nullptr); });
		EXPECT_NE(std::find(lines.begin(), lines.end(), "Error: Prefab does not contain root entity"), lines.end());

		// The identifier is right but nothing follows it, so the failure comes from the missing
		// header and the prefab line is printed.
		Write("bad.pfb", "SCEN");
		lines = Lines([&] { EXPECT_EQ(LoadPrefab(world, Utf8ToUtf16(Path("bad.pfb"))), nullptr); });
		EXPECT_NE(std::find(lines.begin(), lines.end(), "Error: Failed to load prefab \"" + Path("bad.pfb") + "\""), lines.end());

		// A prefab that contains itself is refused where it recurs, and loads without that part.
		LegacySceneFile loop;
		auto root = LegacyPivot("root");
		auto again = LegacyPivot("again");
		again.prefabReference = true;
		again.prefabPath = Path("loop.pfb");
		root.kids.push_back(again);
		loop.records = {root};
		Write("loop.pfb", loop.Build());
		std::shared_ptr<Entity> instance;
		lines = Lines([&] { instance = LoadPrefab(world, Utf8ToUtf16(Path("loop.pfb"))); });
		ASSERT_NE(instance, nullptr);
		// Only the reference that closes the circle is refused: the outer prefab still loads, with
		// its root but without that kid.
		EXPECT_TRUE(instance->kids.empty());
		EXPECT_NE(std::find(lines.begin(), lines.end(), "Error: Prefab contains itself: \"" + Path("loop.pfb") + "\""), lines.end());
	}

	// Prefabs of four instances of the one before, nested sixteen deep, would make four billion
	// entities; the load ends once the chain has made the budget's worth, and a short chain loads.
	TEST_F(PrefabTest, InstancesMultipliedThroughAChainStopAtTheBudget)
	{
		auto chain = [&](const std::string& stem, int32_t files) {
			LegacySceneFile first;
			first.records = {LegacyPivot("leaf")};
			Write(stem + "0.pfb", first.Build());
			// File n holds a root with four references to file n - 1, and file 0 a single pivot,
			// so each further file makes the tree about four times larger. The path of the last
			// file is returned.
			for (int32_t n = 1; n < files; ++n)
			{
				LegacySceneFile file;
				auto root = LegacyPivot("level");
				for (int32_t k = 0; k < 4; ++k)
				{
					auto reference = LegacyPivot("");
					reference.prefabReference = true;
					reference.prefabPath = Path(stem + std::to_string(n - 1) + ".pfb");
					root.kids.push_back(reference);
				}
				file.records = {root};
				Write(stem + std::to_string(n) + ".pfb", file.Build());
			}
			return Utf8ToUtf16(Path(stem + std::to_string(files - 1) + ".pfb"));
		};
		const auto small = LoadPrefab(nullptr, chain("small", 4));
		ASSERT_NE(small, nullptr);
		// Four files give 1 + 4 * (1 + 4 * (1 + 4)) = 85 entities, each level counting its own
		// root as well.
		EXPECT_EQ(small->CountSubtree(), 1 + 4 * (1 + 4 * (1 + 4)));
		std::shared_ptr<Entity> large;
		// Seventeen files, numbered 0 to 16, would give 4^16 leaves. Running out of budget deep in
		// the chain has to fail the outermost load too, and not just leave out the reference where
		// it happened.
		const auto lines = Lines([&] { large = LoadPrefab(nullptr, chain("large", 17)); });
		EXPECT_EQ(large, nullptr);
		EXPECT_NE(std::find(lines.begin(), lines.end(), "Error: Failed to load prefab \"" + Path("large16.pfb") + "\""), lines.end());
	}

	TEST_F(PrefabTest, JsonPrefabsNeedNoCompanion)
	{
		auto crate = CreatePivot(nullptr);
		crate->name = u"crate";
		ASSERT_TRUE(crate->SaveScene(Utf8ToUtf16(Path("crate.json")), SAVE_ASCII));
		// The test only means something if saving wrote no binary companion, so that is required
		// before loading.
		ASSERT_FALSE(fs::exists(dir / "crate.bin"));
		const auto instance = LoadPrefab(world, Utf8ToUtf16(Path("crate.json")));
		ASSERT_NE(instance, nullptr);
		EXPECT_EQ(instance->name, u"crate");
	}

	// A map places a prefab and moves the instance's kids through part records matched by order.
	TEST_F(PrefabTest, MapsPlaceInstancesAndMoveTheirParts)
	{
		const std::string lamp = WriteLamp();
		LegacySceneFile file;
		file.version = 42;
		auto reference = LegacyPivot("", 1);
		reference.prefabReference = true;
		reference.prefabPath = lamp;
		LegacyTranslate(reference, 7.0f, 0.0f, 0.0f);
		// The matrix says 7 and the position 5. A placed prefab takes its position and scale from
		// the separate fields, unlike an ordinary record in version 42, which takes them from the
		// matrix.
		reference.position[0] = 5.0f;
		reference.scale[0] = reference.scale[1] = reference.scale[2] = 2.0f;
		// A prefab reference with no path is a part record: it makes no instance and moves the
		// next kid of the one above it.
		auto shade = LegacyPivot("", 2);
		shade.prefabReference = true;
		LegacyTranslate(shade, 0.0f, 1.0f, 0.0f);
		auto bulb = shade;
		bulb.id = 3;
		LegacyTranslate(bulb, 0.0f, 2.0f, 0.0f);
		// A third part record, while the lamp has only two kids. It matches nothing, and its own
		// kid is read past without being made, which leaves three entities.
		auto extra = shade;
		extra.id = 4;
		extra.kids.push_back(LegacyPivot("never"));
		reference.kids = {shade, bulb, extra};
		file.records = {reference};
		auto scene = Load(file);
		ASSERT_NE(scene, nullptr) << printed;
		ASSERT_EQ(scene->entities.size(), 3u);
		const auto instance = scene->entities[0];
		EXPECT_EQ(instance->name, u"lamp");
		EXPECT_EQ(instance->prefabPath, lamp);
		EXPECT_TRUE(instance->isPrefabPart);
		EXPECT_EQ(instance->GetPosition(), Vec3(5.0f, 0.0f, 0.0f));
		EXPECT_EQ(instance->GetScale(), Vec3(2.0f, 2.0f, 2.0f));
		ASSERT_EQ(instance->kids.size(), 2u);
		EXPECT_EQ(instance->kids[0]->name, u"shade");
		EXPECT_EQ(instance->kids[0]->GetPosition(), Vec3(0.0f, 1.0f, 0.0f));
		EXPECT_EQ(instance->kids[1]->GetPosition(), Vec3(0.0f, 2.0f, 0.0f));
		// The part record's id leads to the instance's own kid, so a link elsewhere in the map can
		// reach inside a placed prefab.
		EXPECT_EQ(scene->entityIds[3].lock(), instance->kids[1]);
		EXPECT_EQ(Named(scene, u"never"), nullptr);
	}
}
