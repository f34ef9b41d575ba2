/*
 * Checks that an entity and its Lua side stay in step: which names count as callable hooks, how
 * script files are attached, how contacts and errors cross between the languages, and which native
 * values scripts read back. The cases change an entity from one side and inspect it from the
 * other, through Eval or through members such as scriptHooks and the world's update set. Comparing
 * lua_gettop before and after a native call shows that the call leaves the Lua stack balanced.
 */
#include "Classes/Entities/ActorBase.h"
#include "Classes/Math/Vec3.h"
#include "EntitiesTestSupport.h"
#include "EntityScriptSupport.h"

using namespace Orvex;
using Testing::EntityScriptTest;
using Testing::RaisedBy;

namespace
{
	// Counts the contacts its entity passes on.
	struct EntityScriptListeningActor : ActorBase
	{
		int contacts = 0;
		void Collision(const std::shared_ptr<Entity>&, const Vec3&, const Vec3&, float, const std::shared_ptr<Object>&) override
		{
			++contacts;
		}
	};
}

// Only names currently holding functions are callable; a name that stops holding one drops out of
// the world's update set at the next update.
TEST_F(EntityScriptTest, HooksFollowWhatTheNameHolds)
{
	auto entity = Make();
	SetGlobal("e", entity);
	ASSERT_EQ(Run("calls = 0; function e:Update() calls = calls + 1 end"), "");
	EXPECT_TRUE(entity->scriptHooks.contains("Update"));
	// Storing the function was enough to join the set; nothing registered the entity explicitly.
	EXPECT_EQ(world->scriptUpdate.count(entity), 1u);
	world->Update(60, 0, 1, 1);
	EXPECT_EQ(Eval("calls"), "1");

	ASSERT_EQ(Run("e.Update = 5"), "");
	EXPECT_FALSE(entity->scriptHooks.contains("Update"));
	const int top = lua_gettop(L);
	// A name without a hook answers false instead of raising.
	EXPECT_FALSE(entity->CallFunction("Update"));
	EXPECT_EQ(lua_gettop(L), top);
	world->Update(60, 0, 1, 1);
	EXPECT_EQ(world->scriptUpdate.count(entity), 0u);
	// Still 1: the second update did not try to call the number. The 5 itself stays readable as a
	// plain field.
	EXPECT_EQ(Eval("calls"), "1");
	EXPECT_EQ(Eval("e.Update"), "5");

	// A name that never held a function is not called, whatever a script stores later.
	EXPECT_FALSE(entity->CallFunction("Start"));
	EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(EntityScriptTest, AttachedFileJoinsUpdatesAndReportsCollisions)
{
	const WString path = Write("door.lua", R"(
		order = ""
		function entity:Start() order = order .. "S" end
		function entity:Update() end
		function entity:Collision() end
		entity.health = 10
	)");
	ASSERT_EQ(Run(R"(
		local default = __AttachScript__
		function __AttachScript__(e) order = order .. "A"; default(e) end
	)"), "");

	auto entity = Make();
	EXPECT_TRUE(entity->AttachScript(path, true));
	// The file sets order to "" when it runs, so "AS" proves the sequence: file first, then the
	// attach function adding A, then Start adding S. An A added before the file ran would have
	// been wiped.
	EXPECT_EQ(Eval("order"), "AS");
	EXPECT_EQ(world->scriptUpdate.count(entity), 1u);
	// Defining Collision in the file is what switched the reports on.
	EXPECT_TRUE(entity->collisionReporting);
	EXPECT_EQ(entity->GetFieldType("health"), "string"); // numbers answer "string", as Lua's string test does
	// The global that the file uses for its owner is gone again after attaching.
	EXPECT_EQ(Eval("entity"), "nil");
	ASSERT_EQ(entity->scripts.size(), 1u);
	EXPECT_EQ(entity->scripts[0], path);

	// Without a world nothing is registered; without runStart no "Start".
	auto loose = Make(false);
	// Running the file again resets order, so the result is "A" and not "ASA".
	EXPECT_TRUE(loose->AttachScript(path, false));
	EXPECT_EQ(Eval("order"), "A");
	EXPECT_TRUE(loose->scriptHooks.contains("Update"));
	EXPECT_TRUE(loose->collisionReporting);
}

TEST_F(EntityScriptTest, AttachFailures)
{
	// SetUp turned printing off, but here the printed messages are part of what is checked.
	SetPrintEnabled(true);
	auto entity = Make();
	const WString missing = Utf8ToUtf16((folder / "none.lua").string());
	testing::internal::CaptureStdout();
	EXPECT_FALSE(entity->AttachScript(missing, true));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Failed to run script \"" + (folder / "none.lua").string() + "\".\n");
	EXPECT_TRUE(entity->scripts.empty());

	const WString path = Write("plain.lua", "function entity:Start() started = true end");
	ASSERT_EQ(Run("__AttachScript__ = nil"), "");
	const int top = lua_gettop(L);
	testing::internal::CaptureStdout();
	EXPECT_FALSE(entity->AttachScript(path, true));
	const std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_NE(printed.find("Error: Script attachment function not found.\n"), std::string::npos) << printed;
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_EQ(Eval("started"), "nil");
	// The file had already run and been recorded when the attach function turned out to be
	// missing, so the list keeps it although the call returned false. A file that fails to run, as
	// above, is not recorded.
	EXPECT_EQ(entity->scripts.size(), 1u);
}

// The actor hears of a contact first; the script function gets self, the other entity, position,
// normal, speed and the material (nil without one).
TEST_F(EntityScriptTest, CollisionReachesActorThenScript)
{
	auto entity = Make();
	auto other = Make();
	auto actor = std::make_shared<EntityScriptListeningActor>();
	entity->actor = actor;
	SetGlobal("e", entity);
	SetGlobal("o", other);
	// select(n, ...) returns everything from argument n on, and the parentheses cut that to one
	// value before the field access. select('#', ...) also counts a trailing nil, so a missing
	// material still makes 5 arguments.
	ASSERT_EQ(Run(R"(
		function e:Collision(...)
			got = {self == e, select(1, ...) == o, (select(2, ...)).x, (select(3, ...)).y, select(4, ...), select(5, ...) == nil, select('#', ...)}
		end
	)"), "");
	const int top = lua_gettop(L);
	EXPECT_TRUE(entity->ReportCollision(other, Vec3(1, 2, 3), Vec3(0, 1, 0), 2.5f, nullptr));
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_EQ(actor->contacts, 1);
	EXPECT_EQ(Eval("table.concat({tostring(got[1]), tostring(got[2]), got[3], got[4], got[5], tostring(got[6]), got[7]}, ',')"), "true,true,1,1,2.5,true,5");
	EXPECT_TRUE(entity->collisionReporting);

	// Without a script function the contact turns reports off, although the actor heard of it.
	entity->SetField("Collision", false);
	// Overwriting the function leaves the flag alone; it is the next contact, finding nothing to
	// call, that clears it.
	EXPECT_TRUE(entity->collisionReporting);
	EXPECT_FALSE(entity->ReportCollision(other, Vec3(), Vec3(), 0.0f, nullptr));
	EXPECT_EQ(actor->contacts, 2);
	EXPECT_FALSE(entity->collisionReporting);
}

TEST_F(EntityScriptTest, FailingScriptFunctionRaisesItsMessage)
{
	auto entity = Make();
	SetGlobal("e", entity);
	// Level 0 stops error from putting the file and line before the message, so the text can be
	// compared exactly. An empty table carries no text, which brings out the fallback message.
	ASSERT_EQ(Run("function e:Update() error('door jammed', 0) end function e:Start() error({}) end"), "");
	const int top = lua_gettop(L);
	EXPECT_EQ(RaisedBy([&] { entity->CallFunction("Update"); }), "door jammed");
	EXPECT_EQ(RaisedBy([&] { entity->CallFunction("Start"); }), "Unknown Lua error.");
	EXPECT_EQ(lua_gettop(L), top);
	// The world does not swallow a failing hook: the error passes out of Update to its caller.
	EXPECT_EQ(RaisedBy([&] { world->Update(60, 0, 1, 1); }), "door jammed");
}

TEST_F(EntityScriptTest, FieldsSetFromNativeCode)
{
	auto entity = Make();
	auto other = Make();
	SetGlobal("e", entity);
	// Asking for a field that was never set answers "nil" and does not raise.
	EXPECT_EQ(entity->GetFieldType("never"), "nil");
	entity->SetField("speed", 2.5f);
	entity->SetField("open", true);
	entity->SetField("label", "gate");
	entity->SetField("partner", std::shared_ptr<Object>(other));
	entity->SetField("at", Vec3(1, 2, 3));
	entity->SetField("tint", Vec4(0, 0, 0, 1));
	entity->SetField("uv", Vec2(4, 5));
	SetGlobal("o", other);
	// partner == o holds although the entity was handed to Lua twice, once by SetField and once by
	// SetGlobal. The booleans need tostring because table.concat takes only strings and numbers.
	EXPECT_EQ(Eval("table.concat({e.speed, tostring(e.open), e.label, tostring(e.partner == o), e.at.z, e.tint.w, e.uv.y}, ',')"), "2.5,true,gate,true,3,1,5");
	ASSERT_EQ(Run("e.list = {}"), "");
	EXPECT_EQ(entity->GetFieldType("list"), "table");
	EXPECT_EQ(entity->GetFieldType("at"), "userdata");

	// A value of another kind stored over a function takes the name out of the callable set.
	ASSERT_EQ(Run("function e:Collision() end"), "");
	EXPECT_TRUE(entity->collisionReporting);
	entity->SetField("Collision", 1.0f);
	EXPECT_FALSE(entity->scriptHooks.contains("Collision"));
	// The hook is gone at once, but reports stay on until a contact finds no function.
	EXPECT_TRUE(entity->collisionReporting);
}

TEST_F(EntityScriptTest, InspectionTable)
{
	auto parent = Make();
	auto entity = Make();
	entity->name = u"Gate";
	entity->SetParent(parent);
	entity->SetPosition(1, 2, 3);
	SetGlobal("e", entity);
	SetGlobal("p", parent);
	ASSERT_EQ(Run("e.secret = 1 e._hidden = 2 t = e:debug()"), "");
	// secret is listed while _hidden is left out and reads as nil. The last value counts the
	// parent's kids, which SetParent made 1.
	EXPECT_EQ(Eval("table.concat({t.name, t.position.z, t.scale.x, t.secret, tostring(t._hidden), tostring(t.parent == p), tostring(t.world ~= nil), #p:debug().kids}, ',')"),
		"Gate,3,1,1,nil,true,true,1");
	auto loose = Make(false);
	SetGlobal("l", loose);
	EXPECT_EQ(Eval("l:debug().parent == nil and l:debug().world == nil"), "true");
}

// Scripts reach an entity's script methods on every kind, and an entity keeps the methods of its kind.
TEST_F(EntityScriptTest, ScriptsUseEntityMethods)
{
	auto lever = Make();
	auto door = Make();
	SetGlobal("lever", lever);
	SetGlobal("door", door);
	// Passing the path as a global avoids quoting it inside the chunk.
	lua_pushstring(L, Utf16ToUtf8(Write("door.lua", "function entity:Start() started = true end function entity:Open(...) opened = select('#', ...) end")).c_str());
	lua_setglobal(L, "path");
	ASSERT_EQ(Run("attached = door:AddComponent(path)"), "");
	// Without a second argument AddComponent still runs Start.
	EXPECT_EQ(Eval("attached and started"), "true");
	// The connection without a target is kept and counted, and firing it raises nothing. Open
	// reports 0 because the count leaves out self.
	ASSERT_EQ(Run("lever:Connect('OnPull', 'Open', door) lever:Connect('OnPull', 'Open', nil) lever:FireOutputs('OnPull')"), "");
	EXPECT_EQ(Eval("opened"), "0");
	EXPECT_EQ(lever->connections.size(), 2u);
	EXPECT_EQ(Eval("lever:GetAirborne()"), "false");
	// Copy was never stored on the lever, so the lookup falls through to the entity's own methods.
	EXPECT_EQ(Eval("type(lever.Copy)"), "function");
	EXPECT_EQ(Eval("lever:Copy() ~= nil"), "true");
}
