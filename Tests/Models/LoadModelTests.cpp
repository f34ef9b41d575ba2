#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Classes/Assets/Texture.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Entities/World.h"
#include "Classes/Files/File.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/Path.h"
#include "Classes/Models/LoadModel.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBase.h"
#include "../Scripting/ScriptTestSupport.h"
#include "TestPaths.h"

using namespace Orvex;

namespace
{
	std::vector<std::string> LoadModelTestPrinted(const std::function<void()>& call)
	{
		testing::internal::CaptureStdout();
		call();
		std::istringstream text(testing::internal::GetCapturedStdout());
		std::vector<std::string> lines;
		for (std::string line; std::getline(text, line);)
		{
			// Materials made by a load may name their shader families.
			if (line.find("Shaders/") == std::string::npos) lines.push_back(line);
		}
		return lines;
	}

	WString LoadModelTestWide(const std::filesystem::path& path)
	{
		return Utf8ToUtf16(path.string());
	}

	// A folder of its own as the current one, holding copies of the shared sample models.
	class LoadModelTest : public Testing::ScriptTest
	{
	protected:
		std::filesystem::path folder;

		void SetUp() override
		{
			Testing::ScriptTest::SetUp();
			std::string pattern = (std::filesystem::temp_directory_path() / "LoadModelTest.XXXXXX").string();
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			folder = pattern;
			ASSERT_TRUE(ChangeDir(LoadModelTestWide(folder)));
		}

		void TearDown() override
		{
			GetGameEngine()->changedmeshes.clear();
			Testing::ScriptTest::TearDown();
			std::filesystem::remove_all(folder);
		}

		std::filesystem::path Sample(const std::string& name, const std::string& as)
		{
			std::filesystem::create_directories((folder / as).parent_path());
			std::filesystem::copy_file(std::filesystem::path(OrvexTest::TestDataDir()) / "gltf" / name / (name + ".gltf"), folder / as);
			return folder / as;
		}

		static const std::vector<std::shared_ptr<Mesh>>& Meshes(const std::shared_ptr<Entity>& entity, size_t level = 0)
		{
			return std::dynamic_pointer_cast<Model>(entity)->lods.at(level)->meshes;
		}
	};
}

TEST_F(LoadModelTest, OnePathGivesOneSharedAsset)
{
	const WString path = LoadModelTestWide(Sample("Box", "models/Box.gltf"));
	std::shared_ptr<Model> first, upper, relative;
	const auto printed = LoadModelTestPrinted([&] {
		first = LoadModel(nullptr, path);
		upper = LoadModel(nullptr, path.Upper().Replace(LoadModelTestWide(folder).Upper(), LoadModelTestWide(folder)));
		relative = LoadModel(nullptr, u"./models/../models/box.GLTF");
	});
	EXPECT_EQ(printed, std::vector<std::string>{"Loading model \"models/Box.gltf\""});
	ASSERT_NE(first, nullptr);
	ASSERT_NE(upper, nullptr);
	ASSERT_NE(relative, nullptr);
	EXPECT_NE(first, upper);
	EXPECT_EQ(first->base, upper->base);
	EXPECT_EQ(first->base, relative->base);
	EXPECT_EQ(first->base->path, path);
	EXPECT_TRUE(first->isAssetRoot);
	EXPECT_NE(first, first->base->model);
	// Instances share the template's meshes, down the hierarchy.
	ASSERT_EQ(first->kids.size(), 1u);
	EXPECT_EQ(Meshes(first->kids[0]), Meshes(first->base->model->kids[0]));
	EXPECT_EQ(Meshes(upper->kids[0]), Meshes(first->kids[0]));

	// Unmanaged loads read the file again and stay out of the cache.
	std::shared_ptr<Model> unmanaged;
	const auto again = LoadModelTestPrinted([&] { unmanaged = LoadModel(nullptr, path, LOAD_UNMANAGED); });
	EXPECT_EQ(again, std::vector<std::string>{"Loading model \"models/Box.gltf\""});
	ASSERT_NE(unmanaged, nullptr);
	EXPECT_NE(unmanaged->base, first->base);
	EXPECT_EQ(FindLoadedAsset(path), first->base);

	// The asset goes with its last holder, and its cache entry with it.
	std::weak_ptr<ModelBase> base = first->base;
	const auto released = LoadModelTestPrinted([&] { first = upper = relative = nullptr; });
	EXPECT_EQ(released, std::vector<std::string>{"Deleting model \"models/Box.gltf\""});
	EXPECT_TRUE(base.expired());
	EXPECT_EQ(FindLoadedAsset(path), nullptr);
}

