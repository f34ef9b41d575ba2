#include <lua.hpp>

#include <cmath>
#include <cstdio>

#include "Classes/Assets/Material.h"
#include "Classes/Math/Quat.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Bone.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/Skeleton.h"
#include "Classes/Physics/Collider.h"
#include "Classes/Physics/PhysicsNode.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/SceneObjects/Camera.h"
#include "Classes/SceneObjects/DirectionalLight.h"
#include "Classes/Scripting/ScriptConvert.h"
#include "EntityScriptSupport.h"

using namespace Orvex;

namespace
{
	// Lua helpers every case may use: near comparisons of numbers and vectors.
	constexpr const char* EntityBindingTestHelpers = R"(
		function near(a, b) return math.abs(a - b) < 1e-4 end
		function nearv(v, x, y, z, w)
			return near(v.x, x) and near(v.y, y) and near(v.z, z) and (w == nil or near(v.w, w))
		end
		function samebox(a, b)
			return nearv(a.min, b.min.x, b.min.y, b.min.z) and nearv(a.max, b.max.x, b.max.y, b.max.z)
		end
	)";

	class EntityBindingTest : public Testing::EntityScriptTest
	{
	protected:
		// The base SetUp has to come first, because the lines after it use the Lua state and the
		// world.
		void SetUp() override
		{
			EntityScriptTest::SetUp();
			Script::PushShared(L, world);
			lua_setglobal(L, "world");
			ASSERT_EQ(Run(EntityBindingTestHelpers), "");
		}

		// The entity a script global holds.
		template <typename T = Entity>
		std::shared_ptr<T> Global(const char* name)
		{
			lua_getglobal(L, name);
			// The shared pointer is taken while the value is still on the Lua stack; the pop then
			// leaves the stack as it was found. The object stays alive through the returned
			// pointer even if the script drops its global.
			auto object = Script::ObjectShared<T>(L, -1);
			lua_pop(L, 1);
			return object;
		}

		// Runs each (setup, check) pair on its own and expects the check to give true.
		void ExpectAll(std::initializer_list<std::pair<const char*, const char*>> cases)
		{
			// Rows run in order and their globals and changes carry over, so moving or removing a
			// row can change what later rows see. An empty setup runs nothing and only makes the
			// check.
			for (const auto& [code, check] : cases)
			{
				EXPECT_EQ(Run(code), "") << code;
				// The result is compared as text, so a check must give a real Boolean; a value
				// that Lua merely treats as true does not pass.
				EXPECT_EQ(Eval(check), "true") << code << "\n  then " << check;
			}
		}
	};

	// Keeps what the entities post, to run it on the test's thread as the physics thread would.
	struct EntityBindingPhysicsBatch : Physics::PhysicsThreadManager
	{
		// Commands in the order they were posted, kept until Run is called.
		std::vector<Core::Command> posted;
		void AddCommand(Core::Command command) override { posted.push_back(std::move(command)); }
		void Run()
		{
			// The list is moved out before running, so a command that posts another one adds to
			// the next batch instead of growing the vector being looped over.
			auto batch = std::move(posted);
			posted.clear();
			for (auto& command : batch) command();
		}
	};

	// A body that only records the forces handed to it.
	struct EntityBindingRecordingNode : Physics::PhysicsNode
	{
		std::vector<std::string> calls;
		void AddForce(float x, float y, float z) override { calls.push_back(Text("force", x, y, z)); }
		void AddTorque(float x, float y, float z) override { calls.push_back(Text("torque", x, y, z)); }
		void AddPointForce(float fx, float fy, float fz, float px, float py, float pz, bool global) override
		{
			// The empty label leaves a leading space, so the parts join as "point 1 0 0 0 1 0
			// global": first the force, then the point, then its space.
			calls.push_back(Text("point", fx, fy, fz) + Text("", px, py, pz) + (global ? " global" : " local"));
		}

		static std::string Text(const char* what, float x, float y, float z)
		{
			// Rounding residue of a turn reads as 0.
			const auto clean = [](float v) { return std::fabs(v) < 1e-5f ? 0.0f : v; };
			// This also turns a negative zero into plain 0, which would otherwise print as "-0"
			// and break the text comparison.
			x = clean(x), y = clean(y), z = clean(z);
			char text[96];
			std::snprintf(text, sizeof(text), "%s %.3g %.3g %.3g", what, x, y, z);
			return text;
		}
	};
}

