/*
 * Checks the script state and its stack helpers from both sides: C++ pushes values and reads them
 * back, while Lua chunks report what scripts see. A case that closes the fixture's state has to
 * fetch the new pointer before it uses Run or Eval again. Debugger lines from other threads wait
 * in a queue until a flush on the state's own thread delivers them. Stack cases note the size on
 * entry and end by restoring it or comparing with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Classes/Files/Print.h"
#include "Classes/Math/Aabb.h"
#include "Classes/Math/Mat3.h"
#include "Classes/Math/Mat4.h"
#include "Classes/Math/Vec3.h"
#include "Classes/Scripting/ScriptStack.h"
#include "ScriptTestSupport.h"

using namespace Orvex;

namespace
{
	using ScriptStateTest = Testing::ScriptTest;

	// debuggee.print collects what it is given into the global "lines".
	const char* const Debuggee = R"(
		lines = {}
		debuggee = { print = function(kind, text) lines[#lines + 1] = kind .. ":" .. text end }
	)";
}

TEST_F(ScriptStateTest, NewStateHasLibrariesAndGlobals)
{
	EXPECT_EQ(Eval("DEBUG == false"), "true");
	for (const char* name : {"coroutine", "table", "string", "math", "debug", "package", "os", "io", "Object", "Hex"})
	{
		EXPECT_EQ(Eval(std::string("type(") + name + ") ~= 'nil'"), "true") << name;
	}
	EXPECT_EQ(Eval("Hex(255)"), "0xff");
	EXPECT_EQ(Eval("Hex(0)"), "0x0");
	EXPECT_FALSE(ScriptPollHook());
}

TEST_F(ScriptStateTest, MissingRuntimeRaisesAndLeavesNoState)
{
	// The fixture has already opened a state; it must go so that InitLuaState has to build one and
	// consult the check.
	CloseLuaState();
	SetScriptRuntimeCheck([] { return false; });
	testing::internal::CaptureStdout();
	try
	{
		InitLuaState();
		ADD_FAILURE() << "no error raised";
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_STREQ(error.what(), "lua51.dll is missing.");
	}
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(FindScriptState(), nullptr);
	// The check outlives this test's state, so it is reset here or later cases would fail to
	// start. GetScriptState then makes a state on demand, where FindScriptState above only
	// reported that there was none.
	SetScriptRuntimeCheck(nullptr);
	EXPECT_NE(GetScriptState(), nullptr);
	// The old pointer refers to the closed state, and Run and Eval would use it.
	L = GetScriptState();
	EXPECT_EQ(Eval("DEBUG"), "false");
}

TEST_F(ScriptStateTest, DebuggerGetsLinesOnTheStateThreadOnly)
{
	ASSERT_EQ(Run(Debuggee), "");
	SendToScriptDebugger("direct");
	Print(std::string("printed"));
	EXPECT_EQ(Eval("table.concat(lines, '|')"), "log:direct|log:printed");

	std::thread worker([]
	{
		Print(std::string("from worker"));
		SendToScriptDebugger("worker direct");
		FlushScriptPrints(); // not the state's thread: leaves the queue alone
	});
	// Joining first fixes the queue's order: both worker lines stand ahead of the one queued next.
	worker.join();
	// Queuing holds a line back even on the state's own thread, so the count stays at 2 until the
	// flush.
	QueueScriptPrint("queued");
	EXPECT_EQ(Eval("#lines"), "2");
	FlushScriptPrints();
	EXPECT_EQ(Eval("table.concat(lines, '|')"), "log:direct|log:printed|log:from worker|log:worker direct|log:queued");
	// A delivered line leaves the queue, so a second flush adds nothing to the 2 + 3 = 5 lines.
	FlushScriptPrints();
	EXPECT_EQ(Eval("#lines"), "5");
}

TEST_F(ScriptStateTest, MisbehavingOrMissingDebuggerIsHarmless)
{
	const int top = lua_gettop(L);
	SendToScriptDebugger("nobody listens");
	ASSERT_EQ(Run("debuggee = { print = 5 }"), "");
	SendToScriptDebugger("not a function");
	// The count goes up before the error is raised, so reaching 2 shows that one failed call does
	// not stop the next line from being sent.
	ASSERT_EQ(Run("calls = 0 debuggee = { print = function() calls = calls + 1 error('debugger broke') end }"), "");
	SendToScriptDebugger("one");
	SendToScriptDebugger("two");
	EXPECT_EQ(Eval("calls"), "2");
	EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(ScriptStateTest, LinesQueuedWithoutStateAreDropped)
{
	CloseLuaState();
	QueueScriptPrint("lost");
	FlushScriptPrints();
	InitLuaState();
	L = GetScriptState();
	ASSERT_EQ(Run(Debuggee), "");
	// Anything kept from the time without a state would reach the new debuggee here.
	FlushScriptPrints();
	EXPECT_EQ(Eval("#lines"), "0");
}

TEST_F(ScriptStateTest, StackSizeIsRestoredOrRefused)
{
	const int size = GetLuaStackSize();
	SetLuaStackSize(size);
	EXPECT_EQ(GetLuaStackSize(), size);
	PushLuaNumber(1);
	PushLuaString("two");
	SetLuaStackSize(size);
	EXPECT_EQ(GetLuaStackSize(), size);
	testing::internal::CaptureStdout();
	try
	{
		// The size can only be lowered to an earlier mark. Asking for more than is there raises an
		// error and prints its text as well.
		SetLuaStackSize(size + 1);
		ADD_FAILURE() << "no error raised";
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_STREQ(error.what(), "Stack size error.");
	}
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stack size error.\n");
	// A negative or zero count pops nothing.
	PopLuaValues(-1);
	PopLuaValues(0);
	EXPECT_EQ(GetLuaStackSize(), size);
}

TEST_F(ScriptStateTest, StackValuesAndTypes)
{
	const int size = GetLuaStackSize();
	PushLuaObject(nullptr);
	EXPECT_TRUE(IsLuaNil(-1));
	auto object = std::make_shared<Object>();
	PushLuaObject(object);
	PushLuaObject(object);
	EXPECT_TRUE(IsLuaUserdata(-1));
	// Each push makes its own userdata, so the two differ by identity; lua_equal honours the
	// equality metamethod, which sees one object behind both.
	EXPECT_EQ(lua_rawequal(L, -1, -2), 0);
	EXPECT_EQ(lua_equal(L, -1, -2), 1);
	PushLuaNumber(3);
	EXPECT_TRUE(IsLuaString(-1));
	EXPECT_EQ(GetLuaString(-1), "3");
	EXPECT_EQ(GetLuaType(-1), LUA_TNUMBER); // reading it as text left it a number
	EXPECT_EQ(GetLuaTypeName(-1), "string");
	PushLuaString("3");
	EXPECT_TRUE(IsLuaNumber(-1));
	EXPECT_EQ(GetLuaNumber(-1), 3.0);
	CreateLuaTable();
	// A table converts to neither text nor number, so the readers fall back to empty text and zero
	// instead of raising.
	EXPECT_EQ(GetLuaString(-1), "");
	EXPECT_EQ(GetLuaNumber(-1), 0.0);
	EXPECT_EQ(GetLuaTypeName(-1), "table");
	PushLuaString("x");
	// Only the integer part counts: 0.7 becomes 0 and so false, while 2.0 below is true.
	PushLuaBool(0.7);
	// Key and value lie above the table, which puts it at -3; both are consumed.
	SetLuaTable(-3);
	PushLuaString("x");
	// The key on top is replaced by the value found, so a single pop afterwards uncovers the table
	// again.
	EXPECT_EQ(GetLuaTableValueType(-2), LUA_TBOOLEAN);
	EXPECT_FALSE(GetLuaBool(-1));
	PopLuaValues(1);
	PushLuaBool(2.0);
	SetLuaField("y", -2);
	SetLuaGlobal("t");
	EXPECT_EQ(GetLuaGlobalType("t"), LUA_TTABLE);
	// The global lookup left the table on top, and this leaves the field's value above it. The
	// final SetLuaStackSize clears both.
	EXPECT_EQ(GetLuaFieldType("y", -1), LUA_TBOOLEAN);
	EXPECT_TRUE(GetLuaBool(-1));
	// An index above the top is no value at all, which Lua reports as -1, distinct from nil.
	EXPECT_EQ(GetLuaType(GetLuaStackSize() + 5), -1);
	EXPECT_EQ(GetLuaTypeName(GetLuaStackSize() + 5), "");
	SetLuaStackSize(size);
}

// Math values reach scripts as copies with their own script types; a Vec3 comes back only from a
// Vec3 object on top, anything else reading as zero, and the stack stays as it was.
TEST_F(ScriptStateTest, MathValuesCrossTheStackAsCopies)
{
	const int size = GetLuaStackSize();
	Aabb box(Vec3(-1, -2, -3), Vec3(1, 2, 3));
	PushLuaAabb(box);
	SetLuaGlobal("box");
	Mat3 turn;
	turn.j = Vec3(0, 0, 5);
	PushLuaMat3(turn);
	SetLuaGlobal("turn");
	Mat4 place;
	place.t = Vec4(7, 8, 9, 1);
	PushLuaMat4(place);
	SetLuaGlobal("place");
	// These writes go through nested members, so they must land in the script's copy and not in a
	// temporary; the C++ originals still read -1, 5 and 8 below.
	ASSERT_EQ(Run("box.min.x = 40 turn.j.z = 41 place.t.y = 42"), "");
	EXPECT_EQ(Eval("getmetatable(box) == getmetatable(Aabb(0, 0, 0, 1, 1, 1))"), "true");
	EXPECT_EQ(Eval("box.max.y .. ' ' .. box.min.x"), "2 40");
	EXPECT_EQ(Eval("turn == Mat3()"), "false");
	EXPECT_EQ(Eval("turn.j.z .. ' ' .. turn[0][0]"), "41 1");
	EXPECT_EQ(Eval("place.t.x .. ' ' .. place.t.y .. ' ' .. (place * Mat4()).t.z"), "7 42 9");
	EXPECT_EQ(box.min.x, -1.0f);
	EXPECT_EQ(turn.j.z, 5.0f);
	EXPECT_EQ(place.t.y, 8.0f);

	EXPECT_EQ(GetLuaVec3(), Vec3()) << "an empty stack";
	const struct
	{
		const char* value;
		Vec3 expected;
	} tops[] = {
		{"Vec3(1, 2, 3)", Vec3(1, 2, 3)},
		{"box.max", Vec3(1, 2, 3)}, // a view into another value
		{"3", Vec3()},
		{"'1, 2, 3'", Vec3()},
		{"Vec4(1, 2, 3, 4)", Vec3()},
		{"{x = 1, y = 2, z = 3}", Vec3()},
		{"nil", Vec3()},
	};
	for (const auto& top : tops)
	{
		ASSERT_EQ(Run(std::string("held = ") + top.value), "") << top.value;
		GetLuaGlobal("held");
		const int type = GetLuaType(-1);
		const int before = GetLuaStackSize();
		EXPECT_EQ(GetLuaVec3(), top.expected) << top.value;
		EXPECT_EQ(GetLuaStackSize(), before) << top.value;
		EXPECT_EQ(GetLuaType(-1), type) << top.value;
		PopLuaValues(1);
	}
	SetLuaStackSize(size);
}

// Numbers beyond every integer type (and NaN) take the same answer as any other non-zero integer part.
TEST_F(ScriptStateTest, BoolOfAnyNumberIsDefined)
{
	// The fraction is cut toward zero, so 0.99 is false and -1.5 is true. 9.3e18 lies just past
	// the largest signed 64-bit integer, about 9.22e18, where a plain cast would be undefined.
	const std::pair<double, bool> cases[] = {
		{0.0, false}, {-0.9, false}, {0.99, false}, {1.0, true}, {-1.5, true}, {1e300, true}, {-1e19, true},
		{9.3e18, true}, {HUGE_VAL, true}, {-HUGE_VAL, true}, {std::nan(""), true},
	};
	const int size = GetLuaStackSize();
	for (const auto& [value, expected] : cases)
	{
		PushLuaBool(value);
		EXPECT_EQ(GetLuaBool(-1), expected) << value;
		PopLuaValues(1);
	}
	EXPECT_EQ(GetLuaStackSize(), size);
}

TEST_F(ScriptStateTest, CheckScriptTextCompilesWithoutRunning)
{
	const int size = GetLuaStackSize();
	testing::internal::CaptureStdout();
	EXPECT_FALSE(CheckScriptText("ran = true function f("));
	const std::string output = testing::internal::GetCapturedStdout();
	EXPECT_EQ(output.rfind("Lua:", 0), 0u) << output;
	EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
	EXPECT_TRUE(CheckScriptText("ran = true"));
	// Still nil after a chunk that compiled, so the assignment was never executed.
	EXPECT_EQ(Eval("ran"), "nil");
	EXPECT_FALSE(CheckScriptFile("/nonexistent/script.lua"));
	EXPECT_EQ(GetLuaStackSize(), size);

	// Files are found as every engine read finds them, letter case included.
	const std::string folder = testing::TempDir() + "orvex-check-script";
	std::filesystem::create_directories(folder);
	// The temporary stream closes at the end of the statement, so the text is on disk before the
	// check reads it.
	std::ofstream(folder + "/good.lua") << "ran = true";
	std::ofstream(folder + "/empty.lua");
	EXPECT_TRUE(CheckScriptFile(folder + "/GOOD.LUA"));
	EXPECT_TRUE(CheckScriptFile(folder + "/empty.lua"));
	EXPECT_EQ(Eval("ran"), "nil");
	std::filesystem::remove_all(folder);
}

TEST_F(ScriptStateTest, ObjectScriptFace)
{
	auto object = std::make_shared<Object>();
	PushLuaObject(object);
	SetLuaGlobal("obj");
	EXPECT_EQ(Eval("#obj"), "0");
	EXPECT_EQ(Eval("next(obj:debug())"), "nil");
	// The length counts all five values, but debug() leaves out functions and names that begin
	// with an underscore. Assigning nil removes a value, taking the count from 5 to 4.
	EXPECT_EQ(Run(R"(
		obj.health = 10
		obj[""] = "empty"
		obj._hidden = 1
		obj._ = 2
		obj.think = function() end
		assert(#obj == 5)
		assert(obj.health == 10 and obj._hidden == 1)
		local d = obj:debug()
		assert(d.health == 10 and d[""] == "empty")
		assert(d._hidden == nil and d._ == nil and d.think == nil)
		obj.health = nil
		assert(#obj == 4 and obj.health == nil)
		assert(obj == obj)
	)"), "");
	ASSERT_TRUE(object->scriptproperties);
	// Script values are stored in the C++ object itself, not in the userdata, so they outlast the
	// script's reference collected next.
	EXPECT_EQ(object->scriptproperties->count("think"), 1u);
	EXPECT_EQ(Run("obj = nil collectgarbage()"), "");
	// Engine code still holds the object; its script values go with it, before the state closes.
	object.reset();
}
