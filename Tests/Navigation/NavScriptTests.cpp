/*
 * Runs one Lua chunk against a world made in C++, testing navigation meshes and agents through
 * their script bindings. The chunk builds and queries its own mesh over the fixture's floor and
 * box, and its asserts surface as one result. An agent it leaves in a global is then read back in
 * C++.
 */
#include <gtest/gtest.h>

#include <lua.hpp>
#include <recastnavigation/DetourCrowd.h>

#include "Classes/Physics/NavAgent.h"
#include "Classes/Scripting/ScriptConvert.h"
#include "Classes/Scripting/ScriptState.h"
#include "NavigationTestSupport.h"

using namespace Orvex;

namespace
{
	using NavScriptTest = Testing::NavigationWorldTest;
}

TEST_F(NavScriptTest, ScriptsBuildMeshesQueryThemAndSteerAgents)
{
	// Called for its floor and box; the returned mesh is dropped, as the script makes its own.
	Level();
	InitLuaState();
	lua_State* L = GetScriptState();
	Script::PushShared(L, world);
	lua_setglobal(L, "world");
	// Tiles of 100 / 4 = 25 by 50 / 4 = 12.5 are refused. The box spans -2 to 2, so the path along
	// z 0 must bend around it: three corners or more.
	const char* code = R"(
		assert(CreateNavMesh(world, 100, 10, 50, 4, 4, 0.25, 0.4, 2, 0.5) == nil, "tiles not square")
		mesh = CreateNavMesh(world, 40, 20, 40, 2, 2, 0.25, 0.4, 2, 0.5)
		assert(#mesh:PlotPath(Vec3(-10, 0, 0), Vec3(10, 0, 0)) == 0, "nothing before the build")
		mesh:Build()
		local path = mesh:PlotPath(Vec3(-10, 0, 0), Vec3(10, 0, 0))
		assert(#path >= 3, "around the box")
		assert(math.abs(path[#path].x - 10) < 0.2, "ends at the end")
		local p = mesh:RandomPoint()
		assert(mesh:IntersectsPoint(p, 0, 0.05), "random point on the surface")
		assert(mesh:IntersectsPoint(Vec3(-10, 0, 5)), "default reach")
		assert(mesh:IntersectsPoint(Vec3(-10, 0, 5), 0), "horizontal given")
		assert(not mesh:IntersectsPoint(Vec3(-10, 5, 5), 0, 0.35), "too high")
		local bare = NavMeshClass()
		assert(#bare:PlotPath(Vec3(-10, 0, 0), Vec3(10, 0, 0)) == 0, "bare mesh")
		assert(bare:RandomPoint().x == 0, "bare random point")

		agent = CreateNavAgent(mesh)
		assert(agent.position.x == 0 and agent.velocity.z == 0, "new agent")
		agent:SetPosition(-10, 0, 0)
		assert(agent:Navigate(Vec3(10, 0, 0)), "navigate")
		assert(not agent:Navigate(-10, 10, 10), "too high a target")
		agent.rotation = 90
		assert(agent.rotation == 90, "rotation")
		agent.position = Vec3(-12, 0, 0)
		assert(agent.position.x == -12, "position")
		assert(not pcall(function() agent.velocity = Vec3(1, 1, 1) end), "velocity is read only")
		sized = CreateNavAgent(mesh, 0.3, 1.5)
		assert(NavAgentClass() ~= nil, "bare agent")
	)";
	// A failed assert ends the chunk with its message on top of the stack; success leaves none to
	// read.
	const bool ran = luaL_dostring(L, code) == 0;
	EXPECT_TRUE(ran) << (ran ? "" : lua_tostring(L, -1));
	// Assigned without local, so it outlives the chunk; nil if an earlier assert failed.
	lua_getglobal(L, "sized");
	const auto sized = Script::ObjectShared<NavAgent>(L, -1);
	lua_pop(L, 1);
	ASSERT_NE(sized, nullptr);
	EXPECT_FLOAT_EQ(sized->params->radius, 0.3f);
	EXPECT_FLOAT_EQ(sized->params->height, 1.5f);
	CloseLuaState();
}
