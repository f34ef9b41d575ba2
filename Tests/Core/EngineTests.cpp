/*
 * Checks the engine's settings, start, teardown, bone uploads and script running, partly in this
 * process and partly through a probe program run as a child. What depends on a fresh start, on
 * process exit or on a settings file goes through the child: TempFolder holds a copy of the probe
 * and its files, RunProbe runs it, and the tests compare its exit status and printed lines. The
 * tests that stay in this process share one engine and one script state, so whatever a test leaves
 * there is visible to later ones. That is why BoneBufferTest resets the bone fields first and
 * TestSkeleton gives its slot back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include <Orvex.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Core/IDSystem.h>
#include <Classes/Core/RendererSettings.h>
#include <Classes/Files/Buffer.h>
#include <Classes/Scripting/RunScript.h>
#include <Classes/Scripting/ScriptState.h>
#include <Platform/Dialogs.h>

#include <lua.hpp>
#include "TestPaths.h"

using namespace Orvex;
namespace fs = std::filesystem;

namespace
{
	struct ProbeRun
	{
		std::string output;
		// The raw status from waitpid, to be read with WIFEXITED and WEXITSTATUS. It stays -1 when
		// no pipe could be made, which does not read as a normal exit.
		int status = -1;
		bool timedout = false;
	};

	// Runs a program with its output in a pipe; a child that outlives the limit is killed, so a
	// teardown that hangs fails the test instead of hanging it.
	ProbeRun RunProbe(const std::string& program, const std::vector<std::string>& arguments, int limitseconds = 60)
	{
		ProbeRun run;
		int out[2];
		if (pipe(out) != 0) return run;
		const pid_t pid = fork();
		if (pid == 0)
		{
			// Only standard output goes into the pipe; standard error stays that of the test
			// process.
			dup2(out[1], 1);
			close(out[0]);
			close(out[1]);
			std::vector<char*> argv = {const_cast<char*>(program.c_str())};
			for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
			argv.push_back(nullptr);
			execv(program.c_str(), argv.data());
			// Reached only when execv fails. _exit leaves without running the exit handlers or
			// flushing the stdio buffers that the child copied from the test process.
			_exit(127);
		}
		// The parent has to drop its own write end, or read would never see the end of the output
		// and the join below would wait forever.
		close(out[1]);
		// Drains the pipe while the child runs. Without this a child that prints more than the
		// pipe holds would block in write and look like a hang.
		std::thread reader([&]
		{
			char chunk[4096];
			ssize_t count;
			while ((count = read(out[0], chunk, sizeof(chunk))) > 0) run.output.append(chunk, std::size_t(count));
		});
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitseconds);
		for (;;)
		{
			// WNOHANG makes this return 0 while the child is still running, so the loop can check
			// the deadline between the 5 ms sleeps.
			const pid_t done = waitpid(pid, &run.status, WNOHANG);
			if (done == pid) break;
			if (std::chrono::steady_clock::now() > deadline)
			{
				run.timedout = true;
				kill(pid, SIGKILL);
				// Collects the killed child so that no zombie stays. The status now tells of a
				// signal, so WIFEXITED is false and callers that test only the status fail as
				// well.
				waitpid(pid, &run.status, 0);
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		// The reader appends to run.output, so it must have ended before run is returned and
		// before its descriptor is closed.
		reader.join();
		close(out[0]);
		return run;
	}

	// A newline at the end adds no empty line: "a\nb\n" gives two entries, and empty text gives
	// none.
	std::vector<std::string> Lines(const std::string& text)
	{
		std::vector<std::string> lines;
		std::istringstream stream(text);
		for (std::string line; std::getline(stream, line);) lines.push_back(line);
		return lines;
	}

	// Owns a new folder under /tmp for as long as the object lives, and removes it with everything
	// in it at the end.
	class TempFolder
	{
	public:
		fs::path path;

		TempFolder()
		{
			// mkdtemp replaces the X characters in place, so this must be a writable array and not
			// a pointer to a literal.
			char pattern[] = "/tmp/orvex-engine-XXXXXX";
			path = mkdtemp(pattern);
		}

		~TempFolder()
		{
			// Taking the error code keeps remove_all from throwing out of the destructor when
			// something cannot be removed.
			std::error_code ignored;
			fs::remove_all(path, ignored);
		}

		void Write(const std::string& name, const std::string& text) const
		{
			// Lets names such as "sub/deeper/c.lua" be written directly. An existing file is
			// replaced, and the temporary stream is closed at the end of its statement, so a probe
			// started afterwards reads the whole text.
			fs::create_directories((path / name).parent_path());
			std::ofstream(path / name, std::ios::binary) << text;
		}

		// The probe program copied here, so the settings file beside it is this folder's.
		std::string Probe() const
		{
			// Overwriting is needed because a test may call ProbeSettings twice on the same
			// folder.
			fs::copy_file(OrvexTest::TestPath("ORVEX_ENGINE_PROBE"), path / "EngineProbe", fs::copy_options::overwrite_existing);
			return (path / "EngineProbe").string();
		}
	};

	// Runs the probe in its "settings" mode and parses the last line it prints, so earlier output
	// does not matter. With no output it returns a JSON null, which the callers' is_object() check
	// turns into a failure.
	nlohmann::json ProbeSettings(const TempFolder& folder)
	{
		const ProbeRun run = RunProbe(folder.Probe(), {"settings"});
		EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
		const std::vector<std::string> lines = Lines(run.output);
		if (lines.empty()) return nullptr;
		return nlohmann::json::parse(lines.back());
	}
}

TEST(EngineSettings, WithoutTheFileEveryDefaultStays)
{
	TempFolder folder;
	const nlohmann::json values = ProbeSettings(folder);
	ASSERT_TRUE(values.is_object());
	EXPECT_EQ(values["settingsIsObject"], false);
	EXPECT_EQ(values["multithreaded"], true);
	EXPECT_EQ(values["preferDiscreteGPU"], true);
	EXPECT_EQ(values["multipassCubemap"], true);
	EXPECT_EQ(values["maxTextures"], 512);
	EXPECT_EQ(values["maxCubemaps"], 128);
	EXPECT_EQ(values["maxShadowmaps"], 64);
	EXPECT_EQ(values["maxIntegerTextures"], 32);
	EXPECT_EQ(values["maxUIntegerTextures"], 32);
	EXPECT_EQ(values["maxCubeShadowmaps"], 128);
	EXPECT_EQ(values["maxVolumeTextures"], 256);
	EXPECT_EQ(values["framebufferColorFormat"], 91);
	EXPECT_EQ(values["validationFeatures"], nlohmann::json::array());
	EXPECT_EQ(values["validationLayers"], nlohmann::json::array());
	// Positions 0 and 4 to 9 repeat the seven limits checked above, in the order textures,
	// cubemaps, shadowmaps, integer, unsigned integer, cube shadowmaps, volumes. The other four do
	// not follow the file, as the next test shows.
	EXPECT_EQ(values["slots"], nlohmann::json::parse("[512,512,256,128,128,64,32,32,128,256,32]"));
	EXPECT_EQ(values["renderSingleThreaded"], false);
}

TEST(EngineSettings, TheFileBesideTheProgramSetsEveryKey)
{
	TempFolder folder;
	folder.Write("Orvex.json", R"({
		"preferDiscreteGPU": false,
		"multipassCubemap": false,
		"maxTextures": 1024,
		"maxCubemaps": 0,
		"maxShadowmaps": 7,
		"maxIntegerTextures": 9,
		"maxUIntegerTextures": 11,
		"maxCubeShadowmaps": 13,
		"maxVolumeTextures": 2048,
		"framebufferColorFormat": 97,
		"vkValidationFeatures": {"release": [1, "two", 3.5, 4, true]},
		"vkValidationLayers": {"release": ["VK_LAYER_A", 2, "VK_LAYER_B", null]},
		"project": {"name": "not read here"}
	})");
	const nlohmann::json values = ProbeSettings(folder);
	ASSERT_TRUE(values.is_object());
	EXPECT_EQ(values["settingsIsObject"], true);
	EXPECT_EQ(values["preferDiscreteGPU"], false);
	EXPECT_EQ(values["multipassCubemap"], false);
	EXPECT_EQ(values["maxTextures"], 1024);
	// Zero is taken as a real limit, not as "unset", and also reaches the slots below.
	EXPECT_EQ(values["maxCubemaps"], 0);
	EXPECT_EQ(values["maxShadowmaps"], 7);
	EXPECT_EQ(values["maxIntegerTextures"], 9);
	EXPECT_EQ(values["maxUIntegerTextures"], 11);
	EXPECT_EQ(values["maxCubeShadowmaps"], 13);
	EXPECT_EQ(values["maxVolumeTextures"], 2048);
	EXPECT_EQ(values["framebufferColorFormat"], 97);
	// Entries of the wrong type are dropped one by one without losing the rest: "two", 3.5 and
	// true go, 1 and 4 stay in order. The layers below likewise keep only their strings.
	EXPECT_EQ(values["validationFeatures"], nlohmann::json::parse("[1,4]"));
	EXPECT_EQ(values["validationLayers"], nlohmann::json::parse(R"(["VK_LAYER_A","VK_LAYER_B"])"));
	// Textures, the fixed second texture limit, 256, 128, then the file's limits, then 32.
	EXPECT_EQ(values["slots"], nlohmann::json::parse("[1024,512,256,128,0,7,9,11,13,2048,32]"));
}

// Each key is judged by its JSON type and range, with no conversion: 512.0 is refused for being a
// float although it is whole, and 4294967296 for not fitting in 32 bits.
TEST(EngineSettings, WrongTypesNegativeLimitsAndBrokenFilesKeepTheDefaults)
{
	TempFolder folder;
	folder.Write("Orvex.json", R"({
		"preferDiscreteGPU": "false",
		"multipassCubemap": 0,
		"maxTextures": 1024.5,
		"maxCubemaps": "64",
		"maxShadowmaps": -1,
		"maxIntegerTextures": 4294967296,
		"maxUIntegerTextures": null,
		"maxCubeShadowmaps": [1],
		"maxVolumeTextures": 512.0,
		"framebufferColorFormat": "97",
		"vkValidationFeatures": {"release": "1"},
		"vkValidationLayers": {"debug": ["VK_LAYER_A"]}
	})");
	nlohmann::json values = ProbeSettings(folder);
	ASSERT_TRUE(values.is_object());
	EXPECT_EQ(values["preferDiscreteGPU"], true);
	EXPECT_EQ(values["multipassCubemap"], true);
	// Covers all seven refused limits at once. Had 4294967296 been cut to 32 bits, a 0 would stand
	// where the integer textures have 32; had 512.0 been accepted, the volume textures would show
	// 512 instead of 256.
	EXPECT_EQ(values["slots"], nlohmann::json::parse("[512,512,256,128,128,64,32,32,128,256,32]"));
	EXPECT_EQ(values["framebufferColorFormat"], 91);
	EXPECT_EQ(values["validationFeatures"], nlohmann::json::array());
	EXPECT_EQ(values["validationLayers"], nlohmann::json::array());

	// The text breaks off after a complete maxTextures entry. Nothing read before the error may be
	// used, so the limit is 512 again and the settings are no object, just as without a file.
	folder.Write("Orvex.json", R"({"maxTextures": 1024,)");
	values = ProbeSettings(folder);
	ASSERT_TRUE(values.is_object());
	EXPECT_EQ(values["settingsIsObject"], false);
	EXPECT_EQ(values["maxTextures"], 512);
}

TEST(EngineSettings, ValidationKeysInPlace)
{
	// The same rules without a process: a layers key clears the list even without "release".
	Core::RendererSettings values;
	values.validationlayers = {"old"};
	values.validationfeatures = {5};
	Core::ApplyValidationSettings(nlohmann::json::parse(R"({"vkValidationLayers": {"debug": []}, "vkValidationFeatures": 3})"), values);
	EXPECT_TRUE(values.validationlayers.empty());
	// The number 3 is not an object, so the features key counts as absent and the old list stays.
	// An empty "release" list, tried next, does clear it.
	EXPECT_EQ(values.validationfeatures, std::vector<int32_t>{5});
	Core::ApplyValidationSettings(nlohmann::json::parse(R"({"vkValidationFeatures": {"release": []}})"), values);
	EXPECT_TRUE(values.validationfeatures.empty());
}

namespace
{
	// The order in which managers are finished at exit, by the names the probe prints. A change to
	// the engine's teardown order has to be made here too.
	std::vector<std::string> ExpectedFinishOrder()
	{
		std::vector<std::string> names = {"physics0", "physics1", "rendering", "culling"};
		for (int index = 0; index < Core::GameEngine::ANIMATIONMANAGERS; ++index) names.push_back("animation" + std::to_string(index));
		return names;
	}

	// Runs the probe in the given mode and expects "main done" first, then one line per manager in
	// the fixed order. Managers named in ran must report "ended" and the others "none", for
	// example "finish physics0 ended" and "finish physics1 none".
	void CheckTeardown(const char* mode, const std::set<std::string>& ran)
	{
		TempFolder folder;
		const ProbeRun run = RunProbe(folder.Probe(), {mode});
		ASSERT_FALSE(run.timedout) << "the process did not end after main returned";
		ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
		std::vector<std::string> lines = Lines(run.output);
		ASSERT_FALSE(lines.empty());
		EXPECT_EQ(lines.front(), "main done");
		lines.erase(lines.begin());
		const std::vector<std::string> order = ExpectedFinishOrder();
		ASSERT_EQ(lines.size(), order.size()) << run.output;
		for (std::size_t i = 0; i < order.size(); ++i)
		{
			const std::string state = ran.count(order[i]) != 0 ? "ended" : "none";
			EXPECT_EQ(lines[i], "finish " + order[i] + " " + state);
		}
	}
}

TEST(EngineTeardown, FinishesEveryManagerInOrderAndStartsNoneThatNeverRan)
{
	CheckTeardown("teardown", {"physics0", "rendering", "culling", "animation0", "animation5"});
}

TEST(EngineTeardown, RenderCommandsStillQueuedAtExitReadLiveSettings)
{
	TempFolder folder;
	const ProbeRun run = RunProbe(folder.Probe(), {"settings-at-exit"});
	ASSERT_FALSE(run.timedout);
	EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
	// The name is too long for the string's inline storage, so its characters are on the heap. A
	// command reading them after the settings were destroyed would read freed memory.
	EXPECT_EQ(Lines(run.output), (std::vector<std::string>{"main done", "layer a layer name far longer than any inline string buffer"}));
}

TEST(EngineTeardown, SingleThreadedRenderingAndCullingRunNoThread)
{
	// Rendering and culling are left out of the set, so their lines must still appear in their
	// places, but with "none".
	CheckTeardown("teardown-single", {"physics0", "animation0", "animation5"});
}

TEST(Engine, AnotherThreadAskingDuringTheStartGetsTheFinishedEngine)
{
	TempFolder folder;
	const std::string probe = folder.Probe();
	// An engine starts once per process, so each attempt needs a new one. Several attempts give
	// the threads a chance to meet at different moments of the start.
	for (int attempt = 0; attempt < 5; ++attempt)
	{
		const ProbeRun run = RunProbe(probe, {"concurrent-start"});
		ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
		const std::vector<std::string> lines = Lines(run.output);
		ASSERT_FALSE(lines.empty());
		EXPECT_EQ(lines.back(), "complete");
	}
}

// Works on the engine shared by the whole test process. The check that the next primitive range is
// 1 therefore holds only while no other test keeps a range of its own.
TEST(Engine, OneEngineOneStart)
{
	Platform::SetInteractive(false);
	Core::GameEngine* engine = GetGameEngine();
	ASSERT_NE(engine, nullptr);
	EXPECT_EQ(GetGameEngine(), engine);
	EXPECT_EQ(engine->classname, "GameEngine");
	try
	{
		// FAIL() records the failure and returns from the test; it does not throw, so the handler
		// below sees only what the engine throws.
		InitializeEngine();
		FAIL() << "a second start went through";
	}
	catch (const RuntimeErrorException& error)
	{
		EXPECT_STREQ(error.what(), "Assert failed.");
	}
	try
	{
		Core::GameEngine second;
		FAIL() << "a second engine was made";
	}
	catch (const RuntimeErrorException& error)
	{
		EXPECT_STREQ(error.what(), "Only one instance of GameEngine class can be created.");
	}
	// The start made the render id allocators and reserved the first primitive range.
	EXPECT_EQ(engine->primitiveranges->GetNext(), 1);
	EXPECT_NE(engine->renderids, nullptr);
	EXPECT_EQ(engine->renderingmanager->cullingmanager, engine->cullingmanager);
	for (int index = 0; index < Core::GameEngine::ANIMATIONMANAGERS; ++index) EXPECT_EQ(engine->animationmanagers[index]->index, index);
	EXPECT_NE(engine->bufferpool, nullptr);
	EXPECT_NE(engine->virtualmachine, nullptr);
}

namespace
{
	// The least of a skeleton: a slot of the engine's and bones of 16 bytes.
	struct TestSkeleton
	{
		// Taken in the constructor and given back in the destructor. A copy would give the same
		// slot back twice, so the tests keep their skeletons in place or behind unique_ptr.
		int32_t slot;
		std::vector<uint8_t> bones;

		// Every bone byte gets the same fill value, so a test can tell from a single byte whose
		// data landed at an offset.
		explicit TestSkeleton(int32_t count, uint8_t fill) : slot(GetGameEngine()->skeletonslots->AllocateIDs(1)), bones(std::size_t(count) * 16, fill)
		{
		}

		~TestSkeleton()
		{
			GetGameEngine()->skeletonslots->FreeIDs(slot);
		}

		void Upload()
		{
			GetGameEngine()->UpdateBoneBuffer(slot, bones.data(), int32_t(bones.size() / 16));
		}
	};

	// Checks the half-open range [from, to) for the pattern of untouched bones: in each group of 8
	// bytes, seven zeros and then 0x3C. Offsets count from the start of the buffer, so byte 55
	// must be 0x3C even when the range starts at 48. An empty range passes.
	bool IsIdentity(Buffer& buffer, uint64_t from, uint64_t to)
	{
		const uint8_t* data = static_cast<const uint8_t*>(buffer.GetData());
		for (uint64_t offset = from; offset < to; ++offset)
		{
			if (data[offset] != (offset % 8 == 7 ? 0x3C : 0)) return false;
		}
		return true;
	}

	class BoneBufferTest : public testing::Test
	{
	protected:
		Core::GameEngine* engine = nullptr;

		void SetUp() override
		{
			engine = GetGameEngine();
			// Without dropping the buffer, the size reached by an earlier test would remain and
			// the checks for the first size of 131072 would fail.
			engine->bonebuffer.reset();
			engine->boneuploadframes = 0;
		}
	};
}

TEST_F(BoneBufferTest, FirstSlotMakesTheIdentityBuffer)
{
	std::vector<std::unique_ptr<TestSkeleton>> skeletons;
	skeletons.push_back(std::make_unique<TestSkeleton>(3, 0xAB));
	ASSERT_EQ(skeletons[0]->slot, 0);
	skeletons[0]->Upload();
	ASSERT_NE(engine->bonebuffer, nullptr);
	// A slot is 4096 bytes, or 256 bones of 16, so the first buffer has room for 32 slots.
	EXPECT_EQ(engine->bonebuffer->GetSize(), 131072u);
	EXPECT_EQ(engine->boneuploadframes, 2);
	const uint8_t* data = static_cast<const uint8_t*>(engine->bonebuffer->GetData());
	EXPECT_EQ(data[0], 0xAB);
	// Three bones of 16 bytes fill bytes 0 to 47; everything from 48 on must still be identity.
	EXPECT_EQ(data[47], 0xAB);
	EXPECT_TRUE(IsIdentity(*engine->bonebuffer, 48, 131072));
}

TEST_F(BoneBufferTest, GrowsBySixtyFourSlotsAndFillsTheNewBytes)
{
	std::vector<std::unique_ptr<TestSkeleton>> skeletons;
	for (int i = 0; i < 41; ++i) skeletons.push_back(std::make_unique<TestSkeleton>(1, uint8_t(i + 1)));
	skeletons[0]->Upload();
	// All 41 slots are already handed out here, yet the buffer has room for only 32: the size
	// follows the slot being uploaded, not the number in use.
	ASSERT_EQ(engine->bonebuffer->GetSize(), 131072u);
	ASSERT_EQ(skeletons[40]->slot, 40);
	skeletons[40]->Upload();
	EXPECT_EQ(engine->bonebuffer->GetSize(), 262144u);
	const uint8_t* data = static_cast<const uint8_t*>(engine->bonebuffer->GetData());
	// Skeleton i is filled with i + 1, so slot 40 holds 41.
	EXPECT_EQ(data[40 * 4096], 41);
	EXPECT_TRUE(IsIdentity(*engine->bonebuffer, 40 * 4096 + 16, 262144));
	// Slots 32 to 39 lie in the added bytes and belong to skeletons that never uploaded, so they
	// must read as identity and not as leftover memory.
	EXPECT_TRUE(IsIdentity(*engine->bonebuffer, 131072, 40 * 4096));
}

TEST_F(BoneBufferTest, NeverWritesPastItsSlotAndAlwaysCoversIt)
{
	TestSkeleton first(1, 0x11);
	first.Upload();
	// More bones than a slot holds: the next slot stays as it was.
	engine->UpdateBoneBuffer(first.slot, std::vector<uint8_t>(300 * 16, 0x22).data(), 300);
	// 300 bones are 4800 bytes, but a slot takes 4096, so the last 44 bones are dropped. Byte 4095
	// is the last one written and byte 4096 is untouched.
	EXPECT_TRUE(IsIdentity(*engine->bonebuffer, 4096, 8192));
	EXPECT_EQ(static_cast<const uint8_t*>(engine->bonebuffer->GetData())[4095], 0x22);
	// A slot beyond every slot handed out still gets room.
	std::vector<uint8_t> bone(16, 0x33);
	engine->UpdateBoneBuffer(200, bone.data(), 1);
	// Slot 200 needs 201 slots, which rounds up to 256 in steps of 64: four steps of 64 * 4096 =
	// 262144 bytes.
	EXPECT_EQ(engine->bonebuffer->GetSize(), 4u * 262144u);
	EXPECT_EQ(static_cast<const uint8_t*>(engine->bonebuffer->GetData())[200 * 4096], 0x33);
	// A negative slot or bone count is ignored: the buffer neither grows nor changes, and slot 2
	// keeps its identity bytes.
	engine->UpdateBoneBuffer(-1, bone.data(), 1);
	engine->UpdateBoneBuffer(2, bone.data(), -5);
	EXPECT_EQ(engine->bonebuffer->GetSize(), 4u * 262144u);
	EXPECT_TRUE(IsIdentity(*engine->bonebuffer, 2 * 4096, 3 * 4096));
}

TEST(EngineScripts, RunsEveryLuaFileBelowTheFolderOnce)
{
	TempFolder folder;
	folder.Write("a.lua", "ran = (ran or '') .. 'a'");
	folder.Write("sub/b.LUA", "ran = (ran or '') .. 'b'");
	folder.Write("sub/deeper/c.lua", "ran = (ran or '') .. 'c'");
	folder.Write("notes.txt", "ran = 'wrong'");
	folder.Write("sub/d.lua.txt", "ran = 'wrong'");
	lua_State* L = GetScriptState();
	RunScriptsInFolder(Utf8ToUtf16(folder.path.string()));
	// The second call must add nothing, because files that have already run are skipped. Otherwise
	// the letters would appear twice.
	RunScriptsInFolder(Utf8ToUtf16(folder.path.string()));
	lua_getglobal(L, "ran");
	// If no script ran, the global is nil and lua_tostring gives null, from which a std::string
	// must not be built.
	std::string ran = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "";
	lua_pop(L, 1);
	// The order in which the files run is not part of the check, only that each ran once.
	std::sort(ran.begin(), ran.end());
	EXPECT_EQ(ran, "abc");
}

TEST(EngineScripts, ReleasesAReferenceOnlyOfTheOpenState)
{
	lua_State* L = GetScriptState();
	lua_pushstring(L, "held");
	const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
	ReleaseScriptReference(reference, L);
	lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
	// A released registry slot need not be nil, since Lua may keep its list of free references
	// there as numbers. lua_isstring also accepts numbers, so the text itself has to be compared.
	EXPECT_FALSE(lua_isstring(L, -1) && std::string(lua_tostring(L, -1)) == "held");
	lua_pop(L, 1);
	// Neither of these may touch anything.
	ReleaseScriptReference(ScriptReference::NOREF, L);
	ReleaseScriptReference(reference, nullptr);
}

TEST(EngineScripts, ErrorCommandSubstitutesInsideEachArgument)
{
	const nlohmann::json settings = nlohmann::json::parse(R"({"luaErrorCommand": "editor", "luaErrorCommandArguments": "-g \"$CurrentFile:$CurrentLine\" --base=$BaseDir"})");
	const std::vector<std::string> command = Script::ErrorCommand(settings, "/opt/game", "/tmp/my $(rm -rf) $CurrentLine.lua", 12);
	// The template is split into arguments first and the names are replaced afterwards. Spaces in
	// the path therefore do not split it, and the $CurrentLine inside the file name stays as it is
	// while the one after the colon becomes 12.
	EXPECT_EQ(command, (std::vector<std::string>{"editor", "-g", "/tmp/my $(rm -rf) $CurrentLine.lua:12", "--base=/opt/game"}));
	// Both settings must be there and be strings; a missing arguments key or a command of 5 gives
	// an empty command.
	EXPECT_TRUE(Script::ErrorCommand(nlohmann::json::parse(R"({"luaErrorCommand": "editor"})"), "", "f", 1).empty());
	EXPECT_TRUE(Script::ErrorCommand(nlohmann::json::parse(R"({"luaErrorCommand": 5, "luaErrorCommandArguments": ""})"), "", "f", 1).empty());
}

TEST(EngineScripts, AScriptErrorPrintsTheMessageStartsTheCommandAndEndsTheProcess)
{
	TempFolder folder;
	// The file name would run commands if a shell ever read it.
	folder.Write("s/x $(touch pwned).lua", "\n\nmissing()\n");
	// cp stands in for an editor: the copy appears only if the path and the quoted target, both
	// with spaces, arrive as exactly two arguments. The call is on the third line of the script,
	// so the target is "copy of 3.lua".
	folder.Write("Orvex.json", R"({"luaErrorCommand": "cp", "luaErrorCommandArguments": "$CurrentFile \"$BaseDir/copy of $CurrentLine.lua\""})");
	const ProbeRun run = RunProbe(folder.Probe(), {"scripts", (folder.path / "s").string()});
	ASSERT_FALSE(run.timedout);
	ASSERT_TRUE(WIFEXITED(run.status));
	EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.output;
	EXPECT_NE(run.output.find("Attempt to call global 'missing' (a nil value)"), std::string::npos) << run.output;
	EXPECT_EQ(run.output.find("scripts done"), std::string::npos);
	// The command was started, not waited for.
	const fs::path copy = folder.path / "copy of 3.lua";
	// Waits up to 500 * 10 ms, five seconds, since the copy may still be under way after the probe
	// has ended.
	for (int i = 0; i < 500 && !fs::exists(copy); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_TRUE(fs::exists(copy));
	EXPECT_FALSE(fs::exists(folder.path / "s" / "pwned"));
	// The probe inherits this process's working directory, so a touch run by a shell could have
	// left its file here as well.
	EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}
