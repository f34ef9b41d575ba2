/*
 * Checks how vertices, meshes and detail levels look from scripts: which fields they show, how
 * vertices order, and which errors mesh calls raise. Plain objects are made by the script itself,
 * while meshes with vertices are built in C++ and handed over as globals.
 */
#include <gtest/gtest.h>

#include "Classes/Core/GameEngine.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Vertex.h"
#include "Classes/Scripting/ScriptConvert.h"
#include "ScriptTestSupport.h"

using namespace Orvex;

namespace
{
	class MeshScriptTest : public Testing::ScriptTest
	{
	protected:
		void TearDown() override
		{
			// The list belongs to the engine, which outlives a case, so meshes touched by one test
			// would otherwise still be listed in the next.
			GetGameEngine()->changedmeshes.clear();
			Testing::ScriptTest::TearDown();
		}
	};
}

TEST_F(MeshScriptTest, VerticesShowTheirFieldsBoneIndicesAsFourNumbersAndOrder)
{
	ASSERT_EQ(Run("v = VertexClass() w = VertexClass()"), "");
	EXPECT_EQ(Eval("v.displacement"), "1");
	EXPECT_EQ(Eval("v.boneindices[1]"), "0");
	EXPECT_EQ(Eval("v.boneindices[5]"), "nil");
	EXPECT_EQ(Eval("v.color"), "nil");
	EXPECT_EQ(Eval("v.seamnormal"), "nil");
	// The script assigns the four bone indices as one table, and afterwards reads them singly,
	// counting from 1.
	ASSERT_EQ(Run("v.displacement = 0.5 v.position.y = 2 v.boneindices = {1, 3, 0, 0} w.boneindices = {1, 2, 0, 0} w.position.y = 2"), "");
	EXPECT_EQ(Eval("v.position.y"), "2");
	EXPECT_EQ(Eval("v.boneindices[2]"), "3");
	EXPECT_EQ(Eval("v < w"), "true") << "smaller displacement first";
	// With displacement equal at 1 and both positions at y = 2, the bone indices decide: the first
	// difference is 3 against 2, and the higher one sorts first.
	ASSERT_EQ(Run("v.displacement = 1"), "");
	EXPECT_EQ(Eval("v < w"), "true") << "higher bone index first";
	EXPECT_EQ(Eval("w < v"), "false");

	// On a vertex debug is read as a field, while meshes and levels call it as a method. The table
	// is filled at that moment, so displacement is already back at 1.
	ASSERT_EQ(Run("t = v.debug n = 0 for k in pairs(t) do n = n + 1 end"), "");
	EXPECT_EQ(Eval("n"), "8");
	EXPECT_EQ(Eval("t.boneindices[2]"), "3");
	EXPECT_EQ(Eval("t.displacement"), "1");
}

TEST_F(MeshScriptTest, MeshesBuildPolygonsAndLevelsHoldThem)
{
	ASSERT_EQ(Run("m = MeshClass() l = LodClass()"), "");
	EXPECT_EQ(Eval("#l.meshes"), "0");
	// The vertices come from the native side: scripts build polygons over them.
	ASSERT_EQ(Run("d = m:debug()"), "");
	EXPECT_EQ(Eval("#d.vertices"), "0");
	EXPECT_EQ(Eval("d.material"), "nil");
	// pcall answers false and the message, and select(2, ...) picks the message for comparison.
	EXPECT_EQ(Eval("select(2, pcall(function() return m:AddPrimitive(0, 1, 2, 0) end))"), "Assert failed.");
	ASSERT_EQ(Run("m:UpdateBounds() m:Finalize() m:SetMaterial(nil) l.meshes = {m}"), "");
	EXPECT_EQ(Eval("#l.meshes"), "1");
	EXPECT_EQ(Eval("l:debug().meshes[1] == m"), "true");
	EXPECT_EQ(Eval("select(2, pcall(function() return m:AddPrimitive(0, 1, 0) end))"), "Wrong number of polygon indices.");
}

// Tangents follow the first texture set; meshes of points or lines have none and say so.
TEST_F(MeshScriptTest, UpdateTangentsAnswersWhetherItCould)
{
	// Texture coordinates equal x and y of each corner, so the tangent must lie along the x axis
	// with length 1.
	const std::vector<Vertex> corners = {{Vec3(0, 0, 0), Vec3(0, 0, -1), Vec2(0, 0), 1.0f}, {Vec3(1, 0, 0), Vec3(0, 0, -1), Vec2(1, 0), 1.0f},
		{Vec3(0, 1, 0), Vec3(0, 0, -1), Vec2(0, 1), 1.0f}};
	// The first argument is the number of indices per polygon: 3 makes a triangle, 2 makes two
	// lines from the same corners.
	Script::PushShared(L, CreateMesh(3, corners, {0, 1, 2}));
	lua_setglobal(L, "triangle");
	Script::PushShared(L, CreateMesh(2, corners, {0, 1, 1, 2}));
	lua_setglobal(L, "lines");
	EXPECT_EQ(Eval("triangle:debug().vertices[1].tangent:Length()"), "0");
	EXPECT_EQ(Eval("triangle:UpdateTangents()"), "true");
	// The absolute value accepts either direction along x.
	EXPECT_EQ(Eval("math.abs(triangle:debug().vertices[1].tangent.x)"), "1");
	EXPECT_EQ(Eval("lines:UpdateTangents()"), "false");
	EXPECT_EQ(Eval("lines:debug().vertices[1].tangent:Length()"), "0");
	// Called without a mesh, the method has to raise an error that pcall can catch; the wording is
	// left open.
	EXPECT_EQ(Eval("select(2, pcall(function() return MeshClass.UpdateTangents(nil) end)) ~= nil"), "true");
}
