#include <gtest/gtest.h>

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "Classes/Core/Object.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/Json.h"
#include "Classes/Scripting/JsonScript.h"
#include "Classes/Scripting/ScriptConvert.h"
#include "Classes/Scripting/ScriptState.h"

using namespace Orvex;
using nlohmann::json;

namespace
{
	class JsonScriptTest : public ::testing::Test
	{
	protected:
		lua_State* L = nullptr;
		std::shared_ptr<Object> holder = std::make_shared<Object>();

		void SetUp() override
		{
			InitLuaState();
			L = GetScriptState();
			Expose("obj", holder);
		}

		void TearDown() override
		{
			holder.reset();
			CloseLuaState();
		}

		void Expose(const char* name, const std::shared_ptr<Object>& object)
		{
			Script::PushShared(L, object);
			lua_setglobal(L, name);
		}

		void Run(const std::string& code)
		{
			ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
		}

		// The JSON of a table expression, with the stack checked to be left as it was.
		json TableJson(const std::string& expression, int depth = ScriptJsonDepth)
		{
			const int top = lua_gettop(L);
			EXPECT_EQ(luaL_dostring(L, ("return " + expression).c_str()), 0) << lua_tostring(L, -1);
			json result;
			EXPECT_TRUE(ScriptTableToJson(result, -1, depth));
			EXPECT_EQ(lua_gettop(L), top + 1);
			lua_settop(L, top);
			return result;
		}

		json Properties(const Object& object)
		{
			json result;
			const ScriptPropertyTable empty;
			EXPECT_TRUE(PropertiesToJson(result, object.scriptproperties ? *object.scriptproperties : empty));
			return result;
		}

		// A Lua expression evaluated to text through tostring, with its type: "number 3".
		std::string Value(const std::string& expression)
		{
			Run("__v = " + expression + "; __t = type(__v) .. ' ' .. tostring(__v)");
			lua_getglobal(L, "__t");
			std::string text = lua_tostring(L, -1);
			lua_pop(L, 1);
			return text;
		}
	};
}

