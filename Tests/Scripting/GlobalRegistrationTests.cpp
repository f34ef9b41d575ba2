/*
 * Guards the set of names that the engine puts into a new script state. One test dumps the globals
 * as sorted lines and compares them with a stored reference text, reporting the lines missing from
 * or added to it. The other records the order in which classes are bound and compares it with a
 * fixed list.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Scripting/InitLuaBindings.h"
#include "Classes/Scripting/ScriptBinding.h"
#include "ScriptTestSupport.h"
#include "TestPaths.h"

namespace
{
	using Orvex::Testing::ScriptTest;

	// One line per global of the state, sorted: the name, its kind ("usertype" for a type table) and,
	// for numbers, strings and booleans, the value.
	const char* const GlobalRegistrationDump = R"(
		local lines = {}
		for name, value in pairs(_G) do
			local kind = type(value)
			local line = name .. " "
			if kind == "table" and getmetatable(value) ~= nil then kind = "usertype" end
			line = line .. kind
			if kind == "number" then
				line = line .. " " .. string.format("%.17g", value)
			elseif kind == "string" or kind == "boolean" then
				line = line .. " " .. tostring(value)
			end
			lines[#lines + 1] = line
		end
		table.sort(lines)
		return table.concat(lines, "\n") .. "\n"
	)";

	// Binary mode keeps line ends as stored, so the texts can be compared byte for byte. A file
	// that cannot be opened gives an empty string, which the caller checks for.
	std::string GlobalRegistrationRead(const std::string& path)
	{
		std::ifstream file(path, std::ios::binary);
		std::ostringstream text;
		text << file.rdbuf();
		return text.str();
	}

	// Turns a dump into a set, so that a line can be looked up whatever its position; blank lines
	// are dropped.
	std::set<std::string> GlobalRegistrationLines(const std::string& text)
	{
		std::set<std::string> lines;
		std::istringstream stream(text);
		for (std::string line; std::getline(stream, line);)
		{
			if (!line.empty()) lines.insert(line);
		}
		return lines;
	}

	class GlobalRegistrationTest : public ScriptTest
	{
	};

	// The reference is written by hand from what the API promises; a difference fails and leaves the
	// state's own dump beside the test for comparison, never replacing the reference.
	TEST_F(GlobalRegistrationTest, FreshStateMatchesTheCommittedDump)
	{
		// Loading compiles the chunk, and the call leaves one result on the stack: the dump, or
		// the error message if it failed.
		ASSERT_EQ(luaL_loadstring(L, GlobalRegistrationDump), 0);
		ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
		// Copied before the pop, because Lua owns the text and may free it afterwards.
		const std::string actual = lua_tostring(L, -1);
		lua_pop(L, 1);

		const std::string referencePath = OrvexTest::SourceDir() + "/Tests/Data/Scripting/ScriptGlobals.txt";
		const std::string reference = GlobalRegistrationRead(referencePath);
		if (actual == reference) return;

		const std::string actualPath = OrvexTest::BinaryDir() + "/ScriptGlobals.actual.txt";
		// The temporary stream closes at the end of the statement, so the dump is complete on disk
		// before any assertion can return.
		std::ofstream(actualPath, std::ios::binary) << actual;
		ASSERT_FALSE(reference.empty()) << "no reference at " << referencePath;
		const auto want = GlobalRegistrationLines(reference);
		const auto have = GlobalRegistrationLines(actual);
		std::string missing, extra;
		// A global whose value changed shows up in both lists, its old line as missing and its new
		// line as extra. If just the order differs, both lists stay empty but the test still
		// fails.
		for (const auto& line : want)
		{
			if (!have.count(line)) missing += "  " + line + "\n";
		}
		for (const auto& line : have)
		{
			if (!want.count(line)) extra += "  " + line + "\n";
		}
		ADD_FAILURE() << "globals differ from " << referencePath << " (this state's dump: " << actualPath << ")\nexpected, missing:\n"
					  << missing << "present, not expected:\n"
					  << extra;
	}

	TEST(GlobalRegistrationOrderTest, ClassesBindInTheirOrder)
	{
		// A state of its own and not the fixture's, so the log covers one binding run from its
		// beginning.
		lua_State* L = Orvex::Script::NewState();
		ASSERT_NE(L, nullptr);
		luaL_openlibs(L);
		std::vector<std::string> log;
		Orvex::Core::InitLuaBindings(L, &log);
		// The state can be closed before the comparison because the log holds its own strings.
		Orvex::Script::CloseState(L);

		// Skeleton and Bone are expected twice, at both of their places. The comparison covers
		// order and repeats, so moving a class's binding means changing this list too.
		const std::vector<std::string> expected = {"Widget", "Buffer", "Vec4", "Stream", "Speaker", "Plugin", "Package", "Pixmap", "iVec2",
			"iVec4", "Process", "iVec3", "World", "Entity", "Sprite", "Joint", "Vec2", "Vec3", "Mat4", "dMat4", "Aabb", "dAabb", "Window",
			"Mesh", "Camera", "dVec2", "dVec3", "dVec4", "Quat", "dQuat", "Plane", "Model", "Bone", "Skeleton", "Terrain", "NavMesh",
			"NavAgent", "Lod", "ShaderFamily", "Skeleton", "Bone", "Sequence", "KeyFrame"};
		EXPECT_EQ(log, expected);
	}
}
