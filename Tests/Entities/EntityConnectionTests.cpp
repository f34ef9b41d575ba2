#include "Classes/Scripting/Connection.h"
#include "Classes/Scripting/DynamicValue.h"
#include "EntityScriptSupport.h"

using namespace Orvex;

namespace
{
	class EntityConnectionTest : public Testing::EntityScriptTest
	{
	protected:
		std::shared_ptr<Pivot> lever;
		std::shared_ptr<Pivot> door;

		void SetUp() override
		{
			EntityScriptTest::SetUp();
			lever = Make();
			door = Make();
			SetGlobal("door", door);
			ASSERT_EQ(Run(R"(
				log = ""
				function door:Open(...) log = log .. "O" .. select('#', ...); opener = self end
				function door:open() log = log .. "o" end
				function door:Close() log = log .. "C" end
			)"), "");
		}
	};
}

// Links of one output run in the order made; output names are compared exactly.
TEST_F(EntityConnectionTest, OutputsRunTheirLinksInOrder)
{
	lever->Connect("OnPull", "Open", door);
	lever->Connect("OnPull", "Close", door);
	lever->Connect("onpull", "open", door);
	lever->Connect("OnPush", "Open", nullptr);
	const int top = lua_gettop(L);
	lever->FireOutputs("OnPull");
	EXPECT_EQ(Eval("log"), "O0C");
	lever->FireOutputs("OnPush");
	lever->FireOutputs("Nothing");
	EXPECT_EQ(Eval("log"), "O0C");
	lever->FireOutputs("onpull");
	EXPECT_EQ(Eval("log"), "O0Co");
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_EQ(lever->connections.size(), 4u);
	EXPECT_EQ(Eval("opener == door"), "true");
	lever->Remove();
	EXPECT_TRUE(lever->connections.empty());
}

TEST_F(EntityConnectionTest, MethodNamesAndCode)
{
	Connection link(door);
	link.source = lever;
	const int top = lua_gettop(L);
	link.method = "Open";
	EXPECT_TRUE(link.Invoke());
	EXPECT_EQ(Eval("log"), "O0");
	link.method = "Missing";
	EXPECT_FALSE(link.Invoke());
	ASSERT_EQ(Run("door.NotAFunction = 3"), "");
	link.method = "NotAFunction";
	EXPECT_FALSE(link.Invoke());
	// Code runs with "self" set to the target, which is gone again afterwards.
	link.method = "self:Close() seen = self";
	EXPECT_FALSE(link.Invoke());
	EXPECT_EQ(Eval("log"), "O0C");
	EXPECT_EQ(Eval("seen == door"), "true");
	EXPECT_EQ(Eval("self"), "nil");
	EXPECT_EQ(lua_gettop(L), top);
}

// A trailing blank makes a name code: "Open " is no statement, so it ends the run as a script error.
TEST_F(EntityConnectionTest, NameWithABlankIsCode)
{
	SetPrintEnabled(true);
	lever->Connect("OnPull", "Open ", door);
	EXPECT_EXIT(
		{
			dup2(fileno(stderr), fileno(stdout));
			lever->FireOutputs("OnPull");
			std::fflush(stdout);
			std::_Exit(0);
		},
		testing::ExitedWithCode(1), "^Error: .*'=' expected");
}

TEST_F(EntityConnectionTest, NothingRunsWithoutSourceOrTarget)
{
	Connection link(door);
	link.method = "Open";
	EXPECT_FALSE(link.Invoke());
	{
		auto gone = Make();
		link.source = gone;
	}
	EXPECT_FALSE(link.Invoke());
	link.source = lever;
	link.target = nullptr;
	EXPECT_FALSE(link.Invoke());
	EXPECT_EQ(Eval("log"), "");
}

// Arguments follow self, each as its own kind of script value.
TEST_F(EntityConnectionTest, ArgumentsReachTheMethodByKind)
{
	ASSERT_EQ(Run("function door:Args(...) args = {...} n = select('#', ...) end mark = {}"), "");
	lua_getglobal(L, "mark");
	DynamicValue table(L, -1);
	lua_pop(L, 1);
	Connection link(door);
	link.source = lever;
	link.method = "Args";
	link.arguments = {DynamicValue(true), DynamicValue(2.5), DynamicValue(WString(u"h\u00e9")), DynamicValue(std::shared_ptr<Object>(lever)), DynamicValue(), table};
	Connection copy(link);
	link.arguments.clear();
	SetGlobal("lever", lever);
	EXPECT_TRUE(copy.Invoke());
	EXPECT_EQ(Eval("table.concat({tostring(args[1]), args[2], args[3], tostring(args[4] == lever), tostring(args[5]), tostring(args[6] == mark), n}, ',')"),
		"true,2.5,h\u00e9,true,nil,true,6");
}

// A method may link the firing entity again; the new link waits for the next firing.
TEST_F(EntityConnectionTest, LinksMadeWhileFiringWaitForTheNextCall)
{
	lua_pushlightuserdata(L, lever.get());
	lua_pushcclosure(
		L,
		[](lua_State* state) -> int
		{
			auto* entity = static_cast<Entity*>(lua_touserdata(state, lua_upvalueindex(1)));
			entity->Connect("OnPull", "log = log .. 'n'", entity->CastTo<Entity>());
			return 0;
		},
		1);
	lua_setglobal(L, "relink");
	ASSERT_EQ(Run("function door:Relink() log = log .. 'R' end"), "");
	lever->Connect("OnPull", "Relink", door);
	lever->Connect("OnPull", "log = log .. 'c' relink()", door);
	lever->FireOutputs("OnPull");
	EXPECT_EQ(Eval("log"), "Rc");
	EXPECT_EQ(lever->connections.size(), 3u);
	lever->FireOutputs("OnPull");
	EXPECT_EQ(Eval("log"), "RcRcn");

	// Links to itself do not keep the entity alive.
	std::weak_ptr<Entity> held = lever;
	lever.reset();
	lua_gc(L, LUA_GCCOLLECT, 0);
	EXPECT_TRUE(held.expired());
}
