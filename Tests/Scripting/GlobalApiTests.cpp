/*
 * Checks the script-facing global functions, constants, loaders and object behaviour of the
 * engine, mostly by evaluating one expression and comparing its text. Two scope guards keep
 * outside effects local: one owns a temporary folder, the other changes an environment variable
 * and puts it back. SetUp adds a Lua helper named typename, which the factory cases use to compare
 * script type names. Where a value has to agree with the engine, C++ makes the object or reads the
 * clock itself and compares.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Classes/Assets/Material.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/World.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Files/System.h"
#include "Classes/Math/Mat4.h"
#include "Classes/Pixmap/TextureFormat.h"
#include "Classes/Scripting/ScriptBinding.h"
#include "Classes/Scripting/ScriptStack.h"
#include "Platform/Dialogs.h"
#include "ScriptTestSupport.h"

namespace
{
	using Orvex::Testing::ScriptTest;
	namespace fs = std::filesystem;

	// A folder of its own per case, removed afterwards.
	struct GlobalApiTempDir
	{
		fs::path path;

		GlobalApiTempDir()
		{
			// mkdtemp replaces the X characters inside this string and returns a pointer into it;
			// the path copies the name before the string goes.
			std::string pattern = (fs::temp_directory_path() / "orvex-globalapi-XXXXXX").string();
			path = ::mkdtemp(pattern.data());
		}

		~GlobalApiTempDir()
		{
			// The overload with an error code does not throw on a failed removal, which matters
			// inside a destructor.
			std::error_code ignored;
			fs::remove_all(path, ignored);
		}
	};

	// Sets or clears one environment variable until it goes out of scope.
	struct GlobalApiEnv
	{
		std::string name;
		// Empty means the variable was not set at all, which is different from being set to an
		// empty text; the destructor then unsets it again.
		std::optional<std::string> saved;

		GlobalApiEnv(std::string variable, const std::optional<std::string>& value) : name(std::move(variable))
		{
			// The old value is copied first, because the text getenv points to may change once
			// setenv runs.
			if (const char* old = std::getenv(name.c_str())) saved = old;
			if (value)
				::setenv(name.c_str(), value->c_str(), 1);
			else
				::unsetenv(name.c_str());
		}

		// Restores on every way out of the scope, including the early return of a failed ASSERT.
		~GlobalApiEnv()
		{
			if (saved)
				::setenv(name.c_str(), saved->c_str(), 1);
			else
				::unsetenv(name.c_str());
		}
	};

	// The script name of a value's type (its metatable's __name), or its Lua type for plain values.
	const char* const GlobalApiTypeName = "function typename(v) local m = debug.getmetatable(v) return m and m.__name or type(v) end";

	class GlobalApiTest : public ScriptTest
	{
	protected:
		void SetUp() override
		{
			ScriptTest::SetUp();
			// Defined anew for each case, because the helper is a global of that case's state.
			ASSERT_EQ(Run(GlobalApiTypeName), "");
		}
	};

	TEST_F(GlobalApiTest, TextAndNumberFunctions)
	{
		// The two signs are joined as text: Sign(0) counts as positive and gives 1, Sign(-3) gives
		// -1, together 1-1.
		const struct
		{
			const char* expression;
			const char* value;
		} cases[] = {
			{"Find('abc', 'bc')", "2"},
			{"Find('abc', 'a')", "1"},
			{"Find('abc', 'x')", "0"},
			{"Hex(255)", "0xff"},
			{"Hex(0)", "0x0"},
			{"Abs(-2.5)", "2.5"},
			{"Chr(65)", "A"},
			{"Sign(0) .. Sign(-3)", "1-1"},
			{"Clamp(5, 0, 2)", "2"},
		};
		for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
	}

	TEST_F(GlobalApiTest, DiagnosticsAndScriptFunctions)
	{
		testing::internal::CaptureStdout();
		const std::string printed = Run("Print(Mat4())");
		const std::string line = testing::internal::GetCapturedStdout();
		ASSERT_EQ(printed, "");
		// A matrix prints its own text form, not its address.
		EXPECT_EQ(line, Orvex::Utf16ToUtf8(Orvex::Mat4().ToString()) + "\n");
		// Without a debugger attached, breaking does nothing.
		EXPECT_EQ(Run("DebugBreak()"), "");
		EXPECT_EQ(Eval("GetMemoryUsage() > 0"), "true");
		// RunScript runs text that names no script file as code, and hands nothing back.
		EXPECT_EQ(Eval("select('#', RunScript('ran = 1 + 1'))"), "0");
		// The code ran in this same state, since the global it set can be read afterwards.
		EXPECT_EQ(Eval("ran"), "2");
	}

	TEST_F(GlobalApiTest, CreateDirAnswersTrueForAFolderThatIsThere)
	{
		GlobalApiTempDir dir;
		const std::string base = dir.path.string();
		EXPECT_EQ(Eval("CreateDir('" + base + "')"), "true");
		EXPECT_EQ(Eval("CreateDir('" + base + "/a')"), "true");
		EXPECT_TRUE(fs::is_directory(dir.path / "a"));
		// Not recursive unless asked.
		EXPECT_EQ(Eval("CreateDir('" + base + "/b/c')"), "false");
		EXPECT_EQ(Eval("CreateDir('" + base + "/b/c', true)"), "true");
		// Two answers joined: 2 for the folder and 0 for the missing path give 20.
		EXPECT_EQ(Eval("FileType('" + base + "/b/c') .. FileType('" + base + "/none')"), "20");
	}

	TEST_F(GlobalApiTest, MillisecsAndCurrentTimeReadOneClock)
	{
		// The script's two readings are taken between two native ones, so before <= a <= b <=
		// after holds if all come from one clock. No fixed duration is assumed, so a slow machine
		// does not break it.
		const uint32_t before = Orvex::Millisecs();
		ASSERT_EQ(Run("a = Millisecs() b = CurrentTime()"), "");
		const uint32_t after = Orvex::Millisecs();
		lua_getglobal(L, "a");
		lua_getglobal(L, "b");
		// b was pushed last and is on top at -1, so a is at -2.
		const double a = lua_tonumber(L, -2);
		const double b = lua_tonumber(L, -1);
		lua_pop(L, 2);
		EXPECT_LE(before, a);
		EXPECT_LE(a, b);
		EXPECT_LE(b, after);
	}

	TEST_F(GlobalApiTest, NotifyWithOneArgumentShowsTheTextWithoutATitle)
	{
		GlobalApiTempDir dir;
		const fs::path log = dir.path / "calls.log";
		{
			std::ofstream zenity(dir.path / "zenity");
			zenity << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" << log.string() << "\"\n";
		}
		fs::permissions(dir.path / "zenity", fs::perms::owner_all);
		GlobalApiEnv path("PATH", dir.path.string() + ":" + std::getenv("PATH"));
		GlobalApiEnv display("DISPLAY", std::string(":0"));
		// This variable is cleared for the call, so a value set by the surrounding test run has no
		// say in whether the dialog opens.
		GlobalApiEnv allowed("ORVEX_NONINTERACTIVE", std::nullopt);
		Orvex::Platform::SetInteractive(true);
		const std::string error = Run("Notify('Level saved')");
		// Switched back before the assertions, since a failing ASSERT would return and leave
		// dialogs on for later cases.
		Orvex::Platform::SetInteractive(false);
		ASSERT_EQ(error, "");
		std::ifstream file(log);
		std::stringstream arguments;
		arguments << file.rdbuf();
		// The log holds the complete argument list, so a title argument for the one-argument form
		// would show up here.
		EXPECT_EQ(arguments.str(), "--info\n--text=Level saved\n--no-markup\n");
	}

	TEST_F(GlobalApiTest, DebugLogPrintsNothing)
	{
		testing::internal::CaptureStdout();
		const std::string error = Run("DebugLog('unseen')");
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
		EXPECT_EQ(error, "");
	}

	TEST_F(GlobalApiTest, AssertRaisesItsMessage)
	{
		// All calls run inside the captures and are judged after both have ended, which keeps
		// failure messages visible.
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		const std::string withMessage = Run("Assert(false, 'the door is shut')");
		const std::string nilObject = Run("Assert(nil, 'no door')");
		const std::string plain = Run("Assert(false)");
		const std::string passing = Run("Assert(true) Assert(CreateMaterial(), 'fine')");
		testing::internal::GetCapturedStderr();
		testing::internal::GetCapturedStdout();
		EXPECT_NE(withMessage.find("the door is shut"), std::string::npos) << withMessage;
		EXPECT_NE(nilObject.find("no door"), std::string::npos) << nilObject;
		EXPECT_NE(plain.find("Assert failed."), std::string::npos) << plain;
		EXPECT_EQ(passing, "");
	}

	TEST_F(GlobalApiTest, ConstantsKeepTheirEngineNumbers)
	{
		// The engine's number for a format need not be Vulkan's: TEXTURE_R16 is 76 while
		// VK_FORMAT_R16_UNORM is 70. Other names below are plain aliases with equal numbers.
		EXPECT_EQ(Eval("TEXTURE_R16"), "76");
		EXPECT_EQ(Eval("VK_FORMAT_R16_UNORM"), "70");
		EXPECT_EQ(Eval("TEXTURE_DEPTH < 0"), "true");
		EXPECT_EQ(Eval("TEXTURE_RGB8 == TEXTURE_RGB and TEXTURE_RGB == VK_FORMAT_R8G8B8_UNORM and TEXTURE_DXT5 == TEXTURE_BC3"), "true");
		EXPECT_EQ(Eval("TEXTFIELD_DEFAULT"), "24");
		EXPECT_EQ(Eval("KEY_NUMPADMULTIPLY .. ' ' .. KEY_A .. ' ' .. KEY_F12 .. ' ' .. KEY_NUMPAD9"), "106 65 123 105");
	}

	// Missing files give nil; factories give their own script types.
	TEST_F(GlobalApiTest, LoadersAndFactoriesGiveNilOrTheirType)
	{
		// Hides what the failing loads print. The setup result is asserted after the capture ends,
		// because returning early would leave stdout captured.
		testing::internal::CaptureStdout();
		const std::string setup = Run("world = CreateWorld() pivot = CreatePivot(world) box = CreateBox(world)");
		// Light and ModelBase act as casts here: a pivot is neither, so they give nil and no
		// error. The typename helper answers nil for such values because they have no metatable.
		const struct
		{
			const char* expression;
			const char* type;
		} cases[] = {
			{"LoadTexture('missing.dds')", "nil"},
			{"LoadFont('missing.ttf')", "nil"},
			{"LoadSound('missing.wav')", "nil"},
			{"LoadMaterial('missing.mat')", "nil"},
			{"LoadModel(world, 'missing.gltf')", "nil"},
			{"LoadScene(world, 'missing.json')", "nil"},
			{"LoadCollider('missing.phy')", "nil"},
			{"LoadLanguage('missing.json')", "nil"},
			{"Light(pivot)", "nil"},
			{"ModelBase(pivot)", "nil"},
			{"pivot", "Pivot"},
			{"box", "ModelClass"},
			{"CreateCone(world)", "ModelClass"},
			{"CreateSphere(world, 0.5)", "ModelClass"},
			{"CreateCubeSphere(world)", "ModelClass"},
			{"CreateMaterial()", "Material"},
			{"PickInfo()", "PickInfo"},
			{"Mat3()", "Mat3"},
			{"CreateBufferStream()", "BufferStream"},
			{"CreateBoxCollider(1, 1, 1)", "Collider"},
			{"Event()", "Event"},
		};
		for (const auto& c : cases) EXPECT_EQ(Eval("typename(" + std::string(c.expression) + ")"), c.type) << c.expression;
		testing::internal::GetCapturedStdout();
		ASSERT_EQ(setup, "");
	}

	// One overload set: the model form and the mesh form both answer.
	TEST_F(GlobalApiTest, ConvexHullColliderTakesAModelOrAMesh)
	{
		ASSERT_EQ(Run("world = CreateWorld() box = CreateBox(world)"), "");
		EXPECT_EQ(Eval("typename(CreateConvexHullCollider(box))"), "Collider");
		// Levels and meshes count from 1 in scripts, so this is the box's first mesh in its first
		// level.
		EXPECT_EQ(Eval("typename(CreateConvexHullCollider(box.lods[1].meshes[1]))"), "Collider");
	}

	TEST_F(GlobalApiTest, Mat3RowsByIndex)
	{
		ASSERT_EQ(Run("m = Mat3()"), "");
		// Unlike the lists, matrix rows count from 0. A new matrix is the identity, so its
		// diagonal reads 111, and a row past the last reads as zeros.
		EXPECT_EQ(Eval("m[0].x .. m[1].y .. m[2].z"), "111");
		EXPECT_EQ(Eval("m[3].x .. m[3].y .. m[3].z"), "000");
		// A row below the first is none at all.
		EXPECT_EQ(Eval("m[-1]"), "nil");
		// Assigning a number fills the whole row. Writes to rows 3 and -1 raise nothing and change
		// nothing, as the check of rows 0 and 2 shows.
		ASSERT_EQ(Run("m[1] = 2 m[3] = 7 m[-1] = 9"), "");
		EXPECT_EQ(Eval("m[1].x .. m[1].y .. m[1].z"), "222");
		EXPECT_EQ(Eval("m[0].x .. m[0].y .. m[2].z .. m[2].x"), "1010");
	}

	TEST_F(GlobalApiTest, ObjectsCountTheirValuesAndCompareByIdentity)
	{
		auto world = Orvex::CreateWorld();
		auto pivot = Orvex::CreatePivot(world);
		// Pushing one pivot twice gives two Lua values: rawequal tells them apart, while ==
		// compares the object behind them.
		Orvex::PushLuaEntity(pivot);
		lua_setglobal(L, "a");
		Orvex::PushLuaEntity(pivot);
		lua_setglobal(L, "b");
		EXPECT_EQ(Eval("rawequal(a, b)"), "false");
		EXPECT_EQ(Eval("a == b"), "true");
		EXPECT_EQ(Eval("a == CreatePivot(CreateWorld())"), "false");
		EXPECT_EQ(Eval("#a .. #CreateMaterial()"), "00");
		ASSERT_EQ(Run("a.health = 3 a.mood = 'calm'"), "");
		// The two fields were set through a and are counted through b, so they belong to the
		// entity and not to one Lua value.
		EXPECT_EQ(Eval("#b"), "2");
	}

	TEST_F(GlobalApiTest, TextFormsNameTheObjectsAddress)
	{
		EXPECT_EQ(Eval("string.match(tostring(Scene()), '^Scene: 0x%x+$') ~= nil"), "true");
		EXPECT_EQ(Eval("tostring(Scene()) ~= tostring(Scene())"), "true");
		// Displays print as objects do: class name and address.
		EXPECT_EQ(Eval("string.match(tostring(GetDisplays()[1]), '^Display: 0x%x+$') ~= nil"), "true");
	}

	// Script slot 1 is the engine's slot 0.
	TEST_F(GlobalApiTest, MaterialSlotsCountFromOne)
	{
		auto material = Orvex::CreateMaterial();
		auto texture = Orvex::CreateTexture(Orvex::TEXTURE_2D, 4, 4, Orvex::TEXTURE_RGBA);
		ASSERT_NE(texture, nullptr);
		material->SetTexture(texture, 0);
		Orvex::Script::PushKind(L, material);
		lua_setglobal(L, "m");
		Orvex::Script::PushKind(L, texture);
		lua_setglobal(L, "t");
		EXPECT_EQ(Eval("m:GetTexture(1) == t and m:GetTexture(2) == nil"), "true");
		// Slots 33 and 0 read as nil and raise no error; setting nil in slot 33 below is quiet as
		// well.
		EXPECT_EQ(Eval("tostring(m:GetTexture(33)) .. tostring(m:GetTexture(0))"), "nilnil");
		ASSERT_EQ(Run("m:SetTexture(t, 2) m:SetTexture(nil, 33)"), "");
		// Script slot 2 is native slot 1, and native slot 0 keeps the texture it was given before.
		EXPECT_EQ(material->GetTexture(1), texture);
		EXPECT_EQ(material->GetTexture(0), texture);
	}

	TEST_F(GlobalApiTest, InterfaceWindowIsNilOnceTheWindowIsGone)
	{
		ASSERT_EQ(Run("win = CreateWindow('Gone', 0, 0, 64, 64, GetDisplays()[1], WINDOW_TITLEBAR + WINDOW_HIDDEN) ui = CreateInterface(win)"), "");
		EXPECT_EQ(Eval("ui.window == win"), "true");
		// Clearing win and collecting drops the script's hold on the window. The interface does
		// not keep its window alive, so ui.window answers nil afterwards.
		ASSERT_EQ(Run("win = nil collectgarbage() collectgarbage()"), "");
		EXPECT_EQ(Eval("ui.window"), "nil");
	}
}
