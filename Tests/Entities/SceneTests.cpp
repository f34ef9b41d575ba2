/*
 * Saves scenes to JSON documents with a binary companion for mesh data, loads them again and
 * compares the result with what was saved. Other tests hand the loader small documents written by
 * hand, damaged files or files that are not there, and check that a failure leaves the world and
 * the old files as they were. SceneTest gives each test its own temporary folder, while
 * SceneScriptTest adds a Lua state whose global log records the order in which scripts run. Tables
 * in a document are referred to by numbers that start at 1, while the vectors of the loaded scene
 * start at 0.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

#include "Classes/Assets/Material.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Entities/Actor.h"
#include "Classes/Entities/Mover.h"
#include "Classes/Entities/Scene.h"
#include "Classes/Entities/SceneFormat.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/SaveFlags.h"
#include "Classes/Models/LoadModel.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBuilders.h"
#include "Classes/Physics/Collider.h"
#include "Classes/SceneObjects/Camera.h"
#include "Classes/SceneObjects/PointLight.h"
#include "Classes/SceneObjects/Probe.h"
#include "EntitiesTestSupport.h"
#include "EntityScriptSupport.h"
#include "TestPaths.h"

namespace Orvex
{
	namespace
	{
		using Json = nlohmann::json;
		namespace fs = std::filesystem;

		// Reads raw bytes, with no newline conversion, so the results can be compared exactly. A
		// file that cannot be opened gives an empty string, not an error.
		std::string SceneTestRead(const fs::path& path)
		{
			std::ifstream in(path, std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		}

		void SceneTestWrite(const fs::path& path, const std::string& bytes)
		{
			// The old content is cut off first, so a shorter text leaves no tail of a longer one.
			// The stream closes on return, which puts the bytes in place before a load reads them.
			std::ofstream out(path, std::ios::binary | std::ios::trunc);
			out.write(bytes.data(), std::streamsize(bytes.size()));
		}

		WString SceneTestWide(const fs::path& path)
		{
			return Utf8ToUtf16(path.string());
		}

		// Stricter than comparing floats with ==: zero and minus zero differ here, and a NaN
		// equals itself. Callers pass the address of the first member, so the values have to lie
		// next to each other in memory.
		bool SceneTestSameBits(const float* a, const float* b, int count)
		{
			return std::memcmp(a, b, sizeof(float) * size_t(count)) == 0;
		}

		class SceneTest : public Testing::RenderedWorldTest
		{
		protected:
			fs::path dir;

			void SetUp() override
			{
				RenderedWorldTest::SetUp();
				std::string pattern = (fs::temp_directory_path() / "SceneTest-XXXXXX").string();
				// mkdtemp replaces the X characters in the buffer itself, so the pattern must be
				// writable and dir can be taken from it only after this call.
				ASSERT_NE(mkdtemp(pattern.data()), nullptr);
				dir = pattern;
			}

			void TearDown() override
			{
				std::error_code ignored;
				// The overload with an error code does not throw, so a failed clean-up cannot end
				// the test run.
				fs::remove_all(dir, ignored);
			}

			WString At(const char* name) const
			{
				return SceneTestWide(dir / name);
			}

			// A document in the test's folder, loaded into the world; null when the load failed.
			std::shared_ptr<Scene> LoadText(const std::string& text, const char* name = "doc.json")
			{
				// Calls with the default name overwrite the same doc.json, so a test that needs an
				// earlier document later on has to give it a name of its own.
				SceneTestWrite(dir / name, text);
				return LoadScene(world, At(name));
			}
		};

		// A mesh of two triangles with every vertex field set to a distinct value.
		std::shared_ptr<Mesh> SceneTestMesh()
		{
			std::vector<Vertex> vertices(4);
			for (size_t i = 0; i < vertices.size(); ++i)
			{
				Vertex& v = vertices[i];
				// Most of these values have no exact binary form, so a format that rounds them
				// would not give the same floats back.
				const float f = float(i) + 0.1f;
				v.position = Vec3(f, f * 2.0f, -f);
				v.color = Vec4(0.25f, 0.5f, f, 1.0f);
				v.texcoords = Vec4(f, 1.0f - f, f * 3.0f, 0.7f);
				v.normal = Vec3(0.0f, 1.0f, 0.0f);
				v.displacement = 0.3f;
				v.tangent = Vec3(1.0f, 0.0f, 0.0f);
				v.bitangent = Vec3(0.0f, 0.0f, 1.0f);
				v.boneweights = Vec4(0.5f, 0.5f, 0.0f, 0.0f);
				v.boneindices[0] = uint8_t(i);
				v.boneindices[1] = 7;
				v.seamnormal = Vec3(0.0f, 0.0f, f);
			}
			// The triangles share the edge between vertices 1 and 2, and vertex 3 appears only as
			// the last index. Cutting the vertex count to 3 therefore leaves exactly one index out
			// of range.
			return CreateMesh(3, vertices, {0, 1, 2, 2, 1, 3});
		}
	}

	TEST(SceneFormatTest, HexFloatsWriteTheBitsAndReadEveryCharacterAsADigit)
	{
		// Leading zeros are dropped, so zero is a single digit. Minus two has the sign bit set and
		// an exponent one above that of 1.0, which gives 0xc0000000.
		EXPECT_EQ(std::string(Core::SceneHexFloat(0.0f)), "0x0");
		EXPECT_EQ(std::string(Core::SceneHexFloat(1.0f)), "0x3f800000");
		EXPECT_EQ(std::string(Core::SceneHexFloat(-2.0f)), "0xc0000000");
		const struct
		{
			const char* text;
			// Text without the prefix, with a capital X or with letters that are no hex digits
			// gives a value instead of an error. The longer number keeps its last eight digits,
			// 3f800000, and so reads as 1.
			float value;
		} reads[] = {{"0x0", 0.0f}, {"0", 0.0f}, {"00000000", 0.0f}, {"zz", 0.0f}, {"0X3F800000", 1.0f}, {"0x3f800000", 1.0f},
			// Only the low 32 bits count.
			{"0x123f800000", 1.0f}};
		for (const auto& read : reads) EXPECT_EQ(Core::SceneReadHexFloat(read.text), read.value) << read.text;
		const float odd = 0.1f + 1e-9f;
		EXPECT_EQ(Core::SceneReadHexFloat(Core::SceneHexFloat(odd)), odd);
	}

	TEST_F(SceneTest, RoundTripKeepsTreeUuidsTransformsAndMeshBytes)
	{
		auto scene = std::make_shared<Scene>();
		const auto gltf = fs::path(OrvexTest::TestDataDir()) / "gltf" / "BoxTextured" / "BoxTextured.gltf";
		// This model comes from a file, so its limbs exist as soon as it is loaded again. Their
		// records have to find those limbs by uuid.
		auto fileModel = LoadModel(world, SceneTestWide(gltf));
		ASSERT_NE(fileModel, nullptr);
		fileModel->SetPosition(1.1f, -2.3f, 0.7f);
		auto box = CreateBox(world, 2.0f);
		ASSERT_NE(box, nullptr);
		box->SetRotation(10.3f, 20.7f, -30.1f);
		box->SetScale(0.3f, 1.7f, 2.9f);
		// Two colliders: the box's own, inline in the table, and one from a collider file.
		const WString colliderFile = At("round.phy");
		ASSERT_TRUE(box->collider);
		// Saving and loading the box's collider gives a second collider that knows its file, while
		// the box's own still has none. The two take different ways into the document.
		ASSERT_TRUE(box->collider->Save(colliderFile, 0));
		auto filed = LoadCollider(colliderFile);
		ASSERT_NE(filed, nullptr);
		auto camera = CreateCamera(world, PROJECTION_PERSPECTIVE);
		camera->SetRange(0.25f, 333.0f);
		auto light = CreatePointLight(world);
		light->SetColor(0.2f, 0.4f, 0.6f, 1.0f);
		auto pivot = CreatePivot(world);
		pivot->SetPosition(5.0f, 6.0f, 7.0f);
		auto kidA = CreatePivot(world);
		kidA->SetParent(pivot);
		kidA->SetPosition(0.1f, 0.2f, 0.3f);
		auto kidB = CreatePivot(world);
		kidB->SetParent(pivot);
		auto grandkid = CreatePivot(world);
		grandkid->SetParent(kidB);
		grandkid->SetHidden(true);
		kidB->SetCollider(filed);
		// Only the roots are listed. The kids and the grandkid are saved inside the records of
		// their parents.
		scene->entities = {fileModel, box, camera, light, pivot};

		ASSERT_TRUE(scene->Save(At("level.json")));
		const std::string first = SceneTestRead(dir / "level.json");
		ASSERT_TRUE(fs::exists(dir / "level.bin"));
		// A second save keeps the table positions of the first.
		ASSERT_TRUE(scene->Save(At("level.json")));
		// Equal bytes mean that saving the same scene twice neither appends records to the tables
		// nor renumbers them.
		EXPECT_EQ(SceneTestRead(dir / "level.json"), first);
		const Json document = Json::parse(first);
		// The box's mesh is number 1 although the file model was saved before it, so the file
		// model put no mesh of its own in the table.
		EXPECT_EQ(document["scene"]["entities"][1]["model"]["lods"], Json::parse(R"([{"meshes": [1]}])"));
		EXPECT_NE(first.back(), '\n');

		// A separate world takes the loaded scene, so its entities can carry the same uuids as the
		// originals, which are still alive.
		auto fresh = CreateWorld();
		auto loaded = LoadScene(fresh, At("level.json"));
		ASSERT_NE(loaded, nullptr);
		ASSERT_EQ(loaded->entities.size(), 5u);
		EXPECT_EQ(loaded->root, loaded->entities[0]);
		for (size_t i = 0; i < 5; ++i)
		{
			const auto& before = scene->entities[i];
			const auto& after = loaded->entities[i];
			EXPECT_EQ(after->GetUuid(), before->GetUuid());
			EXPECT_EQ(after->GetWorld(), fresh);
			// Transforms are compared bit by bit because the document stores them as the hex form
			// of their floats, which loses nothing.
			EXPECT_TRUE(SceneTestSameBits(&after->position.x, &before->position.x, 3)) << i;
			EXPECT_TRUE(SceneTestSameBits(&after->rotation.x, &before->rotation.x, 3)) << i;
			EXPECT_TRUE(SceneTestSameBits(&after->quaternion.x, &before->quaternion.x, 4)) << i;
			EXPECT_TRUE(SceneTestSameBits(&after->scale.x, &before->scale.x, 3)) << i;
			// The matrix is read as 16 floats in a row, beginning at its first row.
			EXPECT_TRUE(SceneTestSameBits(&after->matrix.i.x, &before->matrix.i.x, 16)) << i;
		}
		auto loadedFile = std::dynamic_pointer_cast<Model>(loaded->entities[0]);
		auto loadedBox = std::dynamic_pointer_cast<Model>(loaded->entities[1]);
		auto loadedCamera = std::dynamic_pointer_cast<Camera>(loaded->entities[2]);
		ASSERT_NE(loadedFile, nullptr);
		ASSERT_NE(loadedBox, nullptr);
		ASSERT_NE(loadedCamera, nullptr);
		ASSERT_NE(std::dynamic_pointer_cast<PointLight>(loaded->entities[3]), nullptr);
		EXPECT_EQ(loadedCamera->range.y, 333.0f);
		EXPECT_EQ(loaded->entities[3]->color, light->color);

		// The file model's limbs are matched, not made twice.
		EXPECT_EQ(loadedFile->kids.size(), fileModel->kids.size());
		// The size check above does not stop the test when it fails, so the shorter list limits
		// the loop.
		for (size_t i = 0; i < std::min(loadedFile->kids.size(), fileModel->kids.size()); ++i)
			EXPECT_EQ(loadedFile->kids[i]->GetUuid(), fileModel->kids[i]->GetUuid());

		// The loop below indexes both lists by the same number, so a difference here has to end
		// the test.
		ASSERT_EQ(loadedBox->lods[0]->meshes.size(), box->lods[0]->meshes.size());
		for (size_t m = 0; m < box->lods[0]->meshes.size(); ++m)
		{
			const auto& a = box->lods[0]->meshes[m];
			const auto& b = loadedBox->lods[0]->meshes[m];
			ASSERT_EQ(a->vertices.size(), b->vertices.size());
			// Whole vertices are compared as memory, so fields that the inline form drops, such as
			// displacement, must survive in the companion.
			EXPECT_EQ(std::memcmp(a->vertices.data(), b->vertices.data(), a->vertices.size() * sizeof(Vertex)), 0);
			EXPECT_EQ(a->indices, b->indices);
			EXPECT_EQ(a->polygonvertices, b->polygonvertices);
		}

		const auto& loadedPivot = loaded->entities[4];
		ASSERT_EQ(loadedPivot->kids.size(), 2u);
		EXPECT_EQ(loadedPivot->kids[0]->GetUuid(), kidA->GetUuid());
		EXPECT_TRUE(SceneTestSameBits(&loadedPivot->kids[0]->position.x, &kidA->position.x, 3));
		ASSERT_EQ(loadedPivot->kids[1]->kids.size(), 1u);
		EXPECT_EQ(loadedPivot->kids[1]->kids[0]->GetUuid(), grandkid->GetUuid());
		EXPECT_TRUE(loadedPivot->kids[1]->kids[0]->hidden);
		ASSERT_NE(loadedBox->collider, nullptr);
		// The collider record describes the shape as a compound of the box.
		const Aabb loadedShape = loadedBox->collider->GetBounds(), shape = box->collider->GetBounds();
		EXPECT_EQ(loadedShape.min, shape.min);
		EXPECT_EQ(loadedShape.max, shape.max);
		// This compares pointers: loading the scene must hand back the collider already loaded
		// from that file, not an equal one.
		EXPECT_EQ(loadedPivot->kids[1]->collider, filed);
		// Two colliders are in use, but the one with a file is named by its path, so just the
		// box's takes a place in the table.
		EXPECT_EQ(document["scene"]["colliders"].size(), 1u);
		// The uuid map reaches nested entities too, not just the roots.
		EXPECT_EQ(loaded->entitiesByUuid.at(grandkid->GetUuid()), loadedPivot->kids[1]->kids[0]);

		// The loaded scene saved again writes the same companion.
		ASSERT_TRUE(loaded->Save(At("again.json")));
		EXPECT_EQ(SceneTestRead(dir / "again.bin"), SceneTestRead(dir / "level.bin"));
	}

	TEST_F(SceneTest, EntityRecordsWriteHexTransformsAndReadMixedPositions)
	{
		auto pivot = CreatePivot(world);
		auto scene = std::make_shared<Scene>();
		Json record;
		// A record can be made without a companion stream. The scene is still passed, since it
		// holds the tables that records refer to.
		ASSERT_TRUE(pivot->Save(record, nullptr, scene, 0));
		EXPECT_EQ(record["position"], Json::parse(R"(["0x0", "0x0", "0x0"])"));
		EXPECT_EQ(record["quaternion"], Json::parse(R"(["0x0", "0x0", "0x0", "0x3f800000"])"));
		EXPECT_EQ(record["scale"], Json::parse(R"(["0x3f800000", "0x3f800000", "0x3f800000"])"));
		EXPECT_EQ(record["matrix"].size(), 16u);
		// An empty name and an empty list of kids are left out of the record.
		EXPECT_FALSE(record.contains("name"));
		EXPECT_FALSE(record.contains("kids"));

		auto loaded = LoadText(R"({"scene": {"entities": [
			{"uuid": "u1", "position": ["0x3f800000", 2, true], "color": [0.5, 0.5, 0.5], "name": "Door"}
		]}})");
		ASSERT_NE(loaded, nullptr);
		ASSERT_EQ(loaded->entities.size(), 1u);
		// The three elements take three ways: the hex string holds the bits of 1.0, the number is
		// used as it is, and true counts as 1.
		EXPECT_EQ(loaded->entities[0]->position, Vec3(1.0f, 2.0f, 1.0f));
		EXPECT_EQ(loaded->entities[0]->GetPosition(true), Vec3(1.0f, 2.0f, 1.0f));
		// A color of three numbers is not applied, so the entity stays white.
		EXPECT_EQ(loaded->entities[0]->color, Vec4(1.0f, 1.0f, 1.0f, 1.0f));
		EXPECT_EQ(loaded->entities[0]->name, u"Door");
		EXPECT_EQ(loaded->entities[0]->GetUuid(), "u1");
	}

	TEST_F(SceneTest, EmptyDocumentsAndKindsAndTableSlots)
	{
		auto empty = LoadText("{}");
		ASSERT_NE(empty, nullptr);
		EXPECT_TRUE(empty->entities.empty());
		EXPECT_EQ(empty->root, nullptr);
		// A document without a scene is an empty one, but a scene without a list of entities is an
		// error.
		EXPECT_EQ(LoadText(R"({"scene": {}})"), nullptr);

		// A mesh element of 5 corners and a material that fails leave slots; references after
		// them still find their records. "model" wins over "camera".
		auto scene = LoadText(R"({"scene": {
			"materials": [7, {}],
			"meshes": [{"polygonVertices": 5}, {"polygonVertices": 3, "material": 2,
				"vertices": [{"position": [1, 2, 3]}, {"position": [4, 5, 6]}, {"position": [7, 8, 9]}], "indices": [0, 1, 2]},
				{"vertexStride": 80, "vertexCount": 1, "vertices": 0}],
			"entities": [{"model": {"lods": [{"meshes": [2, 1, 9]}]}, "camera": {}}, {"model": {"path": "missing.gltf"}}, {"pointLight": {}}]
		}})");
		ASSERT_NE(scene, nullptr);
		ASSERT_EQ(scene->materials.size(), 2u);
		EXPECT_EQ(scene->materials[0], nullptr);
		ASSERT_NE(scene->materials[1], nullptr);
		ASSERT_EQ(scene->meshes.size(), 3u);
		EXPECT_EQ(scene->meshes[0], nullptr);
		ASSERT_NE(scene->meshes[1], nullptr);
		// Stride 80 is no vertex of this engine.
		EXPECT_EQ(scene->meshes[2], nullptr);
		// The mesh names material 2, which is slot 1 here. The failed first material keeps its
		// slot, otherwise the number would point past the table.
		EXPECT_EQ(scene->meshes[1]->material, scene->materials[1]);
		// Three records give two entities, since the model whose file does not exist makes none.
		// The light therefore moves up to index 1.
		ASSERT_EQ(scene->entities.size(), 2u);
		auto model = std::dynamic_pointer_cast<Model>(scene->entities[0]);
		ASSERT_NE(model, nullptr);
		// Of the references 2, 1 and 9 the first finds the triangle, the second an empty slot and
		// the third lies past the three records, so one mesh remains.
		ASSERT_EQ(model->lods[0]->meshes.size(), 1u);
		EXPECT_EQ(model->lods[0]->meshes[0]->vertices[2].position, Vec3(7.0f, 8.0f, 9.0f));
		EXPECT_NE(std::dynamic_pointer_cast<PointLight>(scene->entities[1]), nullptr);
	}

	TEST_F(SceneTest, BadFilesMakeNothingAndNameTheMember)
	{
		// This scene stays loaded through the test, to show that a failed Reload leaves its entity
		// where it was.
		auto earlier = LoadText(R"({"scene": {"entities": [{"uuid": "keep", "position": [1, 1, 1]}]}})", "earlier.json");
		ASSERT_NE(earlier, nullptr);
		auto mesh = SceneTestMesh();
		auto model = CreateModel(world);
		model->AddMesh(mesh, 0);
		auto good = std::make_shared<Scene>();
		good->entities = {model};
		ASSERT_TRUE(good->Save(At("good.json")));
		model.reset();
		good.reset();
		const std::string text = SceneTestRead(dir / "good.json");
		const std::string bin = SceneTestRead(dir / "good.bin");
		// Counted after the model and its scene were let go, so their release cannot shift the
		// number that failed loads are measured against.
		const size_t before = world->GetEntities().size();

		const auto edited = [&](const std::function<void(Json&)>& edit) {
			// Parsed afresh for each case, so a document carries one change and not those of the
			// cases before it.
			Json document = Json::parse(text);
			edit(document);
			return document.dump();
		};
		std::string nested = R"({"scene": {"entities": [)";
		// As many openings as closings follow, so the text is well-formed JSON and its depth alone
		// is what has to be refused.
		for (int i = 0; i < 100000; ++i) nested += R"({"kids": [)";
		for (int i = 0; i < 100000; ++i) nested += "]}";
		nested += "]}}";
		// The cases name the first member that cannot be used. With one byte cut off, the vertices
		// still fit and the indices do not, so indiceCount is named. A vertex count of 2147483648
		// is one more than a signed 32-bit number holds. In the list of kids the null is passed
		// over, and the error names element 1, the number 5.
		const struct
		{
			const char* what;
			std::string document;
			std::string companion;
			// Path of the member expected in the message, or an empty string when the message
			// names no place.
			const char* member;
		} cases[] = {
			{"companion cut short", text, bin.substr(0, bin.size() - 1), "/scene/meshes/0/indiceCount"},
			{"vertices past the end", edited([&](Json& d) { d["scene"]["meshes"][0]["vertices"] = bin.size() + 1; }), bin, "/scene/meshes/0/vertices"},
			{"vertex count 2^31", edited([](Json& d) { d["scene"]["meshes"][0]["vertexCount"] = 2147483648u; }), bin, "/scene/meshes/0/vertexCount"},
			{"index past the vertices", edited([](Json& d) { d["scene"]["meshes"][0]["vertexCount"] = 3; }), bin, "/scene/meshes/0/indices"},
			{"inline index past the vertices",
				R"({"scene": {"meshes": [{"vertices": [{}, {}, {}], "indices": [0, 1, 3]}], "entities": []}})", "", "/scene/meshes/0/indices/2"},
			{"rotation of numbers", edited([](Json& d) { d["scene"]["entities"][0]["rotation"] = {1, 2, 3}; }), bin, "/scene/entities/0/rotation/0"},
			{"kid of the wrong type", edited([](Json& d) { d["scene"]["entities"][0]["kids"] = {nullptr, 5}; }), bin, "/scene/entities/0/kids/1"},
			{"100,000 nested kids", nested, "", ""},
		};
		for (const auto& c : cases)
		{
			SceneTestWrite(dir / "bad.json", c.document);
			// Written for every case, even when empty, so no case can read the companion of the
			// one before.
			SceneTestWrite(dir / "bad.bin", c.companion);
			// Printing is on just for this load, so its error line lands in the captured output
			// and the Reload below stays quiet.
			SetPrintEnabled(true);
			::testing::internal::CaptureStdout();
			auto scene = LoadScene(world, At("bad.json"));
			const std::string printed = ::testing::internal::GetCapturedStdout();
			SetPrintEnabled(false);
			EXPECT_EQ(scene, nullptr) << c.what;
			const std::string line = "Error: Failed to load scene \"" + (dir / "bad.json").string() + "\"";
			// The line break belongs to the text searched for, so a longer path that merely begins
			// with the expected one does not pass.
			EXPECT_NE(printed.find(line + (*c.member ? std::string(" at ") + c.member : std::string()) + "\n"), std::string::npos)
				<< c.what << ": " << printed;
			EXPECT_EQ(world->GetEntities().size(), before) << c.what;
			EXPECT_FALSE(earlier->Reload(At("bad.json"))) << c.what;
			EXPECT_EQ(earlier->entities[0]->position, Vec3(1.0f, 1.0f, 1.0f)) << c.what;
		}

		// The document cut anywhere: a null scene, nothing made.
		SceneTestWrite(dir / "bad.bin", bin);
		// Each cut is shorter than the text, from the empty file at 0 upward, so the document is
		// never complete. The companion is whole here, which leaves the document as the one cause
		// of failure.
		for (size_t cut = 0; cut < text.size(); cut += 10)
		{
			SceneTestWrite(dir / "bad.json", text.substr(0, cut));
			EXPECT_EQ(LoadScene(world, At("bad.json")), nullptr) << cut;
			EXPECT_EQ(world->GetEntities().size(), before) << cut;
		}
	}

	TEST_F(SceneTest, ReloadAppliesRecordsOfTheSameUuids)
	{
		auto scene = LoadText(R"({"scene": {"entities": [{"uuid": "a", "position": [1, 0, 0], "kids": [{"uuid": "k"}]}]}})");
		ASSERT_NE(scene, nullptr);
		SceneTestWrite(dir / "next.json", R"({"scene": {"entities": [{"uuid": "a", "position": [2, 0, 0],
			"kids": [{"uuid": "k", "position": [0, 3, 0]}]}, {"uuid": "other"}, {"position": [9, 9, 9]}]}})");
		const size_t before = world->GetEntities().size();
		ASSERT_TRUE(scene->Reload(At("next.json")));
		// The record with an unknown uuid and the one with no uuid make nothing: a reload changes
		// entities of the scene and adds none.
		EXPECT_EQ(world->GetEntities().size(), before);
		EXPECT_EQ(scene->entities[0]->position, Vec3(2.0f, 0.0f, 0.0f));
		ASSERT_EQ(scene->entities[0]->kids.size(), 1u);
		// The kid is matched by its own uuid inside its parent's record.
		EXPECT_EQ(scene->entities[0]->kids[0]->position, Vec3(0.0f, 3.0f, 0.0f));
		EXPECT_FALSE(scene->Reload(At("missing.json")));
	}

	TEST_F(SceneTest, SavesReplaceBothFilesOrNeither)
	{
		auto model = CreateModel(world);
		model->AddMesh(SceneTestMesh(), 0);
		auto scene = std::make_shared<Scene>();
		scene->entities = {model};
		ASSERT_TRUE(scene->Save(At("s.json")));
		const std::string document = SceneTestRead(dir / "s.json");
		const std::string companion = SceneTestRead(dir / "s.bin");
		// A companion that is not there would read as empty, and the comparison further down would
		// then prove nothing.
		ASSERT_FALSE(companion.empty());

		// A folder in the companion's place: neither file is touched.
		fs::rename(dir / "s.bin", dir / "kept.bin");
		fs::create_directory(dir / "s.bin");
		// The move makes the new document differ from the old one, so writing it in spite of the
		// failure would be noticed.
		model->SetPosition(4.0f, 0.0f, 0.0f);
		EXPECT_FALSE(scene->Save(At("s.json")));
		EXPECT_EQ(SceneTestRead(dir / "s.json"), document);
		fs::remove(dir / "s.bin");
		fs::rename(dir / "kept.bin", dir / "s.bin");

		// A record that fails halfway: both old files stay, no temporary is left.
		class FailingPivot : public Pivot
		{
		public:
			bool Save(Json&, const std::shared_ptr<Stream>&, const std::shared_ptr<Scene>&, int32_t) override
			{
				// The exception must not leave Scene::Save, which has to turn it into a result of
				// false.
				throw std::runtime_error("Stream write error.");
			}
		};
		// Placed last, so the model's record and its mesh have already been saved when the failure
		// comes.
		scene->entities.push_back(std::make_shared<FailingPivot>());
		EXPECT_FALSE(scene->Save(At("s.json")));
		EXPECT_EQ(SceneTestRead(dir / "s.json"), document);
		EXPECT_EQ(SceneTestRead(dir / "s.bin"), companion);
		// The two entries are s.json and s.bin, so a leftover temporary would make it three.
		EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
		EXPECT_FALSE(scene->Save(At("no/such/folder/s.json")));
		scene->entities.pop_back();

		// Without a companion the meshes go inline and an old companion goes away.
		ASSERT_TRUE(scene->Save(At("s.json"), SAVE_ASCII));
		// The companion of the earlier save would no longer belong to this document, so a save
		// that needs none removes it.
		EXPECT_FALSE(fs::exists(dir / "s.bin"));
		auto loaded = LoadScene(CreateWorld(), At("s.json"));
		ASSERT_NE(loaded, nullptr);
		auto back = std::dynamic_pointer_cast<Model>(loaded->entities[0]);
		ASSERT_NE(back, nullptr);
		const auto& a = model->lods[0]->meshes[0]->vertices;
		const auto& b = back->lods[0]->meshes[0]->vertices;
		ASSERT_EQ(a.size(), b.size());
		for (size_t i = 0; i < a.size(); ++i)
		{
			EXPECT_EQ(b[i].position, a[i].position);
			EXPECT_EQ(b[i].normal, a[i].normal);
			EXPECT_EQ(b[i].texcoords.x, a[i].texcoords.x);
			EXPECT_EQ(b[i].texcoords.y, a[i].texcoords.y);
			EXPECT_EQ(b[i].tangent, a[i].tangent);
			EXPECT_EQ(b[i].bitangent, a[i].bitangent);
			EXPECT_EQ(b[i].boneweights, a[i].boneweights);
			EXPECT_EQ(std::memcmp(b[i].boneindices, a[i].boneindices, 4), 0);
			// What the inline form does not carry comes back as in a new vertex.
			EXPECT_EQ(b[i].color, Vertex().color);
			EXPECT_EQ(b[i].texcoords.z, 0.0f);
			EXPECT_EQ(b[i].displacement, Vertex().displacement);
		}
		EXPECT_EQ(back->lods[0]->meshes[0]->indices, model->lods[0]->meshes[0]->indices);
	}

	TEST_F(SceneTest, ModelRecordsReferToMeshesMaterialsOrTheirFile)
	{
		auto model = CreateModel(world);
		auto material = CreateMaterial();
		auto first = SceneTestMesh();
		first->SetMaterial(material);
		model->AddMesh(first, 0);
		model->AddMesh(SceneTestMesh(), 0);
		// The added level has no meshes and shows up below as an empty object, which keeps the
		// number of levels.
		model->AddLod();
		auto scene = std::make_shared<Scene>();
		Json record;
		ASSERT_TRUE(model->Save(record, nullptr, scene, 0));
		EXPECT_EQ(record["model"]["lods"], Json::parse(R"([{"meshes": [1, 2]}, {}])"));
		EXPECT_FALSE(record["model"].contains("path"));
		EXPECT_EQ(record["model"]["isLimb"], false);
		// The record was made without writing a file: the tables fill up in the scene's own
		// document as models are saved into it.
		EXPECT_EQ((*scene->document)["scene"]["meshes"][0]["material"], 1);
		EXPECT_EQ((*scene->document)["scene"]["meshes"][0]["polygonVertices"], 3);

		// A new scene starts with empty tables, so the check that no meshes were written is not
		// disturbed by the save above.
		auto skipping = std::make_shared<Scene>();
		Json references;
		ASSERT_TRUE(model->Save(references, nullptr, skipping, SAVE_SKIP_MESHES));
		// Without the meshes each reference becomes an object that names just the material, with
		// null for the mesh that has none.
		EXPECT_EQ(references["model"]["lods"], Json::parse(R"([{"meshes": [{"material": 1}, {"material": null}]}, {}])"));
		EXPECT_FALSE((*skipping->document)["scene"].contains("meshes"));

		// A file below the application's folder is written relative to it.
		const fs::path folder = fs::path(Utf16ToUtf8(AppDir())) / ("SceneTest-" + std::to_string(getpid()));
		fs::create_directories(folder);
		fs::copy_file(fs::path(OrvexTest::TestDataDir()) / "gltf" / "BoxTextured" / "BoxTextured.gltf", folder / "crate.gltf",
			fs::copy_options::overwrite_existing);
		auto crate = LoadModel(world, SceneTestWide(folder / "crate.gltf"));
		ASSERT_NE(crate, nullptr);
		Json file;
		ASSERT_TRUE(crate->Save(file, nullptr, scene, 0));
		// The record is complete by now and the check below needs just the folder's name.
		fs::remove_all(folder);
		EXPECT_EQ(file["model"]["path"], folder.filename().string() + "/crate.gltf");
	}
}

namespace Orvex
{
	TEST_F(SceneTest, SavedProbeLoadsAsAProbe)
	{
		auto probe = CreateProbe(world);
		probe->SetPosition(1.0f, 2.0f, 3.0f);
		probe->SetRange(0.5f, 40.0f);
		auto scene = std::make_shared<Scene>();
		scene->entities = {probe};
		ASSERT_TRUE(scene->Save(At("probe.json")));
		auto loaded = LoadScene(CreateWorld(), At("probe.json"));
		ASSERT_NE(loaded, nullptr);
		ASSERT_EQ(loaded->entities.size(), 1u);
		auto back = std::dynamic_pointer_cast<Probe>(loaded->entities[0]);
		// The cast fails if the record came back as another kind of entity, even with the right
		// uuid and position.
		ASSERT_NE(back, nullptr);
		EXPECT_EQ(back->GetUuid(), probe->GetUuid());
		EXPECT_EQ(back->position, probe->position);
		EXPECT_EQ(back->GetRange(), probe->GetRange());
	}

	TEST_F(SceneTest, WorldSavesItsRootsAndGravity)
	{
		auto parent = CreatePivot(world);
		auto kid = CreatePivot(world);
		kid->SetParent(parent);
		auto other = CreatePivot(world);
		ASSERT_TRUE(world->Save(At("world.json")));
		const Json document = Json::parse(SceneTestRead(dir / "world.json"));
		const Json& gravity = document["worldSettings"]["gravity"];
		ASSERT_EQ(gravity.size(), 3u);
		// Gravity is stored as plain numbers, unlike the hex strings of the entity transforms.
		// Reading a string as a float would throw here.
		EXPECT_EQ(gravity[1].get<float>(), world->gravity.y);
		// Three entities are in the world, but the kid is written inside its parent, which leaves
		// two roots.
		ASSERT_EQ(document["scene"]["entities"].size(), 2u);
		EXPECT_EQ(document["scene"]["entities"][0]["kids"][0]["uuid"], std::string(kid->GetUuid()));
		EXPECT_FALSE(world->Save(At("missing/world.json")));
	}
}

namespace Orvex
{
	namespace
	{
		// Scenes whose records carry scripts, script properties and actors.
		class SceneScriptTest : public Testing::EntityScriptTest
		{
		protected:
			void SetUp() override
			{
				EntityScriptTest::SetUp();
				// The scripts append to this global, and appending to nil is an error in Lua, so
				// it has to be a string before any of them runs.
				ASSERT_EQ(Run("log = ''"), "");
			}

			// A script whose "Start" and "Load" add "S<tag> " and "L<tag> " to the global log.
			std::string Logger(const std::string& tag)
			{
				// Running the file only defines the two functions. The log grows when they are
				// called, so it shows the order of the calls and not of the loading.
				Write(tag + ".lua", "function entity:Start() log = log .. 'S" + tag + " ' end\n"
					"function entity:Load() log = log .. 'L" + tag + " ' end\n");
				return (folder / (tag + ".lua")).string();
			}

			std::shared_ptr<Scene> Load(const Json& document, int32_t flags = 0)
			{
				const auto path = folder / "scene.json";
				// The unnamed stream is destroyed at the end of this statement, which closes the
				// file before LoadScene opens it.
				std::ofstream(path) << document.dump();
				return LoadScene(world, Utf8ToUtf16(path.string()), flags);
			}
		};
	}

	TEST_F(SceneScriptTest, KidsStartAfterTheirParentAndEveryStartComesBeforeAnyLoad)
	{
		// The empty luaState matters: "Load" is called for records that have one, even with no
		// properties in it.
		Json document = {{"scene", {{"entities", Json::array({
			{{"scripts", {Logger("a")}}, {"luaState", Json::object()}, {"kids", Json::array({{{"scripts", {Logger("k")}}, {"luaState", Json::object()}}})}},
			{{"scripts", {Logger("b")}}, {"luaState", Json::object()}},
		})}}}};
		auto scene = Load(document);
		ASSERT_NE(scene, nullptr);
		// Two passes in the same order, parent, kid, then the next root: first each "Start", then
		// each "Load".
		EXPECT_EQ(Eval("log"), "Sa Sk Sb La Lk Lb ");
		ASSERT_EQ(scene->entities.size(), 2u);
		EXPECT_EQ(scene->entities[0]->kids[0]->scripts.size(), 1u);

		ASSERT_EQ(Run("log = ''"), "");
		// The flag drops the first pass and leaves the second as it was.
		ASSERT_NE(Load(document, LOAD_SKIP_START_CALL), nullptr);
		EXPECT_EQ(Eval("log"), "La Lk Lb ");
	}

	TEST_F(SceneScriptTest, ABadRecordAnywhereRunsNoScript)
	{
		// This script also logs while its file runs, so an empty log shows that the file was not
		// even executed, not just that "Start" was held back.
		Write("eager.lua", "log = log .. 'ran '\nfunction entity:Start() log = log .. 'S ' end\n");
		const Json document = {{"scene", {{"entities", Json::array({
			{{"scripts", {(folder / "eager.lua").string()}}, {"luaState", Json::object()}},
			{{"rotation", {1, 2, 3}}},
		})}}}};
		const size_t before = world->GetEntities().size();
		// The faulty record comes after the one with the script, so scripts have to wait until the
		// last record has been read.
		EXPECT_EQ(Load(document), nullptr);
		EXPECT_EQ(Eval("log"), "");
		EXPECT_EQ(world->GetEntities().size(), before);
	}

	TEST_F(SceneScriptTest, ScriptPropertiesNameEntitiesOfTheSceneByUuid)
	{
		const std::string target = "0c8e3f5a-1b2c-4d3e-8f90-a1b2c3d4e5f6";
		const std::string outside = "99999999-1b2c-4d3e-8f90-a1b2c3d4e5f6";
		Write("holder.lua", "function entity:Load() seen = self.speed end\n");
		// The holder stands before the entity it names, so the uuid can be turned into an entity
		// only once the whole list is made.
		Json document = {{"scene", {{"entities", Json::array({
			{{"scripts", {(folder / "holder.lua").string()}},
				{"luaState", {{"target", target}, {"gone", outside}, {"speed", 5}, {"label", "door"}}}},
			{{"uuid", target}},
		})}}}};
		auto scene = Load(document);
		ASSERT_NE(scene, nullptr);
		ASSERT_EQ(scene->entities.size(), 2u);
		SetGlobal("holder", scene->entities[0]);
		SetGlobal("target", scene->entities[1]);
		EXPECT_EQ(Eval("holder.target == target"), "true");
		// The value is the entity itself, with its methods.
		EXPECT_EQ(Eval("holder.target:GetAirborne()"), "false");
		// Text in the form of a uuid that no entity of the scene has becomes nil, while other
		// text, as in the label, stays a string.
		EXPECT_EQ(Eval("holder.gone"), "nil");
		EXPECT_EQ(Eval("holder.label"), "door");
		// The properties are in place before "Load" runs.
		EXPECT_EQ(Eval("seen"), "5");
		// The stored properties are used up by the load and not kept with the scene.
		EXPECT_TRUE(scene->luaStates.empty());
	}

	TEST_F(SceneScriptTest, RoundTripCarriesScriptsAndActors)
	{
		const std::string script = Logger("m");
		auto entity = Make();
		// With false the script is attached without calling "Start", so the one "Sm " found in the
		// log later belongs to the load.
		ASSERT_TRUE(entity->AttachScript(Utf8ToUtf16(script), false));
		auto mover = std::make_shared<Mover>();
		mover->movement = Vec3(0.0f, 0.0f, 60.0f);
		mover->rotation = Vec3(0.0f, 90.0f, 0.0f);
		// The entity holds its actor weakly: the maker keeps it.
		auto made = CreateActor(entity);
		made->AddComponent(mover);
		auto scene = std::make_shared<Scene>();
		scene->entities = {entity};
		const WString path = Utf8ToUtf16((folder / "actors.json").string());
		ASSERT_TRUE(scene->Save(path));
		Json saved = Json::parse(std::ifstream(folder / "actors.json"));
		EXPECT_EQ(saved["scene"]["entities"][0]["scripts"], Json::array({script}));
		EXPECT_EQ(saved["scene"]["entities"][0]["actor"]["components"][0]["class"], "Mover");

		world = CreateWorld();
		// The new world's clock takes the test's own time and sleep functions, as it must before
		// the Update below.
		world->clock->SetTimeSource(&Testing::EntityScriptMicroseconds, &Testing::EntityScriptSleep);
		auto loaded = LoadScene(world, path);
		ASSERT_NE(loaded, nullptr);
		ASSERT_EQ(loaded->entities.size(), 1u);
		const auto& back = loaded->entities[0];
		EXPECT_EQ(back->scripts, std::vector<WString>{Utf8ToUtf16(script)});
		// Started once; no "luaState", so no "Load".
		EXPECT_EQ(Eval("log"), "Sm ");
		auto actor = GetActor(back);
		ASSERT_TRUE(actor && actor->mover);
		// An entity does not keep its actor alive, so the loaded scene has to hold it.
		EXPECT_EQ(loaded->actors.size(), 1u);
		EXPECT_EQ(actor->entity, back);
		EXPECT_EQ(actor->mover->movement, mover->movement);
		EXPECT_EQ(actor->mover->rotation, mover->rotation);
		EXPECT_TRUE(actor->mover->started);
		world->Update(60, 0, 1, 1);
		// A movement of 60 a second over one step of a 60th of a second gives 1.
		EXPECT_NEAR(back->GetPosition(true).z, 1.0f, 1e-5f);

		// A reload of the same file attaches nothing more and starts nothing.
		ASSERT_TRUE(loaded->Reload(path));
		EXPECT_EQ(back->scripts.size(), 1u);
		EXPECT_EQ(Eval("log"), "Sm ");
		// The same actor, not a new one with equal values: the reload goes into the components
		// that are already there.
		EXPECT_EQ(GetActor(back), actor);
		EXPECT_EQ(actor->components.size(), 1u);
	}

	TEST_F(SceneScriptTest, ScriptsMakeSaveLoadAndReloadScenes)
	{
		const std::string path = (folder / "scripted.json").string();
		// The raw string is closed and opened again around each path, so that the path stands
		// between the quotes of the Lua call. The globals set here are read by the checks below,
		// while the locals end with the script.
		ASSERT_EQ(Run(R"(
			local made = Scene()
			local pivot = CreatePivot(CreateWorld())
			made.entities = {pivot, CreatePivot(CreateWorld())}
			saved = made:Save(")" + path + R"(")
			first = pivot
			loaded = LoadScene(CreateWorld(), ")" + path + R"(")
			reloaded = loaded:Reload(")" + path + R"(")
			missing = LoadScene(CreateWorld(), ")" + path + R"(.none")
			empty = #Scene().entities
		)"), "");
		EXPECT_EQ(Eval("saved"), "true");
		EXPECT_EQ(Eval("#loaded.entities"), "2");
		// Lua counts from 1, so this is the first entity. Loading made a new one instead of
		// handing back the pivot that was saved.
		EXPECT_EQ(Eval("loaded.entities[1] ~= first"), "true");
		// Entities reach scripts as their own kind.
		EXPECT_EQ(Eval("loaded.entities[2]:Copy() ~= nil"), "true");
		EXPECT_EQ(Eval("reloaded"), "true");
		EXPECT_EQ(Eval("missing"), "nil");
		EXPECT_EQ(Eval("empty"), "0");
		EXPECT_EQ(Eval("loaded:debug().path"), path);
		EXPECT_EQ(Eval("#loaded:debug().entities"), "2");
	}
}
