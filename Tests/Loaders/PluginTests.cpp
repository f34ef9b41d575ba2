/*
 * Follows plug-ins from loading to unloading: which lines are printed, how the information text is
 * read, and when the library is mapped and unmapped. Several tests set the information text first
 * through LoadModelPluginWithInfo, and the state of the library is read from the process's mapped
 * files. Because the whole process shares one mapping of the library, a test must let go of its
 * plug-ins before it ends, or later checks that the file is unmapped fail.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Files/LoadFlags.h"
#include "LoadersTestSupport.h"
#include "Platform/SharedLibrary.h"
#include "../Scripting/ScriptTestSupport.h"

using namespace Orvex;
using LoadersTest::PrintedLines;

namespace
{
	// Full paths are built from the working directory, so the tests have to be started where the
	// Plugins folder lies.
	const std::string Here = std::filesystem::current_path().string();

	// Loads the model plug-in with another information text: the test holds the library open
	// itself first, so the text it sets is the one the engine reads.
	std::shared_ptr<Plugin> LoadModelPluginWithInfo(const std::string& text, int32_t flags = 0, std::vector<std::string>* lines = nullptr)
	{
		void* library = Platform::OpenLibrary(Here + "/Plugins/ModelPlugin.so");
		EXPECT_NE(library, nullptr);
		reinterpret_cast<void (*)(const char*)>(Platform::FindSymbol(library, "TestSetInfo"))(text.c_str());
		std::shared_ptr<Plugin> plugin;
		std::vector<std::string> printed = PrintedLines([&] { plugin = LoadPlugin(u"Plugins/ModelPlugin", flags); });
		if (lines != nullptr) *lines = printed;
		// Closing only after the load keeps the library, and the text set in it, alive in between.
		// From here on the plug-in's own handle holds it, so dropping the plug-in can unmap it.
		Platform::CloseLibrary(library);
		return plugin;
	}

	// A JSON information text padded with blanks to exactly size bytes.
	std::string InfoOfSize(std::size_t size)
	{
		std::string text = R"({"plugin": {"title": "Padded"}})";
		// JSON allows blanks after the opening brace. The bare text has 31 bytes, so a size of
		// 1023 inserts 992 blanks; a size below 31 would wrap round in the unsigned subtraction.
		text.insert(1, size - text.size(), ' ');
		return text;
	}
}

TEST(PluginTest, LoadingAndUnloadingPrintTheirLinesAndUnmapTheLibrary)
{
	ASSERT_EQ(LoadersTest::MappedFiles().find("/Plugins/ModelPlugin.so"), std::string::npos);
	Core::GameEngine* engine = GetGameEngine();
	std::shared_ptr<Plugin> plugin;
	EXPECT_EQ(PrintedLines([&] { plugin = LoadPlugin(u"Plugins/ModelPlugin"); }), std::vector<std::string>{"Loading plugin \"Plugins/ModelPlugin.so\""});
	ASSERT_TRUE(plugin);
	EXPECT_TRUE(plugin->loaded);
	EXPECT_EQ(plugin->path, WString(Here + "/Plugins/ModelPlugin.so"));
	EXPECT_EQ(plugin->title, WString(u"Model plug-in"));
	EXPECT_FALSE(plugin->threadSafe);
	EXPECT_NE(LoadersTest::MappedFiles().find("/Plugins/ModelPlugin.so"), std::string::npos);
	EXPECT_EQ(engine->GetPlugins().back(), plugin);

	// Its reader joins the end of the model list and points back at it.
	std::shared_ptr<Core::Loader> reader = engine->modelloaders.back();
	EXPECT_EQ(reader->plugin.lock(), plugin);
	EXPECT_EQ(reader->extensions, (std::vector<WString>{u"abc", u"def"}));

	// The test holds the last owning pointer, so the reset unloads at once; the engine's list and
	// the reader do not keep the plug-in alive.
	EXPECT_EQ(PrintedLines([&] { plugin.reset(); }), std::vector<std::string>{"Unloading plugin \"Plugins/ModelPlugin.so\"."});
	EXPECT_EQ(LoadersTest::MappedFiles().find("/Plugins/ModelPlugin.so"), std::string::npos);
	for (const auto& live : engine->GetPlugins()) EXPECT_NE(live->path, WString(Here + "/Plugins/ModelPlugin.so"));
	// The reader stays in the list and declines from now on.
	EXPECT_TRUE(reader->plugin.expired());
}

TEST(PluginTest, FailingPluginsPrintTheirLinesAndStayUnmapped)
{
	// The copy is a working library under another ending, so only its name can be the reason it is
	// refused.
	std::filesystem::copy_file("Plugins/ModelPlugin.so", "Plugins/Renamed.dll", std::filesystem::copy_options::overwrite_existing);
	std::ofstream("Plugins/Broken.so") << "not a shared object";
	std::filesystem::create_directories("Plugins/Folder.so");

	struct Case
	{
		const char16_t* path;
		int32_t flags;
		std::vector<std::string> lines;
		// Text that must not occur among the mapped files afterwards, or null when that is not
		// checked.
		const char* unmapped;
	};
	const std::string missing = Here + "/Plugins/Missing.so";
	const std::vector<Case> cases = {
		{u"Plugins/Missing", 0, {"Loading plugin \"Plugins/Missing.so\"", "Error: Failed to load library \"" + missing + "\".", "Error: Failed to load plugin \"Plugins/Missing.so\""}, nullptr},
		{u"Plugins/Missing", LOAD_QUIET, {}, nullptr},
		// Never handed to the system loader: only ".so" files are.
		{u"Plugins/Renamed.dll", 0, {"Loading plugin \"Plugins/Renamed.dll\"", "Error: Failed to load library \"" + Here + "/Plugins/Renamed.dll\".", "Error: Failed to load plugin \"Plugins/Renamed.dll\""}, "Renamed.dll"},
		{u"Plugins/Folder.so", LOAD_QUIET, {}, nullptr},
		{u"NoSuchFolder/ModelPlugin", LOAD_QUIET, {"Folder does not exist."}, nullptr},
		{u"Plugins/NoInfoPlugin", 0, {"Loading plugin \"Plugins/NoInfoPlugin.so\"", "Error: Plugin info function not found.", "Error: Failed to load plugin \"Plugins/NoInfoPlugin.so\""}, "NoInfoPlugin.so"},
		{u"Plugins/NoInfoPlugin", LOAD_QUIET, {}, "NoInfoPlugin.so"},
		// Required functions are reported even when quiet.
		{u"Plugins/NoFreePackagePlugin", LOAD_QUIET, {"Error: Required plugin function FreePackage is missing."}, "NoFreePackagePlugin.so"},
	};
	for (const Case& c : cases)
	{
		std::shared_ptr<Plugin> plugin = std::make_shared<Plugin>();
		EXPECT_EQ(PrintedLines([&] { plugin = LoadPlugin(c.path, c.flags); }), c.lines) << WString(c.path).ToUtf8();
		EXPECT_FALSE(plugin);
		if (c.unmapped != nullptr) EXPECT_EQ(LoadersTest::MappedFiles().find(c.unmapped), std::string::npos) << c.unmapped;
	}

	// A file the system loader refuses: its reason is printed whatever the flags say.
	const std::vector<std::string> lines = PrintedLines([] { EXPECT_FALSE(LoadPlugin(u"Plugins/Broken.so", LOAD_QUIET)); });
	ASSERT_EQ(lines.size(), 1u);
	// Only the start is compared, since the system's reason that follows can differ between
	// machines.
	EXPECT_EQ(lines[0].rfind("Failed to load plugin \"Plugins/Broken.so\" (error ", 0), 0u) << lines[0];
}

TEST(PluginTest, InformationTextsAreReadWhateverTheirLength)
{
	struct Case
	{
		std::size_t size;
		std::vector<int> capacities;
	};
	// The first call offers room for 1023 bytes. A text of 1023 fits and needs no second call,
	// while one of 1024 or 5000 is asked for again with exactly its own size.
	for (const Case& c : {Case{1023, {1023}}, Case{1024, {1023, 1024}}, Case{5000, {1023, 5000}}})
	{
		std::shared_ptr<Plugin> plugin = LoadModelPluginWithInfo(InfoOfSize(c.size));
		ASSERT_TRUE(plugin) << c.size;
		EXPECT_EQ(plugin->title, WString(u"Padded"));
		const int calls = LoadersTest::TestEntry<int (*)()>(*plugin, "TestInfoCalls")();
		ASSERT_EQ(calls, int(c.capacities.size())) << c.size;
		for (int call = 0; call < calls; ++call) EXPECT_EQ(LoadersTest::TestEntry<int (*)(int)>(*plugin, "TestInfoCapacity")(call), c.capacities[call]);
	}
}

TEST(PluginTest, InformationKeysTakeTheirTypeOrKeepTheirDefault)
{
	struct Case
	{
		const char* info;
		bool threadsafe;
		const char16_t* title;
		std::vector<String> extensions;
	};
	// A value of the wrong type leaves the default, and the first of the two object names wins
	// only if it holds an object, so the 3 falls through to the second. The numbers 120, 300, 44,
	// 121 become x, ?, a comma and y, which splits into "x?" and "y". Splitting "a,,b" keeps the
	// empty middle part, yet an entry that is empty as a whole adds nothing.
	const std::vector<Case> cases = {
		{R"({"plugin": {"threadSafe": "yes", "title": 5}})", false, u"", {}},
		{R"({"plugin": {"threadSafe": true, "title": "T\u00e9"}})", true, u"T\u00e9", {}},
		{R"({"vortanPlugin": {"title": "first"}, "plugin": {"title": "second", "threadSafe": true}})", false, u"first", {}},
		{R"({"vortanPlugin": 3, "plugin": {"title": "second"}})", false, u"second", {}},
		{R"({"plugin": {"loadModelExtensions": [{"extension": "obj,fbx"}, "plain", {"extension": ""}]}})", false, u"", {"obj", "fbx"}},
		{R"({"plugin": {"loadModelExtensions": [{"extension": [120, 300, 44, 121]}, {"extension": "a,,b"}]}})", false, u"", {"x?", "y", "a", "", "b"}},
	};
	for (const Case& c : cases)
	{
		std::shared_ptr<Plugin> plugin = LoadModelPluginWithInfo(c.info);
		ASSERT_TRUE(plugin) << c.info;
		EXPECT_EQ(plugin->threadSafe, c.threadsafe) << c.info;
		EXPECT_EQ(plugin->title, WString(c.title)) << c.info;
		EXPECT_EQ(plugin->modelExtensions, c.extensions) << c.info;
	}
	// The kept information object holds the keys model saving reads later.
	std::shared_ptr<Plugin> plugin = LoadModelPluginWithInfo(R"({"plugin": {"saveModelExtensions": ["x", "y"], "collapseSavedModels": true}})");
	ASSERT_TRUE(plugin);
	EXPECT_EQ(plugin->GetInfo()["saveModelExtensions"], nlohmann::json({"x", "y"}));
}

TEST(PluginTest, InvalidInformationFailsTheLoad)
{
	const std::string failed = "Error: Failed to load plugin \"Plugins/ModelPlugin.so\"";
	std::vector<std::string> lines;
	EXPECT_FALSE(LoadModelPluginWithInfo(R"({"plugin": )", 0, &lines));
	// After the first line come the text itself, the parser's message, the warning and the general
	// failure line.
	ASSERT_EQ(lines.size(), 5u);
	EXPECT_EQ(lines[1], R"({"plugin": )");
	EXPECT_NE(lines[2].find("parse_error"), std::string::npos) << lines[2];
	EXPECT_EQ(lines[3], "Warning: Invalid plugin information.");
	EXPECT_EQ(lines[4], failed);

	// Quiet keeps the text and the parser's message, not the warning.
	EXPECT_FALSE(LoadModelPluginWithInfo("[", LOAD_QUIET, &lines));
	EXPECT_EQ(lines.size(), 2u);

	// A document without a plug-in object is reported even when quiet.
	for (const char* text : {R"({"plugin": [1]})", "[1, 2]", R"({"other": {}})"})
	{
		EXPECT_FALSE(LoadModelPluginWithInfo(text, LOAD_QUIET, &lines));
		EXPECT_EQ(lines, std::vector<std::string>{"Warning: Invalid plugin information."}) << text;
	}
	EXPECT_EQ(LoadersTest::MappedFiles().find("/Plugins/ModelPlugin.so"), std::string::npos);
}

TEST(PluginTest, ASecondLoadIsRefusedAndTheFirstKeepsWorking)
{
	std::shared_ptr<Plugin> plugin = LoadPlugin(u"Plugins/ModelPlugin", LOAD_QUIET);
	ASSERT_TRUE(plugin);
	for (int32_t flags : {0, int32_t(LOAD_QUIET)})
	{
		bool result = true;
		EXPECT_EQ(PrintedLines([&] { result = plugin->Reload(flags); }), std::vector<std::string>{"Error: Plugins cannot be reloaded."});
		EXPECT_FALSE(result);
	}
	EXPECT_TRUE(plugin->loaded);
	EXPECT_NE(plugin->GetEntry("LoadModel"), nullptr);
	EXPECT_EQ(LoadersTest::ContextsOpen(*plugin), 0);

	// Another Plugin of the same file shares the library: it stays mapped until both are gone.
	std::shared_ptr<Plugin> again = LoadPlugin(u"Plugins/ModelPlugin", LOAD_QUIET);
	ASSERT_TRUE(again);
	// The system loader maps a file once per process, so both plug-ins get the same function
	// address.
	EXPECT_EQ(again->GetEntry("LoadModel"), plugin->GetEntry("LoadModel"));
	plugin.reset();
	EXPECT_NE(LoadersTest::MappedFiles().find("/Plugins/ModelPlugin.so"), std::string::npos);
	again.reset();
	EXPECT_EQ(LoadersTest::MappedFiles().find("/Plugins/ModelPlugin.so"), std::string::npos);
}

TEST(PluginTest, OnlyPluginsThatAreNotThreadSafeAreCalledUnderTheirLock)
{
	for (bool threadsafe : {false, true})
	{
		std::shared_ptr<Plugin> plugin = LoadModelPluginWithInfo(threadsafe ? R"({"plugin": {"threadSafe": true}})" : R"({"plugin": {}})");
		ASSERT_TRUE(plugin);
		// This has to stand outside the block, because the destructor of a future from std::async
		// waits for its thread. Inside, after held, it would be destroyed first and wait for a
		// lock that held has not yet given back.
		std::future<void> other;
		{
			// Making the call object opens a context, and takes the lock unless the plug-in says
			// it is thread safe; both last until the block ends.
			Core::PluginCall held(*plugin);
			EXPECT_EQ(LoadersTest::ContextsOpen(*plugin), 1);
			other = std::async(std::launch::async, [&] { Core::PluginCall call(*plugin); });
			// A call on another thread cannot finish while this one holds the lock.
			if (!threadsafe) EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
			else EXPECT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
		}
		ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
		EXPECT_EQ(LoadersTest::ContextsOpen(*plugin), 0);
	}
}

// GoogleTest wants a single fixture class per suite name, so the script tests cannot share the
// name PluginTest with the plain tests.
class PluginScriptTest : public Orvex::Testing::ScriptTest
{
};

TEST_F(PluginScriptTest, LoadPluginTakesAPathAndFlags)
{
	EXPECT_EQ(Eval("LoadPlugin('Plugins/ModelPlugin') ~= nil"), "true");
	EXPECT_EQ(Eval("LoadPlugin('Plugins/Missing', 4)"), "nil");
	// The object reaches the script with its methods: debug is found as a function on it.
	EXPECT_EQ(Eval("type(LoadPlugin('Plugins/ModelPlugin', 4).debug)"), "function");
}

TEST(PluginTest, PluginsAreNoStreamAssets)
{
	std::shared_ptr<Plugin> plugin = LoadPlugin(u"Plugins/ModelPlugin", LOAD_QUIET);
	ASSERT_TRUE(plugin);
	// A plug-in comes from a library path, so reading one from a stream fails and copying gives
	// null.
	EXPECT_FALSE(plugin->Load(nullptr, 0));
	EXPECT_EQ(plugin->Copy(), nullptr);
}
