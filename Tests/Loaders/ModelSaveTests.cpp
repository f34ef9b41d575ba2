#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Classes/Core/Mutex.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/SaveFlags.h"
#include "Classes/Loaders/Plugin.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "LoadersTestSupport.h"
#include "Platform/SharedLibrary.h"
#include "TextureTestSupport.h"

using namespace Orvex;
using namespace TextureTest;
using LoadersTest::PrintedLines;
using LoadersTest::TestEntry;
using nlohmann::json;

namespace
{
	const std::string ModelSaveTestHere = std::filesystem::current_path().string();

	// Loads a saving plug-in with the information text given: the test holds the library open
	// itself first, so the text it sets is the one the engine reads.
	std::shared_ptr<Plugin> ModelSaveTestPlugin(const char* name, const std::string& info)
	{
		void* library = Platform::OpenLibrary(ModelSaveTestHere + "/Plugins/" + name + ".so");
		EXPECT_NE(library, nullptr);
		reinterpret_cast<void (*)(const char*)>(Platform::FindSymbol(library, "TestSetInfo"))(info.c_str());
		std::shared_ptr<Plugin> plugin = LoadPlugin(WString(std::string("Plugins/") + name), LOAD_QUIET);
		Platform::CloseLibrary(library);
		EXPECT_NE(plugin, nullptr) << name;
		return plugin;
	}