// Getters answer local values unless asked, except the matrix, which is global unless asked.
TEST_F(EntityBindingTest, GettersTakeTheirSpaceDefaults)
{
	// The child's local (1, 2, 3) is doubled to (2, 4, 6), turned by 90 degrees about y to (6, 4,
	// -2) and moved by 10 to (16, 4, -2). The yaws add up to 90 + 10 = 100. With this parent,
	// local and global answers differ for each getter, so a wrong default shows.
	ASSERT_EQ(Run(R"(
		p = CreatePivot(world)
		p:SetPosition(10, 0, 0)
		p:SetRotation(0, 90, 0)
		p:SetScale(2)
		e = CreatePivot(world)
		e:SetParent(p, false)
		e:SetPosition(1, 2, 3)
		e:SetRotation(0, 10, 0)
	)"), "");
	ExpectAll({
		{"", "nearv(e:GetPosition(), 1, 2, 3)"},
		{"", "nearv(e:GetPosition(false), 1, 2, 3)"},
		{"", "nearv(e:GetPosition(true), 16, 4, -2)"},
		{"", "nearv(e:GetRotation(), 0, 10, 0)"},
		{"", "near(e:GetRotation(true).y, 100)"},
		{"", "e:GetQuaternion() == e:GetQuaternion(false) and not (e:GetQuaternion() == e:GetQuaternion(true))"},
		{"", "nearv(e:GetScale(), 1, 1, 1) and nearv(e:GetScale(true), 2, 2, 2)"},
		{"", "e:GetMatrix() == e:GetMatrix(true) and not (e:GetMatrix() == e:GetMatrix(false))"},
		{"", "nearv(e:GetMatrix().t, 16, 4, -2)"},
		// Properties: local position, rotation and scale; the global matrix.
		{"", "nearv(e.position, 1, 2, 3) and nearv(e.rotation, 0, 10, 0) and nearv(e.scale, 1, 1, 1)"},
		{"", "e.matrix == e:GetMatrix(true)"},
		// A copy: changing it leaves the entity where it was.
		{"local v = e.position; v.x = 99", "nearv(e:GetPosition(), 1, 2, 3)"},
	});
}

// Runs the setters through their overloads, with three numbers or a vector, with and without the
// space flag, and through the properties.
TEST_F(EntityBindingTest, SetterFormsReachTheirOperation)
{
	ASSERT_EQ(Run(R"(
		p = CreatePivot(world)
		p:SetPosition(10, 0, 0)
		e = CreatePivot(world)
		e:SetParent(p, false)
		other = CreatePivot(world)
		other:SetPosition(10, 0, 10)
	)"), "");
	// The parent sits at x = 10 unturned, so a global x is the local one plus 10: global 1 is
	// local -9, and an identity global matrix is local -10. In the AlignToVector rows, a rate of
	// 0.5 covers half of the remaining angle: 0 goes to 45, and the next call goes from 45 to
	// 67.5. Point aims from the origin at (10, 0, 10), giving (0.7071, 0, 0.7071), and drops the
	// roll of 30 set before it.
	ExpectAll({
		{"e:SetPosition(Vec3(1, 2, 3))", "nearv(e:GetPosition(), 1, 2, 3)"},
		{"e:SetPosition(Vec3(1, 2, 3), true)", "nearv(e:GetPosition(), -9, 2, 3)"},
		{"e:SetPosition(4, 5, 6)", "nearv(e:GetPosition(), 4, 5, 6)"},
		{"e:SetPosition(14, 5, 6, true)", "nearv(e:GetPosition(), 4, 5, 6)"},
		{"e.position = Vec3(7, 8, 9)", "nearv(e:GetPosition(), 7, 8, 9)"},
		{"e:SetRotation(Vec3(10, 0, 0))", "nearv(e:GetRotation(), 10, 0, 0)"},
		{"e:SetRotation(0, 20, 0)", "nearv(e:GetRotation(), 0, 20, 0)"},
		{"e:SetRotation(0, 0, 30, true)", "nearv(e:GetRotation(), 0, 0, 30)"},
		{"e:SetRotation(Vec3(0, 40, 0), false)", "nearv(e:GetRotation(), 0, 40, 0)"},
		{"e:SetRotation(Quat(0, 0, 0, 1), false)", "nearv(e:GetRotation(), 0, 0, 0)"},
		{"e.rotation = Vec3(0, 50, 0)", "nearv(e:GetRotation(), 0, 50, 0)"},
		{"e:SetScale(2)", "nearv(e:GetScale(), 2, 2, 2)"},
		{"e:SetScale(1, 2, 3)", "nearv(e:GetScale(), 1, 2, 3)"},
		{"e:SetScale(Vec3(3, 2, 1))", "nearv(e.scale, 3, 2, 1)"},
		{"e.scale = Vec3(1, 1, 1)", "nearv(e:GetScale(), 1, 1, 1)"},
		// The matrix is global when no flag says otherwise.
		{"e:SetRotation(0, 0, 0) e:SetMatrix(Mat4())", "nearv(e:GetPosition(), -10, 0, 0)"},
		{"e:SetMatrix(Mat4(), false)", "nearv(e:GetPosition(), 0, 0, 0)"},
		{"e.matrix = Mat4()", "nearv(e:GetPosition(), -10, 0, 0)"},
		{"e:SetPosition(0, 0, 0) e:Move(1, 0, 0) e:Move(Vec3(0, 1, 0))", "nearv(e:GetPosition(), 1, 1, 0)"},
		{"e:Translate(1, 0, 0) e:Translate(Vec3(0, 0, 1))", "nearv(e:GetPosition(), 2, 1, 1)"},
		{"e:Translate(1, 0, 0, true) e:Translate(Vec3(0, 1, 0), true)", "nearv(e:GetPosition(), 3, 2, 1)"},
		{"e:SetRotation(0, 0, 0) e:Turn(0, 10, 0) e:Turn(Vec3(0, 5, 0))", "near(e:GetRotation().y, 15)"},
		{"e:Turn(0, 5, 0, true) e:Turn(Vec3(0, 5, 0), false)", "near(e:GetRotation().y, 25)"},
		// The Z axis turned fully toward the direction, without roll.
		{"e:SetRotation(0, 0, 0) e:AlignToVector(1, 0, 0)", "near(e:GetRotation(true).y, 90)"},
		{"e:AlignToVector(Vec3(0, 0, 1))", "near(e:GetRotation(true).y, 0)"},
		{"e:AlignToVector(Vec3(1, 0, 0), 2, 0.5)", "near(e:GetRotation(true).y, 45)"},
		{"e:AlignToVector(1, 0, 0, 2, 0.5)", "near(e:GetRotation(true).y, 67.5)"},
		{"e:AlignToVector(Vec3(0, 0, 1), 2, 1, 0)", "near(e:GetRotation(true).y, 0)"},
		{"e:AlignToVector(1, 0, 0, 2, 1, 0)", "near(e:GetRotation(true).y, 90)"},
		{"e:SetRotation(0, 0, 0, true) e:AlignToVector(0, 1, 0, 1)", "nearv(TransformVector(0, 1, 0, e, nil), 0, 1, 0)"},
		{"e:SetRotation(0, 0, 0, true) e:AlignToVector(Vec3(1, 0, 0), 1)", "nearv(TransformVector(0, 1, 0, e, nil), 1, 0, 0)"},
		{"e:SetPosition(0, 0, 0, true) e:SetRotation(0, 0, 30) e:Point(other)", "nearv(TransformVector(0, 0, 1, e, nil), 0.7071, 0, 0.7071)"},
		{"", "near(e:GetRotation(true).z, 0)"},
	});
}

// A call that matches no form is refused with the layer's text and changes nothing: a quaternion
// always needs its flag, and Point takes an entity only.
TEST_F(EntityBindingTest, CallsMatchingNoFormAreRefused)
{
	// A rotation other than the default, so the last check can tell that the refused SetRotation
	// and its neighbours left it alone.
	ASSERT_EQ(Run("e = CreatePivot(world) e:SetRotation(0, 30, 0)"), "");
	const std::string refused = "sol: no matching function call takes this number of arguments and the specified types";
	// Each call has a wrong count or a wrong type of arguments; in e:Copy(world, 1) a number
	// stands where a Boolean is needed and is not converted.
	for (const char* call :
		{"e:SetRotation(Quat(0, 0, 0, 1))", "e:Point(Vec3(1, 0, 0))", "e:SetPosition(1, 2)", "e:GetBounds('x')", "e:SetColor(Vec4(1, 1, 1, 1))",
			"e:SetParent(5)", "e:Copy(world, 1)", "e:EmitSound()"})
	{
		const std::string error = Run(call);
		EXPECT_NE(error.find(refused), std::string::npos) << call << ": " << error;
	}
	EXPECT_EQ(Eval("nearv(e:GetRotation(), 0, 30, 0)"), "true");
}

TEST_F(EntityBindingTest, ParentingDetachesOnAnythingButAnEntity)
{
	ASSERT_EQ(Run(R"(
		p = CreatePivot(world)
		p:SetPosition(10, 0, 0)
		e = CreatePivot(world)
		e:SetPosition(1, 0, 0)
		material = CreateMaterial()
	)"), "");
	// With the parent at x = 10, a global 1 becomes local -9. Parenting with false keeps local 1,
	// which is global 11, and passing a material detaches at that place. In the fifth row global
	// 11 becomes local 1 again, and detaching with false makes that 1 the world position.
	ExpectAll({
		// Global by default: the entity stays where it is in the world.
		{"e:SetParent(p)", "e:GetParent() == p and nearv(e:GetPosition(true), 1, 0, 0) and nearv(e:GetPosition(), -9, 0, 0)"},
		{"e:SetParent(nil)", "e:GetParent() == nil and nearv(e:GetPosition(true), 1, 0, 0)"},
		{"e:SetParent(p, false)", "e:GetParent() == p and nearv(e:GetPosition(true), 11, 0, 0)"},
		{"e:SetParent(material)", "e:GetParent() == nil and nearv(e:GetPosition(true), 11, 0, 0)"},
		// With the flag false the local transform stays: 1 from the old parent is 1 from the world.
		{"e:SetParent(p, true) e:SetParent(material, false)", "e:GetParent() == nil and nearv(e:GetPosition(true), 1, 0, 0)"},
		{"e:SetParent(p, true) e:SetParent(nil, true)", "e:GetParent() == nil and nearv(e:GetPosition(true), 1, 0, 0)"},
	});
}

TEST_F(EntityBindingTest, IdentityWorldAndCopies)
{
	ASSERT_EQ(Run(R"(
		p = CreatePivot(world)
		e = CreatePivot(world)
		e:SetParent(p)
		p.name = "Grüße"
		other = CreateWorld()
	)"), "");
	// The two references are separate Lua values, so rawequal is false while == compares the
	// entities behind them. The name has 5 letters but 7 bytes, as two of them take two bytes each
	// in UTF-8. Kids count from 1 as Lua tables do. Copy and Instantiate use the source's own
	// world when none is given, and take the kids along unless the last argument is false.
	ExpectAll({
		// Two references to one entity are equal; another entity is not.
		{"a = p b = e:GetParent()", "a == b and rawequal(a, b) == false and not (e == p)"},
		{"", "e:GetParent().name == 'Grüße' and #e:GetParent().name == 7"},
		{"", "e.world == world and e:GetWorld() == world"},
		{"", "#p.kids == 1 and p.kids[1] == e and p.kids[2] == nil"},
		{"n = 0 for i, kid in ipairs(p.kids) do n = n + i end", "n == 1"},
		{"c = p:Copy()", "c ~= p and c.world == world and #c.kids == 1 and c.kids[1] ~= e"},
		{"c = p:Copy(other)", "c.world == other and #c.kids == 1"},
		{"c = p:Copy(other, false)", "c.world == other and #c.kids == 0"},
		{"c = p:Instantiate()", "c ~= p and c.world == world and #c.kids == 1"},
		{"c = p:Instantiate(other)", "c.world == other and #c.kids == 1"},
		{"c = p:Instantiate(other, false)", "c.world == other and #c.kids == 0"},
		{"e:SetParent(nil)", "#p.kids == 0"},
	});
	EXPECT_EQ(Run("p.name = 'door'"), "");
	// The script's text arrives as a wide string on the C++ side.
	EXPECT_EQ(Global("p")->name, u"door");
}

// "world" follows the weak reference; "kids", "bounds", "recursivebounds" and "world" are read-only.
TEST_F(EntityBindingTest, ReadOnlyPropertiesAndAGoneWorld)
{
	ASSERT_EQ(Run("e = CreatePivot(world) e:SetPosition(1, 2, 3) b = e.bounds"), "");
	const std::string readonly = "sol: cannot write to a readonly (const) variable";
	for (const char* write : {"e.kids = {}", "e.bounds = e.bounds", "e.recursivebounds = e.bounds", "e.world = nil"})
		EXPECT_NE(Run(write).find(readonly), std::string::npos) << write;
	// Writing into a box read off the entity changes a copy only.
	ASSERT_EQ(Run("b.min = Vec3(-100, -100, -100)"), "");
	// The entity sits at x = 1, so its box still starts there and not at the -100 written into b.
	EXPECT_EQ(Eval("e.bounds.min.x"), "1");

	auto entity = Global("e");
	// The fixture's reference and the script's global both have to go, and the collector has to
	// run, before the world can end; until then the Lua value would keep it alive.
	world.reset();
	ASSERT_EQ(Run("world = nil collectgarbage()"), "");
	EXPECT_EQ(Eval("e.world"), "nil");
	EXPECT_EQ(Eval("e:GetWorld()"), "nil");
	// Gives the fixture a world again for the rest of its life.
	world = CreateWorld();
}

TEST_F(EntityBindingTest, ScriptsStoreValuesAttachFilesAndWireOutputs)
{
	// Start leaves a mark on the entity, and Open stores the receiver in a global, so both calls
	// can be seen from outside.
	const WString path = Write("door.lua", "function entity:Start() self.started = true end function entity:Open() opened = self end");
	// The long brackets keep backslashes in the path from being read as escapes.
	ASSERT_EQ(Run("path = [[" + Utf16ToUtf8(path) + "]]"), "");
	// AddComponent has already run Start by the time it returns. The connection to Open is made
	// while d has no such function: firing then does nothing and raises nothing. Once the
	// component adds Open, the same connection reaches it, so the function is looked up when the
	// output fires, not when it is connected.
	ExpectAll({
		{"e = CreatePivot(world) e.foo = 5", "e.foo == 5 and e.bar == nil"},
		{"e.foo = nil", "e.foo == nil"},
		{"function e:Hello() return self == e end", "e:Hello() == true"},
		{"ok = e:AddComponent(path)", "ok == true and e.started == true"},
		{"bad = e:AddComponent(path .. '.none')", "bad == false"},
		{"d = CreatePivot(world) e:Connect('Pressed', 'Open', d)", "true"},
		{"e:FireOutputs('Pressed')", "opened == nil"},
		{"d:AddComponent(path) e:FireOutputs('Pressed')", "opened == d"},
		{"info = e:debug()", "type(info) == 'table'"},
	});
	// Only names can be stored.
	EXPECT_NE(Run("e[1] = 5").find("sol: cannot set (new_index) into this object"), std::string::npos);
	// Reading with a number is allowed and gives nil; only writing raises the error.
	EXPECT_EQ(Eval("e[1]"), "nil");
	const auto entity = Global("e");
	// A function stored on the entity from script is also entered among its hooks under its name.
	EXPECT_TRUE(entity->scriptHooks.contains("Hello"));
	// The path that could not be loaded added no script, so only the working component counts.
	EXPECT_EQ(entity->scripts.size(), 1u);
}

TEST_F(EntityBindingTest, BoundsAndColor)
{
	// The kid stands away from its parent, so the recursive box differs from the parent's own.
	ASSERT_EQ(Run(R"(
		e = CreatePivot(world)
		kid = CreatePivot(world)
		kid:SetParent(e)
		kid:SetPosition(5, 0, 0)
	)"), "");
	// After the kid moves to 6, updating just the global box leaves the recursive one at 5; the
	// call without arguments refreshes it to 6. One colour value fills red, green and blue with
	// alpha 1. Kids change only when the trailing flag is true, so the kid stays blue through the
	// later SetColor(0.3) and the property write.
	ExpectAll({
		{"", "samebox(e:GetBounds(), e:GetBounds(BOUNDS_GLOBAL)) and samebox(e:GetBounds(), e.bounds) and not samebox(e:GetBounds(), e:GetBounds(BOUNDS_RECURSIVE))"},
		{"", "BOUNDS_LOCAL == 1 and BOUNDS_GLOBAL == 2 and BOUNDS_RECURSIVE == 4"},
		{"kid:SetPosition(6, 0, 0) e:UpdateBounds(BOUNDS_GLOBAL)", "near(e.recursivebounds.max.x, 5)"},
		{"e:UpdateBounds()", "near(e.recursivebounds.max.x, 6) and samebox(e:GetBounds(BOUNDS_RECURSIVE), e.recursivebounds)"},
		{"e:SetColor(0.5)", "nearv(e:GetColor(), 0.5, 0.5, 0.5, 1)"},
		{"e:SetColor(1, 0, 0)", "nearv(e:GetColor(), 1, 0, 0, 1)"},
		{"e:SetColor(0, 1, 0, 0.25)", "nearv(e.color, 0, 1, 0, 0.25)"},
		{"e:SetColor(0.2, true)", "nearv(e:GetColor(), 0.2, 0.2, 0.2, 1) and nearv(kid:GetColor(), 0.2, 0.2, 0.2, 1)"},
		{"e:SetColor(0, 0, 1, 1, true)", "nearv(kid:GetColor(), 0, 0, 1, 1)"},
		{"e:SetColor(0.3)", "nearv(kid:GetColor(), 0, 0, 1, 1)"},
		{"e.color = Vec4(0.1, 0.2, 0.3, 0.4)", "nearv(e:GetColor(), 0.1, 0.2, 0.3, 0.4) and nearv(kid:GetColor(), 0, 0, 1, 1)"},
		{"e:SetHidden(true)", "e:SetShadows(true) == nil and e:GetShadows() == true"},
		{"e:SetPickMode(3, true)", "true"},
		{"e.occlusionculling = true", "e.occlusionculling == true and kid.occlusionculling == false"},
	});
	auto entity = Global("e");
	auto kid = Global("kid");
	EXPECT_TRUE(entity->hidden);
	EXPECT_EQ(entity->pickMode, 3);
	// The true passed to SetPickMode carried the mode on to the kid.
	EXPECT_EQ(kid->pickMode, 3);
	ASSERT_EQ(Run("e:Sync()"), "");
	EXPECT_TRUE(entity->syncRequested);
}

TEST_F(EntityBindingTest, PhysicsFormsAndDefaults)
{
	// Takes the place of the world's physics manager, so posted commands wait in the batch until
	// the test runs them.
	auto batch = std::make_shared<EntityBindingPhysicsBatch>();
	world->physicsManager = batch;
	ASSERT_EQ(Run(R"(
		e = CreatePivot(world)
		e:SetRotation(0, 90, 0)
		collider = CreateSphereCollider(1)
	)"), "");
	auto entity = Global("e");
	auto node = std::make_shared<EntityBindingRecordingNode>();
	// Put in by hand before the script runs, so that the forces have a receiver.
	entity->physicsNode = node;
	// Forces are global unless the flag says otherwise; a local one turns with the entity.
	ASSERT_EQ(Run(R"(
		e:AddForce(0, 10, 0)
		e:AddForce(Vec3(1, 0, 0))
		e:AddForce(Vec3(1, 0, 0), false)
		e:AddForce(0, 0, 1, true)
		e:AddTorque(0, 2, 0)
		e:AddTorque(Vec3(0, 0, 1), false)
		e:AddTorque(1, 0, 0, false)
		e:AddTorque(Vec3(0, 0, 3))
		e:AddPointForce(1, 0, 0, 0, 1, 0)
		e:AddPointForce(Vec3(1, 0, 0), Vec3(0, 1, 0), false)
		e:AddPointForce(2, 0, 0, 0, 2, 0, false)
		e:AddPointForce(Vec3(3, 0, 0), Vec3(0, 3, 0))
	)"), "");
	batch->Run();
	// The entity is turned 90 degrees about y, which takes local x to global -z and local z to
	// global x. So the local force (1, 0, 0) arrives as (0, 0, -1) and the local torque (0, 0, 1)
	// as (1, 0, 0). Point forces are handed on unturned, with their space passed along as a flag.
	const std::vector<std::string> expected = {"force 0 10 0", "force 1 0 0", "force 0 0 -1", "force 0 0 1", "torque 0 2 0", "torque 1 0 0",
		"torque 0 0 -1", "torque 0 0 3", "point 1 0 0 0 1 0 global", "point 1 0 0 0 1 0 local", "point 2 0 0 0 2 0 local",
		"point 3 0 0 0 3 0 global"};
	EXPECT_EQ(node->calls, expected);

	// The world velocity (1, 0, 0) reads as (0, 0, 1) in the turned entity's own space. In
	// SetMass, the three numbers after the mass are the centre of mass, checked on the C++ side
	// below.
	ExpectAll({
		// The velocity property is stored in world space and read back as stored.
		{"e.velocity = Vec3(1, 0, 0)", "nearv(e.velocity, 1, 0, 0) and nearv(e:GetVelocity(), 1, 0, 0) and nearv(e:GetVelocity(false), 0, 0, 1)"},
		{"e.mass = 3", "e:GetMass() == 3 and e.mass == 3"},
		{"e:SetMass(2, 0, 1, 0, 1, 1, 1)", "e:GetMass() == 2"},
		{"e:SetDamping(0.5, 0.25)", "e:GetDamping().x == 0.5 and e:GetDamping().y == 0.25"},
		{"e:SetGravityMode(false)", "e:GetGravityMode() == false"},
		{"e.collisiontype = 3", "e:GetCollisionType() == 3"},
		{"e:SetCollisionType(2, false)", "e.collisiontype == 2"},
		{"e:SetNavigationMode(true)", "e:GetNavigationMode() == true"},
		{"e:SetInput(0, 1, 0, 0, false, 1, 1)", "e:GetAirborne() == false"},
	});
	EXPECT_EQ(entity->centerOfMass, Vec3(0, 1, 0));

	ASSERT_EQ(Run("e:SetCollider(collider)"), "");
	EXPECT_NE(entity->GetCollider(), nullptr);
	ASSERT_EQ(Run("e:SetCollider(nil)"), "");
	EXPECT_EQ(entity->GetCollider(), nullptr);
	// An object that is not a collider counts as nil. One is set first, so that there is something
	// to remove.
	ASSERT_EQ(Run("e:SetCollider(collider) e:SetCollider(CreateMaterial())"), "");
	EXPECT_EQ(entity->GetCollider(), nullptr);
	// In Lua, "or" falls back to 4 if the constant is nil.
	ASSERT_EQ(Run("e:SetPhysicsMode(PHYSICS_KINEMATICBODY or 4)"), "");
	EXPECT_EQ(entity->GetPhysicsMode(), 4);
	entity->physicsNode.reset();
}

// The kinds' overrides answer to the entity's names: a model's material reaches its meshes, a
// directional light's colour and matrix reach the lights that follow it.
TEST_F(EntityBindingTest, KindsOverridesAnswerTheSameNames)
{
	auto light = CreateDirectionalLight(world);
	auto follower = CreateDirectionalLight(world);
	auto camera = CreateCamera(world);
	// The follower is entered by hand under the camera it would serve, so the light has something
	// to pass its changes to without a render.
	light->cameraLights[camera] = follower;
	Script::PushKind<Entity>(L, light);
	lua_setglobal(L, "light");
	ASSERT_EQ(Run(R"(
		box = CreateBox(world)
		material = CreateMaterial()
		box:SetMaterial(material)
	)"), "");
	auto box = Global<Model>("box");
	ASSERT_NE(box, nullptr);
	// A box made by CreateBox has at least one level of detail with one mesh, and "at" raises an
	// error if it does not.
	const auto mesh = box->lods.at(0)->meshes.at(0);
	EXPECT_NE(mesh->GetMaterial(), nullptr);
	ASSERT_EQ(Run("box:SetMaterial(nil)"), "");
	EXPECT_EQ(mesh->GetMaterial(), nullptr);
	// The false flag form sets the material again, and then a light, which is no material, clears
	// it just as nil does.
	ASSERT_EQ(Run("box:SetMaterial(material, false) box:SetMaterial(light)"), "");
	EXPECT_EQ(mesh->GetMaterial(), nullptr);

	ASSERT_EQ(Run("light:SetColor(0.5)"), "");
	EXPECT_EQ(follower->GetColor(), Vec4(0.5f, 0.5f, 0.5f, 1.0f));
	// The property goes through the same override as the method, so the follower changes here too.
	ASSERT_EQ(Run("light.color = Vec4(1, 0, 0, 1)"), "");
	EXPECT_EQ(follower->GetColor(), Vec4(1.0f, 0.0f, 0.0f, 1.0f));
	// The last of the four vectors holds the translation, which the follower takes as its global
	// position.
	ASSERT_EQ(Run("light:SetMatrix(Mat4(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1, 0), Vec4(3, 4, 5, 1)))"), "");
	EXPECT_EQ(follower->GetPosition(true), Vec3(3, 4, 5));
	EXPECT_EQ(Eval("light.matrix.t.x"), "3");
}

// A world's script update runs the entity's "Update" once per call, whichever form the call takes.
TEST_F(EntityBindingTest, WorldUpdatesRunEntityUpdates)
{
	// The five calls pass none to four arguments. Each runs the hook once and moves the entity by
	// 1, so both the counter and x end at 5.
	ASSERT_EQ(Run(R"(
		e = CreatePivot(world)
		n = 0
		function e:Update() n = n + 1 self:Move(1, 0, 0) end
		world:Update() world:Update(30) world:Update(30, 0) world:Update(30, 0, 1) world:Update(30, 0, 1, 1)
	)"), "");
	EXPECT_EQ(Eval("n"), "5");
	EXPECT_EQ(Eval("e:GetPosition().x"), "5");
	EXPECT_NE(Run("world:Update('fast')").find("sol: no matching function call"), std::string::npos);
}

// The three attach forms answer their operation's Boolean: a bone, a bone by name, an agent (nil
// here, which fails); every form detaches first.
TEST_F(EntityBindingTest, AttachFormsFollowBonesByReferenceOrName)
{
	auto model = CreateModel(world);
	auto skeleton = CreateSkeleton();
	auto root = CreateBone(skeleton, nullptr, 0, u"Root");
	auto arm = CreateBone(skeleton, root, 1, u"Arm");
	// Moved before FinishBindPose, so that the arm's bind pose includes the unit of height.
	arm->position = Vec3(0.0f, 1.0f, 0.0f);
	skeleton->FinishBindPose();
	model->SetSkeleton(skeleton);
	Script::PushKind<Entity>(L, model);
	lua_setglobal(L, "model");
	Script::PushShared(L, arm);
	lua_setglobal(L, "arm");
	ASSERT_EQ(Run("hat = CreatePivot(world) hat:SetPosition(0, 0, 1)"), "");
	// Tests for an empty list first, since back() on an empty vector is undefined. It looks at the
	// newest record and compares it with the script's hat.
	const auto follows = [&] { return !arm->attachments.empty() && arm->attachments.back().entity.lock() == Global("hat"); };
	// The arm's (0, 1, 0) and the hat's (0, 0, 1) give (0, 1, 1). The failing 'Leg' row has
	// already released the bone, the 'Arm' row attaches again, and the nil row releases it once
	// more, which is why nothing follows afterwards.
	ExpectAll({
		{"ok = hat:Attach(model, arm)", "ok == true and nearv(hat:GetPosition(true), 0, 1, 1)"},
		{"ok = hat:Attach(model, 'Leg')", "ok == false"},
		{"ok = hat:Attach(model, 'Arm')", "ok == true"},
		{"ok = hat:Attach(nil)", "ok == false"},
	});
	EXPECT_FALSE(follows());
	// Attached again, so the Detach below has a record to remove.
	ASSERT_EQ(Run("hat:Attach(model, 'Arm')"), "");
	EXPECT_TRUE(follows());
	ASSERT_EQ(Run("hat:Detach()"), "");
	EXPECT_FALSE(follows());
}