TEST_F(JsonScriptTest, TablesBecomeArraysOrObjectsByTheirKeys)
{
	const struct
	{
		const char* table;
		const char* expected;
	} cases[] = {
		{"{1, 2, 3}", "[1.0,2.0,3.0]"},
		{"{x = 1}", R"({"x":1.0})"},
		{"{[2] = 'a'}", R"({"2":"a"})"},
		{"{}", "null"},
		{"{1, 2, x = 3}", R"({"1":1.0,"2":2.0,"x":3.0})"},
		// Left-out elements are null only where a later element follows.
		{"{1, print, 3}", "[1.0,null,3.0]"},
		{"{1, print}", "[1.0]"},
		{"{print}", "[]"},
		{"{true, 'a\\0b'}", "[true,\"a\\u0000b\"]"},
		// Keys: numbers as text, booleans by name; hidden names and other key kinds are skipped.
		{"{[1.5] = 'h', [true] = false, [-2] = 0, _hidden = 1, [print] = 2, [{}] = 3}", R"({"-2":0.0,"1.5":"h","true":false})"},
		{"{[100000] = 1, [0.1] = 2, [1e20] = 3}", R"({"0.1":2.0,"100000":1.0,"1e+20":3.0})"},
		// Six digits would give both "1e+06"; each keeps its own member.
		{"{[1000001] = 'a', [1000002] = 'b', [1000000] = 'c'}", R"({"1000001":"a","1000002":"b","1e+06":"c"})"},
		// A table whose values are all left out writes nothing.
		{"{f = print, g = coroutine.create(function() end)}", "null"},
		{"{t = {}, u = {f = print}}", R"({"t":null,"u":null})"},
		// Engine objects: an empty object as a member, left out as an element.
		{"{o = obj}", R"({"o":{}})"},
		{"{obj, 2}", "[null,2.0]"},
		{"{_o = obj, n = {1, {2}}}", R"({"n":[1.0,[2.0]]})"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(TableJson(c.table).dump(), c.expected) << c.table;
	}
}

TEST_F(JsonScriptTest, OtherUserdataIsNamedWithItsAddress)
{
	const json result = TableJson("{f = io.stdout, n = 1}");
	Run("__f = io.stdout");
	lua_getglobal(L, "__f");
	char expected[32];
	std::snprintf(expected, sizeof(expected), "0x%016" PRIXPTR, reinterpret_cast<uintptr_t>(lua_topointer(L, -1)));
	lua_pop(L, 1);
	EXPECT_EQ(result.size(), 2u);
	EXPECT_FALSE(result.contains("f"));
	ASSERT_TRUE(result.contains("f<userdata>"));
	EXPECT_EQ(result["f<userdata>"], expected);
	EXPECT_EQ(std::string(expected).size(), 18u);
}

TEST_F(JsonScriptTest, DepthCutsSubTablesOnly)
{
	// Eight levels, each with a number and its next level.
	Run("local t = {v = 8}; for i = 7, 1, -1 do t = {v = i, n = t} end; obj.deep = t");
	const json written = Properties(*holder);
	const json* level = &written["deep"];
	for (int n = 1; n <= 6; ++n)
	{
		ASSERT_TRUE(level->is_object()) << n;
		EXPECT_EQ((*level)["v"], n);
		if (n < 6) level = &(*level)["n"];
	}
	// The sixth level keeps its number and loses its sub-table.
	EXPECT_EQ(level->dump(), R"({"v":6.0})");

	EXPECT_EQ(TableJson("{a = 1, t = {b = 2}, {3}}", 1).dump(), R"({"a":1.0})");
	EXPECT_EQ(TableJson("{1, {2}, 3}", 1).dump(), "[1.0,null,3.0]");
	EXPECT_EQ(TableJson("{1, {2}, 3}", 2).dump(), "[1.0,[2.0],3.0]");
}

TEST_F(JsonScriptTest, ATableHoldingItselfEndsWithinTheReadableDepth)
{
	Run("cycle = {v = 1}; cycle.self = cycle");
	lua_getglobal(L, "cycle");
	json result;
	EXPECT_TRUE(ScriptTableToJson(result, -1, 1000000));
	lua_pop(L, 1);
	// Saved and read back, so no level went beyond what the readers accept.
	auto stream = CreateBufferStream();
	ASSERT_TRUE(SaveJson(result, stream));
	stream->Seek(0);
	EXPECT_EQ(LoadJson(stream), result);
}

TEST_F(JsonScriptTest, NonTablesAndUnfitTargetsAreRefused)
{
	lua_pushnumber(L, 3);
	json result;
	EXPECT_FALSE(ScriptTableToJson(result, -1, 6));
	lua_pop(L, 1);
	EXPECT_TRUE(result.is_null());

	// A keyed table cannot go into an array; a sequence replaces whatever was there.
	json list = json::array({1});
	Run("keyed = {x = 1}; seq = {5}");
	lua_getglobal(L, "keyed");
	EXPECT_FALSE(ScriptTableToJson(list, -1, 6));
	lua_getglobal(L, "seq");
	EXPECT_TRUE(ScriptTableToJson(list, -1, 6));
	lua_pop(L, 2);
	EXPECT_EQ(list.dump(), "[5.0]");

	Run("obj.x = 1");
	json number = 7;
	EXPECT_FALSE(PropertiesToJson(number, *holder->scriptproperties));
	EXPECT_EQ(number, 7);
}

TEST_F(JsonScriptTest, PropertiesWriteEachKindAsTheyAre)
{
	auto other = std::make_shared<Object>();
	Expose("other", other);
	Run("obj.n = 1.5; obj.b = true; obj.s = 'txt'; obj.f = print; obj._h = 3; obj.t = {1, 2}; obj.e = {}; obj.o = other; "
		"obj.v = {p = {x = 1}, o = other}");
	// A value whose state is gone reads as nil.
	(*holder->scriptproperties)["gone"] = ScriptReference();

	json written;
	written["kept"] = "already there";
	EXPECT_TRUE(PropertiesToJson(written, *holder->scriptproperties));
	EXPECT_EQ(written.dump(), R"({"b":true,"e":null,"gone":null,"kept":"already there","n":1.5,"s":"txt","t":[1.0,2.0],"v":{"o":{},"p":{"x":1.0}}})");
	EXPECT_EQ(lua_gettop(L), 0);

	// Nothing to write leaves the target null.
	EXPECT_TRUE(Properties(Object()).is_null());
}

TEST_F(JsonScriptTest, JsonToTableStoresWhatScriptsCanHold)
{
	auto other = std::make_shared<Object>();
	Expose("other", other);
	const std::string known = "01234567-89ab-cdef-0123-456789abcdef";
	const json value = json::parse(R"({
		"n": 3, "big": 18446744073709551615, "f": 2.5, "neg": -4, "b": false, "s": "hi", "empty": "",
		"nul": null, "o": {"x": 1}, "a": [1],
		"ref": "01234567-89ab-cdef-0123-456789abcdef",
		"missing": "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee",
		"notref": "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeee",
		"v3": "<Vec3>::1,0.5,-2", "v3short": "<Vec3>::1,2", "quat": "<Quat>::0,0,0,1",
		"onecolon": "<Vec3>:1,0.5,-2", "dv": "<dVec3>::1,2,3", "dv2": "<dVec2>::1,2", "dash": "a-b-c"
	})");
	Run("obj.o = 'before'; obj.s = 'old'");
	int lookups = 0;
	const EntityLookup find = [&](const String& uuid) -> std::shared_ptr<Object>
	{
		++lookups;
		return uuid == known ? other : nullptr;
	};
	lua_pushnumber(L, 42); // the caller's values stay where they are
	EXPECT_TRUE(JsonToTable(value, holder, find));
	EXPECT_EQ(lua_gettop(L), 1);
	EXPECT_EQ(lua_tonumber(L, 1), 42);
	lua_settop(L, 0);
	EXPECT_EQ(lookups, 2);

	const struct
	{
		const char* field;
		const char* expected;
	} cases[] = {
		{"obj.n", "number 3"},
		{"obj.big", "number 1.844674407371e+19"},
		{"obj.f", "number 2.5"},
		{"obj.neg", "number -4"},
		{"obj.b", "boolean false"},
		{"obj.s", "string hi"},
		{"obj.empty", "string "},
		{"obj.nul", "nil nil"},
		{"obj.o", "string before"},
		{"obj.a", "nil nil"},
		{"obj.ref == other", "boolean true"},
		{"obj.missing", "nil nil"},
		{"obj.notref", "string aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeee"},
		{"obj.v3.x .. ',' .. obj.v3.y .. ',' .. obj.v3.z", "string 1,0.5,-2"},
		{"obj.v3short", "nil nil"},
		{"obj.quat.w .. ',' .. obj.quat.x", "string 1,0"},
		{"obj.onecolon", "string <Vec3>:1,0.5,-2"},
		{"obj.dv", "string <dVec3>::1,2,3"},
		{"obj.dv2", "string <dVec2>::1,2"},
		{"obj.dash", "string a-b-c"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(Value(c.field), c.expected) << c.field;
	}
	// The replaced value's reference went back to the registry: one entry per name.
	EXPECT_EQ(Value("#obj"), "number 16");

	// Without a scene a reference stores nothing.
	auto fresh = std::make_shared<Object>();
	EXPECT_TRUE(JsonToTable(json{{"ref", known}, {"x", 1}}, fresh, nullptr));
	ASSERT_TRUE(fresh->scriptproperties);
	EXPECT_EQ(fresh->scriptproperties->size(), 1u);
	EXPECT_EQ(fresh->scriptproperties->count("x"), 1u);
}

TEST_F(JsonScriptTest, JsonToTableRefusesNonObjectsAndMissingTargets)
{
	for (const json& value : {json(), json::array({1}), json(3), json("x")})
	{
		EXPECT_FALSE(JsonToTable(value, holder, nullptr)) << value.dump();
	}
	EXPECT_FALSE(JsonToTable(json{{"x", 1}}, nullptr, nullptr));
	EXPECT_FALSE(holder->scriptproperties);
	EXPECT_TRUE(JsonToTable(json::object(), holder, nullptr));
}

TEST_F(JsonScriptTest, RoundTripThroughASavedDocument)
{
	Run("obj.count = 12; obj.ratio = 0.1; obj.on = true; obj.off = false; obj.name = 'caf\\195\\169'; obj.neg = -1e-7; obj._private = 1");
	const json first = Properties(*holder);

	auto stream = CreateBufferStream();
	ASSERT_TRUE(SaveJson(first, stream));
	stream->Seek(0);
	const json loaded = LoadJson(stream);
	ASSERT_EQ(loaded, first);

	auto copy = std::make_shared<Object>();
	ASSERT_TRUE(JsonToTable(loaded, copy, nullptr));
	const json second = Properties(*copy);
	EXPECT_EQ(second.dump(), first.dump());
	EXPECT_EQ(second.dump(), R"({"count":12.0,"name":"café","neg":-1e-07,"off":false,"on":true,"ratio":0.1})");

	// JSON to script values and back: integers come back as floating numbers of the same value.
	const json document = json::parse(R"({"a": 1, "b": "text", "c": true, "d": -0.25})");
	auto target = std::make_shared<Object>();
	ASSERT_TRUE(JsonToTable(document, target, nullptr));
	EXPECT_EQ(Properties(*target), document);
	EXPECT_EQ(Properties(*target).dump(), R"({"a":1.0,"b":"text","c":true,"d":-0.25})");
}
