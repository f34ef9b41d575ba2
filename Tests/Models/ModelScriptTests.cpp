#include <gtest/gtest.h>

#include "Classes/Core/GameEngine.h"
#include "../Scripting/ScriptTestSupport.h"

using namespace Orvex;

namespace
{
	class ModelScriptTest : public Testing::ScriptTest
	{
	protected:
		void TearDown() override
		{
			GetGameEngine()->changedmeshes.clear();
			Testing::ScriptTest::TearDown();
		}
	};
}

TEST_F(ModelScriptTest, ScriptsMakeModelsAndTellThemFromOtherEntities)
{
	ASSERT_EQ(Run("world = CreateWorld() a = CreateModel(world) b = CreateModel() p = CreatePivot(world)"), "");
	EXPECT_EQ(Eval("#a.lods"), "1");
	EXPECT_EQ(Eval("#b.lods[1].meshes"), "0");
	EXPECT_EQ(Eval("Model(a) == a"), "true");
	EXPECT_EQ(Eval("Model(p)"), "nil");
	EXPECT_EQ(Eval("Model(world)"), "nil");
	EXPECT_EQ(Eval("ANIMATION_LOOP .. ANIMATION_ONCE .. ANIMATION_STOP"), "012");

	ASSERT_EQ(Run("l = LodClass() l.meshes = {MeshClass()} a.lods = {a.lods[1], l}"), "");
	EXPECT_EQ(Eval("#a:debug().lods"), "2");
	EXPECT_EQ(Eval("a:debug().skeleton"), "nil");
	ASSERT_EQ(Run("a:Clear()"), "");
	EXPECT_EQ(Eval("#a.lods"), "1");
	ASSERT_EQ(Run("c = a:Copy() i = a:Instantiate() a:Collapse()"), "");
	EXPECT_EQ(Eval("Model(c) == c and Model(i) == i"), "true");
}
