#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "Classes/Files/Print.h"
#include "Classes/Scripting/ScriptErrors.h"
#include "Classes/Scripting/ScriptStack.h"
#include "Platform/Dialogs.h"
#include "ScriptTestSupport.h"

using namespace Orvex;

namespace
{
	using ScriptErrorsTest = Testing::ScriptTest;

	// Evaluates a Lua expression onto the stack.
	void ScriptErrorsPush(lua_State* L, const std::string& expression)
	{
		const std::string code = "return " + expression;
		ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "expr"), 0);
		ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
	}

	// The death tests' child writes through stdio; flushing makes its last line reach the pipe.
	[[noreturn]] void ScriptErrorsCallAndFlush(int nargs)
	{
		CallLuaFunction(nargs, 0, 0);
		std::fflush(stdout);
		std::_Exit(0);
	}
}

TEST_F(ScriptErrorsTest, ValueText)
{
	const struct
	{
		const char* expression;
		int depth;
		bool quoted;
		const char* text;
	} cases[] = {
		{"1/3", 0, false, "0.333333"},
		{"0.5", 0, true, "0.5"},
		{"'12'", 0, true, "12"}, // a string Lua reads as a number is a number
		{"'a\\nb'", 0, false, "a\nb"},
		{"'a\\nb'", 0, true, "\"a b\""},
		{"{10, 20}", 1, false, "{1=10,2=20}"},
		{"{10, 20}", 0, false, "{}"},
		{"{{1}, 'x'}", 1, false, "{1={},2=\"x\"}"},
		{"{{1}}", 2, false, "{1={1=1}}"},
		{"{k = true}", 1, false, "{k=true}"},
		{"nil", 1, false, "nil"},
		{"false", 1, false, "false"},
		{"print", 1, false, "[CFunction]"},
		{"function() end", 1, false, "[Function]"},
		{"coroutine.create(function() end)", 1, false, "[Thread]"},
		{"Vec3(1, 2, 3)", 1, false, "(?)"},
	};
	for (const auto& c : cases)
	{
		const int top = lua_gettop(L);
		ScriptErrorsPush(L, c.expression);
		const int type = lua_type(L, -1);
		EXPECT_EQ(ScriptValueToText(-1, c.depth, c.quoted), c.text) << c.expression;
		// The stack and the value are as they were: a number stays a number.
		EXPECT_EQ(lua_gettop(L), top + 1) << c.expression;
		EXPECT_EQ(lua_type(L, -1), type) << c.expression;
		lua_settop(L, top);
	}
}

TEST_F(ScriptErrorsTest, TypeNames)
{
	PushLuaNumber(5);
	EXPECT_EQ(GetLuaTypeName(-1), "string");
	CreateLuaTable();
	EXPECT_EQ(GetLuaTypeName(-1), "table");
	lua_pushlightuserdata(L, this);
	EXPECT_EQ(GetLuaTypeName(-1), "lightuserdata");
	EXPECT_EQ(GetLuaTypeName(lua_gettop(L) + 1), "");
}

TEST_F(ScriptErrorsTest, SuccessfulCallLeavesItsResults)
{
	const int top = lua_gettop(L);
	ScriptErrorsPush(L, "function(a, b) return a + b end");
	PushLuaNumber(2);
	PushLuaNumber(3);
	EXPECT_TRUE(CallLuaFunction(2, 1, 0));
	ASSERT_EQ(lua_gettop(L), top + 1);
	EXPECT_EQ(lua_tonumber(L, -1), 5.0);
}

// An error of several lines (message, traceback heading, one entry) prints as one line and ends the run.
TEST_F(ScriptErrorsTest, ErrorPrintsOneLineAndExits)
{
	SetPrintEnabled(true);
	ScriptErrorsPush(L, "function() error('boom\\n  stack traceback:\\n\\t[C]: in ?', 0) end");
	EXPECT_EXIT(
		{
			// gtest matches the child's stderr.
			dup2(fileno(stderr), fileno(stdout));
			ScriptErrorsCallAndFlush(0);
		},
		testing::ExitedWithCode(1), "^Error: boom\\|stack traceback:\\|\\[C\\]: in \\?\n$");
}

// An error value that is no text still ends the run, with a line saying so.
TEST_F(ScriptErrorsTest, ErrorObjectThatIsNoTextExits)
{
	SetPrintEnabled(true);
	ScriptErrorsPush(L, "function() error({}) end");
	EXPECT_EXIT(
		{
			dup2(fileno(stderr), fileno(stdout));
			ScriptErrorsCallAndFlush(0);
		},
		testing::ExitedWithCode(1), "^Error: \\(error object is not a string\\)\n$");
}

// Leading empty lines leave no separator; empty lines after text do.
TEST_F(ScriptErrorsTest, ReportJoinsTrimmedLines)
{
	SetPrintEnabled(true);
	lua_pushstring(L, "\n\n  first  \n\n second");
	EXPECT_EXIT(
		{
			dup2(fileno(stderr), fileno(stdout));
			std::fflush(stdout);
			ReportScriptError();
		},
		testing::ExitedWithCode(1), "^Error: first\\|\\|second\n$");
}