	std::string ModelSaveTestText(const std::filesystem::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// A model with a triangle and a kid with a triangle of its own, one unit further along x.
	std::shared_ptr<Model> ModelSaveTestModel()
	{
		auto model = CreateModel(nullptr);
		model->name = u"parent";
		for (int n = 0; n < 2; ++n)
		{
			auto target = model;
			if (n == 1)
			{
				target = CreateModel(nullptr);
				target->name = u"kid";
				target->SetParent(model, false);
				target->SetPosition(1.0f, 0.0f, 0.0f);
			}
			auto mesh = target->AddMesh(3, 0);
			mesh->AddVertex(0, 0, 0);
			mesh->AddVertex(1, 0, 0);
			mesh->AddVertex(0, 1, 0);
			mesh->AddPrimitive(0, 1, 2, 0);
		}
		return model;
	}

	// True when another thread can take the plug-in's lock within a few seconds.
	bool ModelSaveTestLockFree(Plugin& plugin)
	{
		auto done = std::make_shared<std::atomic<bool>>(false);
		std::thread taker([mutex = plugin.GetMutex(), done] {
			mutex->Lock();
			mutex->Unlock();
			*done = true;
		});
		for (int i = 0; i < 500 && !*done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
		if (*done)
			taker.join();
		else
			taker.detach();
		return *done;
	}

	class ModelSaveTest : public TempDirTest
	{
	};
}

// The extension picks the writer after lower-casing; without one (and no plug-in listing the
// empty text) the save fails with the exact line. SAVE_QUIET silences every line.
TEST_F(ModelSaveTest, TheExtensionChoosesTheWriter)
{
	auto model = ModelSaveTestModel();
	struct Case
	{
		const char* name;
		bool saved;
		const char* start;
		const char* error;
	};
	for (const Case& c : {Case{"a.GLB", true, "glTF", nullptr}, Case{"b.Gltf", true, "{", nullptr}, Case{"c.OBJ", true, "# Exported from Orvex\r\n", nullptr},
			 Case{"noextension", false, nullptr, "Error: No plugin found for file extension ."}, Case{"d.xyz", false, nullptr, "Error: No plugin found for file extension xyz."}})
	{
		SCOPED_TRACE(c.name);
		for (const int32_t flags : {0, int32_t(SAVE_QUIET)})
		{
			const auto path = dir / (std::to_string(flags) + c.name);
			bool saved = !c.saved;
			const auto lines = PrintedLines([&] { saved = model->Save(Wide(path), flags); });
			EXPECT_EQ(saved, c.saved);
			std::vector<std::string> expected;
			if (flags == 0)
			{
				expected.push_back("Saving model \"" + path.string() + "\"");
				if (c.error != nullptr) expected.push_back(c.error);
			}
			EXPECT_EQ(lines, expected);
			if (c.start != nullptr) EXPECT_EQ(ModelSaveTestText(path).rfind(c.start, 0), 0u);
			else EXPECT_FALSE(std::filesystem::exists(path));
		}
	}
}

// The first loaded plug-in whose list holds the lower-case extension exactly saves; a list entry
// in capitals or of another type never matches.
TEST_F(ModelSaveTest, TheFirstPluginListingTheExtensionSaves)
{
	auto capitals = ModelSaveTestPlugin("OtherSaveModelPlugin", R"({"plugin": {"saveModelExtensions": ["XYZ", 5, null]}})");
	auto listing = ModelSaveTestPlugin("SaveModelPlugin", R"({"plugin": {"saveModelExtensions": [7, "xyz"]}})");
	auto model = ModelSaveTestModel();
	ASSERT_TRUE(model->Save(Wide(dir / "first.xyz"), SAVE_QUIET));
	EXPECT_EQ(ModelSaveTestText(dir / "first.xyz").substr(0, 2), "A ");
	capitals.reset();
	listing.reset();

	auto first = ModelSaveTestPlugin("OtherSaveModelPlugin", R"({"plugin": {"saveModelExtensions": "xyz"}})");
	auto second = ModelSaveTestPlugin("SaveModelPlugin", R"({"plugin": {"saveModelExtensions": "xyz"}})");
	ASSERT_TRUE(model->Save(Wide(dir / "second.xyz"), SAVE_QUIET));
	EXPECT_EQ(ModelSaveTestText(dir / "second.xyz").substr(0, 2), "B ");
	EXPECT_EQ(TestEntry<int (*)()>(*second, "TestSaveCalls")(), 0);
}

// The plug-in receives the model as a scene document whose tables hold its meshes, the arrays in
// the data block; the text ends in a zero its size counts. Only a JSON true collapses the model.
TEST_F(ModelSaveTest, ThePluginReceivesTheModelAsASceneDocument)
{
	auto model = ModelSaveTestModel();
	struct Case
	{
		const char* collapse;
		size_t meshes;
		bool kids;
	};
	for (const Case& c : {Case{"true", 1, false}, Case{"\"true\"", 2, true}, Case{"1", 2, true}})
	{
		SCOPED_TRACE(c.collapse);
		auto plugin = ModelSaveTestPlugin("SaveModelPlugin", std::string(R"({"plugin": {"saveModelExtensions": ["xyz"], "collapseSavedModels": )") + c.collapse + "}}");
		const auto path = dir / "model.xyz";
		ASSERT_TRUE(model->Save(Wide(path), SAVE_QUIET | 0x1000000));
		const std::string written = ModelSaveTestText(path);
		ASSERT_GT(written.size(), 2u);
		EXPECT_EQ(TestEntry<uint64_t (*)()>(*plugin, "TestLastTextSize")(), written.size() - 2 + 1);
		EXPECT_EQ(TestEntry<int (*)()>(*plugin, "TestLastEndsInZero")(), 1);
		EXPECT_EQ(TestEntry<int (*)()>(*plugin, "TestLastFlags")(), SAVE_QUIET | 0x1000000);
		EXPECT_GT(TestEntry<uint64_t (*)()>(*plugin, "TestLastDataSize")(), 0u);
		EXPECT_EQ(TestEntry<int (*)()>(*plugin, "TestContextsOpen")(), 0);
		EXPECT_TRUE(ModelSaveTestLockFree(*plugin));

		const json document = json::parse(written.substr(2));
		ASSERT_TRUE(document.contains("scene")) << document.dump();
		const json& entities = document["scene"]["entities"];
		ASSERT_EQ(entities.size(), 1u);
		EXPECT_EQ(entities[0].contains("kids"), c.kids) << entities[0].dump();
		EXPECT_EQ(document["scene"]["meshes"].size(), c.meshes) << document.dump();
		// The model is described, never changed.
		EXPECT_EQ(model->kids.size(), 1u);
		EXPECT_EQ(model->lods[0]->meshes.size(), 1u);
	}
}

// A block that cannot be written fails with the exact line; no block at all is a success with no
// file. Either way the context is freed and the lock given back.
TEST_F(ModelSaveTest, EveryOutcomeReleasesThePlugin)
{
	auto plugin = ModelSaveTestPlugin("SaveModelPlugin", R"({"plugin": {"saveModelExtensions": ["xyz", "none"]}})");
	auto model = ModelSaveTestModel();
	const auto missing = dir / "missing" / "model.xyz";
	bool saved = true;
	auto lines = PrintedLines([&] { saved = model->Save(Wide(missing)); });
	EXPECT_FALSE(saved);
	EXPECT_EQ(lines, std::vector<std::string>({"Saving model \"" + missing.string() + "\"", "Error: Failed to write file \"" + missing.string() + "\"."}));
	EXPECT_EQ(TestEntry<int (*)()>(*plugin, "TestContextsOpen")(), 0);
	EXPECT_TRUE(ModelSaveTestLockFree(*plugin));

	lines = PrintedLines([&] { saved = model->Save(Wide(dir / "model.none"), SAVE_QUIET); });
	EXPECT_TRUE(saved);
	EXPECT_TRUE(lines.empty());
	EXPECT_FALSE(std::filesystem::exists(dir / "model.none"));
	EXPECT_EQ(TestEntry<int (*)()>(*plugin, "TestSaveCalls")(), 2);
	EXPECT_EQ(TestEntry<int (*)()>(*plugin, "TestContextsOpen")(), 0);
	EXPECT_TRUE(ModelSaveTestLockFree(*plugin));
}