TEST_F(LoadModelTest, FailuresNameTheirPath)
{
	std::shared_ptr<Model> model;
	EXPECT_EQ(LoadModelTestPrinted([&] { model = LoadModel(nullptr, u"missing/none.gltf"); }),
		(std::vector<std::string>{"Loading model \"missing/none.gltf\"", "Error: Failed to load model \"missing/none.gltf\""}));
	EXPECT_EQ(model, nullptr);
	EXPECT_TRUE(LoadModelTestPrinted([&] { model = LoadModel(nullptr, u"missing/none.gltf", LOAD_QUIET); }).empty());

	// Data no reader takes.
	std::filesystem::create_directories(folder / "bad");
	std::ofstream(folder / "bad" / "x.gltf") << "not a model";
	EXPECT_EQ(LoadModelTestPrinted([&] { model = LoadModel(nullptr, u"bad/x.gltf"); }).back(), "Error: Failed to load model \"bad/x.gltf\"");
	EXPECT_EQ(FindLoadedAsset(u"bad/x.gltf"), nullptr);

	// Another kind of asset cached under the path keeps its entry, and the model is read for
	// itself all the same.
	const WString path = LoadModelTestWide(Sample("Triangle", "t.gltf"));
	auto texture = std::make_shared<Texture>();
	texture->SetPath(path);
	texture->RegisterLoadedAsset();
	EXPECT_EQ(LoadModelTestPrinted([&] { model = LoadModel(nullptr, path); }).front(), "Loading model \"t.gltf\"");
	EXPECT_NE(model, nullptr);
	EXPECT_EQ(FindLoadedAsset(path), texture);
	texture->SetPath(WString());
}

TEST_F(LoadModelTest, LevelFilesBesideTheModel)
{
	// Level 2 is missing, so level 3 is never looked for; a level file looks for none of its own.
	Sample("Triangle", "a.gltf");
	Sample("TriangleWithoutIndices", "a_LOD1.gltf");
	Sample("Triangle", "a_LOD1_LOD1.gltf");
	Sample("Triangle", "a_LOD3.gltf");
	std::shared_ptr<Model> model;
	const auto printed = LoadModelTestPrinted([&] { model = LoadModel(nullptr, u"a.gltf"); });
	ASSERT_NE(model, nullptr);
	// The level's own asset is let go once its meshes are in.
	EXPECT_EQ(printed, (std::vector<std::string>{"Loading model \"a.gltf\"", "Loading model \"a_LOD1.gltf\"", "Deleting model \"a_LOD1.gltf\""}));
	ASSERT_EQ(model->lods.size(), 2u);
	EXPECT_EQ(model->lods[0]->meshes.at(0)->indices, (std::vector<uint32_t>{2, 1, 0}));
	EXPECT_EQ(model->lods[1]->meshes.at(0)->indices, (std::vector<uint32_t>{0, 2, 1}));
	// Without the search only the file itself.
	EXPECT_EQ(LoadModel(nullptr, u"a.gltf", LOAD_UNMANAGED | LOAD_NO_LODS)->lods.size(), 1u);
}

TEST_F(LoadModelTest, StreamsAndWorlds)
{
	const WString path = LoadModelTestWide(Sample("Triangle", "t.gltf"));
	auto world = CreateWorld();
	const auto model = LoadModel(world, ReadFile(path));
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(model->GetWorld(), world);
	EXPECT_EQ(model->base->path, path);
	// Never cached: a path load reads the file.
	EXPECT_EQ(FindLoadedAsset(path), nullptr);

	// What the asset says of occlusion culling, each instance takes.
	model->base->occlusionculling = true;
	EXPECT_TRUE(model->base->Instantiate(nullptr)->GetOcclusionCulling());
	EXPECT_EQ(model->base->Copy(), nullptr);
	model->base->SetPath(WString());
}

TEST_F(LoadModelTest, SceneRecordsFillLevelsFromTheSceneMeshes)
{
	const std::vector<std::shared_ptr<Mesh>> meshes = {CreateMesh(3, {}, {}), CreateMesh(3, {}, {}), CreateMesh(3, {}, {})};
	const auto record = nlohmann::json::parse(R"({"model": {"lods": [{"meshes": [1, 2, 0, 4, "x", 2.9]}, {"meshes": [3]}]}})");
	auto model = CreateModel(nullptr);
	ASSERT_TRUE(LoadModelRecord(*model, record, meshes, 0));
	ASSERT_EQ(model->lods.size(), 2u);
	EXPECT_EQ(model->lods[0]->meshes, (std::vector<std::shared_ptr<Mesh>>{meshes[0], meshes[1], meshes[1]}));
	EXPECT_EQ(model->lods[1]->meshes, std::vector<std::shared_ptr<Mesh>>{meshes[2]});

	// Applied again to a model that exists, the levels stay.
	auto again = CreateModel(nullptr);
	EXPECT_TRUE(LoadModelRecord(*again, record, meshes, LOAD_RELOAD));
	EXPECT_EQ(again->lods.size(), 1u);
	// Levels the model has already are kept; references that are no positions are skipped.
	const auto references = nlohmann::json::parse(R"({"model": {"lods": [{"meshes": [{"path": "x"}]}, {}]}})");
	EXPECT_TRUE(LoadModelRecord(*model, references, meshes, 0));
	EXPECT_EQ(model->lods.size(), 3u);
	EXPECT_FALSE(LoadModelRecord(*model, nlohmann::json::parse(R"({"entity": {}})"), meshes, 0));
}

TEST_F(LoadModelTest, ScriptsLoadModels)
{
	Sample("Box", "Box.gltf");
	ASSERT_EQ(Run("world = CreateWorld() a = LoadModel(world, 'Box.gltf') b = LoadModel(nil, 'Box.gltf', 1)"), "");
	EXPECT_EQ(Eval("Model(a) == a and Model(b) == b"), "true");
	EXPECT_EQ(Eval("LoadModel(world, 'none.gltf', 4)"), "nil");
	// The global "ModelBase" casts: a model is an entity, not a model base.
	EXPECT_EQ(Eval("ModelBase(a)"), "nil");
	// The single root's placeholder.
	EXPECT_EQ(Eval("#a.lods[1].meshes"), "1");
}
