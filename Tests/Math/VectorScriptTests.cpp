/*
 * Fixes what Lua scripts see of the vector, matrix, quaternion, plane, box and pick types, down to
 * exact texts and error messages. Most cases are table rows holding a piece of Lua and its
 * expected text, run in the fixture's interpreter with the helper C turning components into a
 * list. Other tests push C++ objects into Lua and watch from both sides: writes through member
 * views, how long a view keeps its owner alive, and how properties survive a trip through JSON.
 */
#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <memory>

#include "Classes/Core/Object.h"
#include "Classes/Core/PickInfo.h"
#include "Classes/Entities/Entity.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/Json.h"
#include "Classes/Math/Vec4.h"
#include "Classes/Scripting/JsonScript.h"
#include "Classes/Scripting/ScriptBinding.h"
#include "MathTestSupport.h"
#include "../Scripting/ScriptTestSupport.h"

using namespace Orvex;
using nlohmann::json;

namespace
{
	// The message raised when no bound overload accepts the arguments. Tests compare it with
	// EndsWith, since the interpreter may put a position in front.
	constexpr const char* NoMatch = "sol: no matching function call takes this number of arguments and the specified types";

	// Expressions are Lua; results are compared as the text tostring gives.
	class VectorScriptTest : public Testing::ScriptTest
	{
	protected:
		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
			ScriptTest::SetUp();
			// Components as text, so a case reads "1,2,2".
			Run(R"(
				function C(v)
					local t = {}
					for _, k in ipairs({"x", "y", "z", "w"}) do
						local ok, value = pcall(function() return v[k] end)
						if ok and value ~= nil then t[#t + 1] = tostring(value) end
					end
					return table.concat(t, ",")
				end)");
		}

		// The error a chunk raised, from its message's end (the interpreter may put a position first).
		std::string ErrorOf(const std::string& code)
		{
			return Run(code);
		}
	};

	bool EndsWith(const std::string& text, const std::string& end)
	{
		// The size test has to come first: with a text shorter than the ending, the unsigned
		// subtraction would wrap round.
		return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
	}
}

TEST_F(VectorScriptTest, ConstructorsAndFields)
{
	// Missing numbers repeat the last one given, so Vec3(1, 2) is 1,2,2, while widening a smaller
	// vector fills with zero, so Vec3(Vec2(1, 2)) is 1,2,0. Fractions differ by type: iVec2 and
	// iVec4 round 2.5 to 3 and 4.5 to 5, iVec3 cuts 2.7 to 2. The % operator is the dot product, 1
	// + 2 + 3 = 6, and Inverse negates.
	const struct
	{
		const char* expression;
		const char* expected;
	} cases[] = {
		{"C(Vec3(1, 2))", "1,2,2"},
		{"C(Vec3(5))", "5,5,5"},
		{"C(Vec3(Vec2(1, 2)))", "1,2,0"},
		{"C(Vec4(Vec3(1, 2, 3)))", "1,2,3,0"},
		{"C(Vec4(5))", "5,5,5,5"},
		{"C(Vec4(1, 2, 3))", "1,2,3,3"},
		{"C(Vec4(Vec2(1, 2)))", "1,2,0,0"},
		{"C(Vec2(4))", "4,4"},
		{"C(iVec2(2.5, -2.5))", "3,-3"},
		{"C(iVec3(2.7, -2.7, 0))", "2,-2,0"},
		{"C(iVec3(iVec2(1, 2)))", "1,2,0"},
		{"C(iVec4(1, 2, 3, 4.5))", "1,2,3,5"},
		{"C(dVec3(1, 2))", "1,2,2"},
		{"C(dVec3(dVec2(1, 2)))", "1,2,0"},
		{"C(dVec4(1, 2, 3, 4) - 1)", "0,1,2,3"},
		{"C(dVec4(8, 8, 8, 8) / dVec4(2, 4, 8, 16))", "4,2,1,0.5"},
		// Numbers are stored in single precision.
		{"Vec3(0.1).x == 0.1", "false"},
		{"Vec3(0.5).r", "0.5"},
		{"Vec4(1, 2, 3, 4).a", "4"},
		{"Vec3(1, 2, 3) == Vec3(1, 2, 3)", "true"},
		{"Vec3(1, 2, 3) < Vec3(1, 2, 4)", "true"},
		{"Vec3(1, 2, 3) % Vec3(1, 1, 1)", "6"},
		{"dVec2(1, 2) % dVec2(3, 4)", "11"},
		{"Vec3(3, 4, 0):Length()", "5"},
		{"C(Vec3(0, 0, 2):Normalize())", "0,0,1"},
		{"C(Vec3(1, -2, 3):Inverse())", "-1,2,-3"},
		{"Vec3(1, 1, 1):Dot(Vec3(1, 2, 3))", "6"},
		{"Vec2(0, 0):Distance(Vec2(3, 4))", "5"},
		{"Vec4(0, 0, 0, 0):Distance(Vec4(1, 1, 1, 1))", "2"},
		{"dVec3(0, 0, 0):Distance(dVec3(0, 3, 4))", "5"},
		{"C(-iVec2(1, -2))", "-1,2"},
		{"C(iVec4(1, 2, 3, 4) + iVec4(10, 20, 30, 40))", "11,22,33,44"},
		{"C(Vec3(1, 2, 3) + 1)", "2,3,4"},
		{"C(Vec2(1, 2) * Vec2(3, 4))", "3,8"},
		{"C(-Vec4(1, 2, 3, 4))", "-1,-2,-3,-4"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
	}
	// Vec4 fills in a missing fourth number, as shown above, but iVec4 and dVec4 refuse three.
	// Calls without arguments are refused for the types listed here.
	for (const char* bad : {"Vec2()", "Vec3()", "iVec4(1, 2, 3)", "iVec2()", "dVec4(1, 2, 3)", "Vec3('a')"})
	{
		EXPECT_TRUE(EndsWith(Run(std::string("local v = ") + bad), NoMatch)) << bad;
	}
}

TEST_F(VectorScriptTest, SwizzlesReadAndWrite)
{
	// Reading takes components in the order of the letters, with r, g, b, a standing for x, y, z,
	// w, and the two sets may be mixed. Writing v.zr = Vec2(9, 8) puts 9 into z and 8 into x, so
	// 1,2,3 becomes 8,2,9.
	const struct
	{
		const char* code;
		const char* expected;
	} cases[] = {
		{"local v = Vec2(1, 2); return C(v.yx)", "2,1"},
		{"local v = Vec2(1, 2); v.gr = Vec2(7, 8); return C(v)", "8,7"},
		{"local v = Vec3(1, 2, 3); return C(v.zr)", "3,1"},
		{"local v = Vec3(1, 2, 3); return C(v.yzx)", "2,3,1"},
		{"local v = Vec3(1, 2, 3); v.zr = Vec2(9, 8); return C(v)", "8,2,9"},
		{"local v = Vec3(1, 2, 3); v.zx = Vec2(7, 8); return C(v)", "8,2,7"},
		{"local v = Vec4(1, 2, 3, 4); return C(v.rgb)", "1,2,3"},
		{"local v = Vec4(1, 2, 3, 4); return C(v.zx)", "3,1"},
		{"local v = Vec4(1, 2, 3, 4); return C(v.br)", "3,1"},
		{"local v = Vec4(0); v.yzxw = Vec4(1, 2, 3, 4); return C(v)", "2,3,1,4"},
		{"local v = Vec4(0); v.abgr = Vec4(1, 2, 3, 4); return C(v)", "4,3,2,1"},
		{"local v = iVec3(1, 2, 3); return C(v.zx)", "3,1"},
		{"local v = iVec3(1, 2, 3); v.zxy = iVec3(7, 8, 9); return C(v)", "8,9,7"},
		{"local v = dVec3(1, 2, 3); return C(v.yxz)", "2,1,3"},
		{"local v = dVec3(1, 2, 3); return C(v.zr)", "3,1"},
		{"local v = dVec3(1, 2, 3); v.zxy = dVec3(9, 8, 7); return C(v)", "8,7,9"},
		// Index access counts from 0.
		{"local v = Vec2(1, 2); return v[1]", "2"},
		{"local v = Vec4(1, 2, 3, 4); return v[3]", "4"},
		{"local v = iVec3(1, 2, 3); v[0] = 9; return C(v)", "9,2,3"},
		{"local v = iVec3(1, 2, 3); return v[2]", "3"},
		{"local v = Vec3(1, 2, 3); v[2] = 0.5; return C(v)", "1,2,0.5"},
		// Two variables share one script object.
		{"local a = Vec3(1, 2, 3); local b = a; b.x = 5; return C(a)", "5,2,3"},
		{"local v = Vec4(1, 2, 3, 4); return v:debug().w", "4"},
	};
	for (const auto& c : cases)
	{
		// A case consists of several statements, so it is wrapped in a function that is called on
		// the spot; this makes it one expression for Eval and keeps its locals out of the next
		// case.
		EXPECT_EQ(Eval(std::string("(function() ") + c.code + " end)()"), c.expected) << c.code;
	}
	// Indices run from 0 to one less than the number of components, so 2 is already too high for a
	// Vec2. Matrices, tested further down, treat such indices differently.
	for (const char* bad : {"local v = Vec2(1, 2); return v[2]", "local v = Vec4(1, 2, 3, 4); return v[4]", "local v = Vec3(1, 2, 3); v[-1] = 1",
			 "local v = iVec3(1, 2, 3); return v[3]"})
	{
		EXPECT_TRUE(EndsWith(Run(bad), "Index out of range.")) << bad;
	}
	// These swizzles raise when read, although a write through abgr is accepted in the cases
	// above.
	for (const char* bad : {"return Vec4(1, 2, 3, 4).grb", "return Vec4(1, 2, 3, 4).xyzw", "return Vec4(1, 2, 3, 4).abgr"})
	{
		EXPECT_TRUE(EndsWith(Run(bad), "Assert failed.")) << bad;
	}
	// An out-of-range write changes nothing.
	EXPECT_EQ(Eval("(function() local v = Vec3(1, 2, 3); pcall(function() v[3] = 7 end); return C(v) end)()"), "1,2,3");
}

TEST_F(VectorScriptTest, NumberOnTheLeftMatchesNothing)
{
	// When the left operand is a number, Lua calls the vector's operator with the number first.
	// The bound operators accept a vector on the left only, so scripts must write Vec3(1, 2, 3) +
	// 1.
	EXPECT_TRUE(EndsWith(Run("local v = 1 + Vec3(1, 2, 3)"), NoMatch));
	EXPECT_TRUE(EndsWith(Run("local v = 2 * Vec2(1, 2)"), NoMatch));
	EXPECT_TRUE(EndsWith(Run("local v = 1 - dVec3(1, 2, 3)"), NoMatch));
}

TEST_F(VectorScriptTest, TextForms)
{
	// The default text is the type name and an address, so two equal vectors print differently and
	// their texts cannot be used to compare them.
	const std::string a = Eval("Vec3(1, 2, 3)");
	const std::string b = Eval("Vec3(1, 2, 3)");
	EXPECT_EQ(a.rfind("Vec3: 0x", 0), 0u) << a;
	EXPECT_NE(a, b);
	// The search starts at 8, the length of "Vec3: 0x", so only the digits of the address are
	// checked: lower case, with nothing after them.
	EXPECT_EQ(a.find_first_not_of("0123456789abcdef", 8), std::string::npos) << a;
	EXPECT_EQ(Eval("Vec2(1, 2)").rfind("Vec2: 0x", 0), 0u);
	EXPECT_EQ(Eval("iVec4(1, 2, 3, 4)").rfind("iVec4: 0x", 0), 0u);
	// dVec4 prints its components instead of an address.
	EXPECT_EQ(Eval("dVec4(1, 2.5, 3, 4)"), "1, 2.5, 3, 4");
	// Print of a vector is its components as one line.
	std::vector<std::string> lines;
	// The fixture switches printing off, so it is enabled just for the capture and switched off
	// again afterwards.
	SetPrintEnabled(true);
	testing::internal::CaptureStdout();
	Run("Print(Vec3(1.5, 2, -0.25)); Print(Vec2(1, 2))");
	const std::string out = testing::internal::GetCapturedStdout();
	SetPrintEnabled(false);
	EXPECT_EQ(out, "1.5, 2, -0.25\n1, 2\n");
}

TEST_F(VectorScriptTest, DoubleVectorsKeepTheirDigits)
{
	// 1e10 + 1 needs more than single precision; numbers reach the double vectors as doubles.
	EXPECT_EQ(Eval("(dVec3(1e10, 0, 0) + 1).x - 1e10"), "1");
	// Single-precision values near 1e10 lie 1024 apart. If a component passed through a float on
	// its way in, out or through an operator, the added 1 would vanish and the difference would
	// read 0.
	EXPECT_EQ(Eval("(dVec3(1e10 + 1, 2, 3) * 1).x - 1e10"), "1");
	EXPECT_EQ(Eval("(dVec3(1e10 + 1, 2, 3) - dVec3(1e10, 0, 0)).x"), "1");
	EXPECT_EQ(Eval("(dVec4(1e10, 0, 0, 0) + 1).x - 1e10"), "1");
	EXPECT_EQ(Eval("(dVec3(2, 4, 8) / 2).z"), "4");
	EXPECT_EQ(Eval("dVec3(1e10 + 1, 0, 0).x - 1e10"), "1");
	EXPECT_EQ(Eval("dVec2(3, 4):Length()"), "5");
}

// A member variable of a bound type reads as a view: writing through it reaches the owner.
struct Holder : Object
{
	Vec3 position{1, 2, 3};
	// Returns by value, in contrast to the public position field, so the test can set a property
	// and a field side by side.
	Vec3 GetRotation() const { return rotation; }
	Vec3 rotation{4, 5, 6};
};

TEST_F(VectorScriptTest, MemberVectorsAreWrittenThroughTheirOwner)
{
	Script::Usertype<Holder> type(L, "HolderClass");
	type.Base<Object>();
	// Field exposes the member in place, so scripts write into the object; Property calls the
	// getter and hands out what it returns.
	type.Field<&Holder::position>("position");
	type.Property<&Holder::GetRotation>("rotation");
	auto holder = std::make_shared<Holder>();
	Script::PushShared(L, std::static_pointer_cast<Holder>(holder));
	lua_setglobal(L, "h");
	// The swizzle puts 7 into z and 8 into x, replacing the 10 written just before, which gives
	// 8,2,7. The 99 goes into a temporary copy and is lost without an error.
	EXPECT_EQ(Run("h.position.x = 10; h.position.zx = Vec2(7, 8); h.rotation.x = 99"), "");
	EXPECT_EQ(holder->position, Vec3(8, 2, 7));
	// A getter hands out a copy.
	EXPECT_EQ(holder->rotation, Vec3(4, 5, 6));
	// The view keeps its owner alive after every other reference has gone.
	EXPECT_EQ(Run("p = h.position; h = nil; collectgarbage(); collectgarbage()"), "");
	// The weak pointer is taken before the last C++ reference is dropped. After that, only the
	// view in p can keep the object alive.
	std::weak_ptr<Holder> weak = holder;
	holder.reset();
	Run("collectgarbage()");
	EXPECT_FALSE(weak.expired());
	EXPECT_EQ(Eval("C(p)"), "8,2,7");
	Run("p.y = 4");
	EXPECT_EQ(weak.lock()->position, Vec3(8, 4, 7));
	// Lua frees a userdata with a finalizer in a later cycle than the one that runs the finalizer,
	// so the collector is run twice before the object is expected to be gone.
	Run("p = nil; collectgarbage(); collectgarbage()");
	EXPECT_TRUE(weak.expired());
	// A value owner works the same way.
	EXPECT_EQ(Eval("(function() local v = Vec4(1, 2, 3, 4); local w = v; w.x = 5; return C(v) end)()"), "5,2,3,4");
}

TEST_F(VectorScriptTest, TablesOfVectorsSaveAndLoadBack)
{
	auto object = std::make_shared<Object>();
	Script::PushShared(L, object);
	lua_setglobal(L, "obj");
	// The values cover each way of saving: vectors as direct properties, vectors inside a nested
	// table, and a type that has no saved form.
	ASSERT_EQ(Run("obj.a = Vec2(1, 0.5); obj.b = Vec3(1, 0.5, -2); obj.c = Vec4(0.1, 2, 3, 4); obj.d = dVec2(1e10 + 1, 2);"
				  "obj.e = dVec3(0.1, 2, 3); obj.f = dVec4(1, 2, 3, 4); obj.t = {pos = Vec2(3, 4), list = {1, 2}, v4 = Vec4(1, 2, 3, 4)}"),
		"");
	json saved;
	ASSERT_TRUE(PropertiesToJson(saved, *object->scriptproperties));
	// A direct property is saved as text with its type in front, so loading can tell a Vec2 from
	// other values.
	EXPECT_EQ(saved["a"], "<Vec2>::1,0.5");
	EXPECT_EQ(saved["b"], "<Vec3>::1,0.5,-2");
	// The single-precision 0.1 is written as 0.1, not with the extra digits its double value would
	// show, and still loads back to an equal vector, as checked below.
	EXPECT_EQ(saved["c"], "<Vec4>::0.1,2,3,4");
	EXPECT_EQ(saved["d"], "<dVec2>::10000000001,2");
	EXPECT_EQ(saved["e"], "<dVec3>::0.1,2,3");
	// A dVec4 property is left out of the result, yet the save as a whole still succeeds.
	EXPECT_FALSE(saved.contains("f"));
	// Inside a table a vector becomes a plain array of numbers without a type name, so the saved
	// data no longer says that it was a vector.
	EXPECT_EQ(saved["t"]["pos"], json::array({3.0, 4.0}));
	EXPECT_EQ(saved["t"]["v4"], json::array({1.0, 2.0, 3.0, 4.0}));

	// Through a file and back onto a fresh object.
	auto stream = CreateBufferStream(nullptr, u"");
	ASSERT_TRUE(SaveJson(saved, stream));
	// Saving leaves the stream's position behind the written text, so it is set back to the start
	// before loading.
	stream->Seek(0);
	const json loaded = LoadJson(stream);
	EXPECT_EQ(loaded, saved);
	auto copy = std::make_shared<Object>();
	// The last argument looks up objects by id. Nothing saved here refers to an entity, so it can
	// be null.
	ASSERT_TRUE(JsonToTable(loaded, copy, nullptr));
	Script::PushShared(L, copy);
	lua_setglobal(L, "copy");
	EXPECT_EQ(Eval("copy.a == nil"), "false");
	EXPECT_EQ(Eval("C(copy.a)"), "1,0.5");
	EXPECT_EQ(Eval("copy.b == obj.b"), "true");
	EXPECT_EQ(Eval("copy.c == obj.c"), "true");
	// Double tags come back as text, as they always have.
	EXPECT_EQ(Eval("copy.d"), "<dVec2>::10000000001,2");
}

TEST_F(VectorScriptTest, MatricesAndQuaternions)
{
	// Matrix indices are lenient: reading m[4] gives zeros, reading m[-1] gives nil, and writes
	// out of range are ignored. For the product, a scale of 2 applied to the translation (1, 2, 3)
	// plus the translation itself gives 3,6,9. Clamp(5, 10, 0) returns 0 because the upper limit
	// wins when the limits are swapped, Mod(-1, 4) wraps to 3, and MixAngle(350, 10, 0.5) goes the
	// short way to 360 without folding it to 0.
	const struct
	{
		const char* code;
		const char* expected;
	} cases[] = {
		{"local m = Mat4(); return C(m[4])", "0,0,0,0"},
		{"local m = Mat4(); return tostring(m[-1])", "nil"},
		{"local m = Mat4(); m[-1] = 5; return C(m[0])", "1,0,0,0"},
		{"local m = Mat4(); return C(m[3])", "0,0,0,1"},
		{"local m = Mat4(); m[3] = 5; return C(m.t)", "5,5,5,5"},
		{"local m = Mat4(); m[9] = 5; return C(m.t)", "0,0,0,1"},
		{"local m = Mat4(); m.t.x = 7; return C(m[3])", "7,0,0,1"},
		{"local m = Mat4(Vec4(2, 0, 0, 0), Vec4(0, 2, 0, 0), Vec4(0, 0, 2, 0), Vec4(1, 2, 3, 1)); return C((m * m).t)", "3,6,9,1"},
		{"return Mat4() == Mat4()", "true"},
		{"local m = Mat3(); return C(m[5])", "0,0,0"},
		{"local m = Mat3(); m[1] = 2; m[3] = 9; return tostring(m)", "1, 0, 0, 2, 2, 2, 0, 0, 1"},
		{"return tostring(Mat3(Vec3(1), Vec3(2), Vec3(3)))", "1, 1, 1, 2, 2, 2, 3, 3, 3"},
		{"return tostring(dMat4())", "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1"},
		{"local m = dMat4(); m[0] = 0.1; return m[0].x", "0.1"},
		{"return C(dMat4().debug[3])", "0,0,0,1"},
		{"local q = Quat(0, 0, 0, 1):Slerp(Quat(0, 0, 1, 0), 0.5); return math.abs(q.z - math.sqrt(0.5)) < 1e-6 and q.z == q.w", "true"},
		{"local q = Quat(0, 0, 3, 4):Normalize(); return math.abs(q.z - 0.6) < 1e-6 and math.abs(q.w - 0.8) < 1e-6", "true"},
		{"return Quat(1, 2, 3, 4) == Quat(1, 2, 3, 4)", "true"},
		{"return Quat(1, 2, 3, 4) == Quat(1, 2, 3, 5)", "false"},
		{"return C(dQuat())", "0,0,0,1"},
		// The math globals, each in its precision.
		{"return Round(2.5)", "3"},
		{"return Clamp(5, 10, 0)", "0"},
		{"return Degrees(1)", "57.295779578552"},
		{"return math.abs(ATan(1, 1) - 45) < 1e-6", "true"},
		{"return Mod(-1, 4)", "3"},
		{"return Pow2(6)", "8"},
		{"return Sign(-0)", "1"},
		{"return math.abs(DeltaAngle(10, 350) + 20) < 1e-4", "true"},
		{"return MixAngle(350, 10, 0.5)", "360"},
		{"return MoveAngle(90, 0, 10)", "10"},
		{"return MoveTowards(0, 10, 3)", "3"},
		{"return Min(1, 2) + Max(1, 2) + Mix(0, 10, 0.5)", "8"},
		{"Seed(3); local a = Random(10); Seed(3); return a == Random(10) and a <= 10", "true"},
		{"local r = Random(2, 4); return r >= 2 and r <= 4", "true"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(Eval(std::string("(function() ") + c.code + " end)()"), c.expected) << c.code;
	}
	const std::string text = Eval("Mat4()");
	EXPECT_EQ(text.rfind("Mat4: 0x", 0), 0u) << text;
	EXPECT_EQ(Eval("Quat(0, 0, 0, 1)").rfind("Quat: 0x", 0), 0u);
	EXPECT_EQ(Eval("dQuat(0, 0, 0, 1)").rfind("dQuat: 0x", 0), 0u);
	// Two numbers fit no Mat4 constructor, and assigning an unknown field fails with the same
	// message, unlike an index out of range, which is ignored.
	EXPECT_TRUE(EndsWith(Run("local m = Mat4(1, 2)"), NoMatch));
	EXPECT_TRUE(EndsWith(Run("local m = Mat4(); m.foo = 1"), NoMatch));
}

TEST_F(VectorScriptTest, PlanesAndBoxes)
{
	// Plane from a point and a normal does not normalize: the point (0, 0, 5) with normal (0, 0,
	// 2) gives d = -10. Six numbers are sorted into min and max, but two vectors are taken as
	// given. The radius is half the diagonal, so 2, 4, 4 gives 6 / 2 = 3. The size is stored and
	// stays stale until Update is called after min or max changes. Comparing boxes with == tests
	// for the same object, not for equal values.
	const struct
	{
		const char* code;
		const char* expected;
	} cases[] = {
		{"return Plane(0, 1, 0, -2).d", "-2"},
		{"return Plane(0, 1, 0, -2) == Plane(0, 1, 0, -2)", "true"},
		{"return Plane(Vec3(0, 0, 5), Vec3(0, 0, 2)).d", "-10"},
		{"local p = Plane(0, 0, 2, -10); p:Normalize(); return p.z .. ',' .. p.d", "1,-10"},
		{"return Plane(0, 0, 1, -2):Inverse().d", "2"},
		{"return Plane(1, 2, 3, 4):debug().d", "4"},
		{"local b = Aabb(1, 2, 3, 0, 0, 0); return C(b.min) .. ';' .. C(b.max)", "0,0,0;1,2,3"},
		{"local b = Aabb(Vec3(1), Vec3(0)); return C(b.min)", "1,1,1"},
		{"local b = Aabb(); return b.radius", "0"},
		{"local b = Aabb(0, 0, 0, 2, 4, 4); return b.radius", "3"},
		{"local b = Aabb(0, 0, 0, 1, 1, 1); b.min = Vec3(-1); local before = C(b.size); b:Update(); return before .. ';' .. C(b.size)", "1,1,1;2,2,2"},
		{"local b = Aabb(0, 0, 0, 1, 1, 1); b.max.x = 3; b:Update(); return b.size.x", "3"},
		{"return Aabb(0, 0, 0, 1, 1, 1) == Aabb(0, 0, 0, 1, 1, 1)", "false"},
		{"local b = Aabb(0, 0, 0, 1, 1, 1); local c = b; return b == c", "true"},
		{"return Aabb(0, 0, 0, 2, 2, 2) < Aabb(1, 1, 1, 1, 1, 1) and Aabb(1, 1, 1, 1, 1, 1) < Aabb(0, 0, 0, 2, 2, 2)", "true"},
		{"local b = dAABB(1, 2, 3, 0, 0, 0); return C(b.max)", "1,2,3"},
		{"local b = dAABB(Vec3(0), Vec3(2, 4, 4)); return b.radius", "3"},
		{"return dAABB(0, 0, 0, 1, 1, 1):debug().radius > 0.8", "true"},
		{"return dAABB(0.1, 0, 0, 1, 1, 1).min.x == 0.1", "false"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(Eval(std::string("(function() ") + c.code + " end)()"), c.expected) << c.code;
	}
	EXPECT_EQ(Eval("Aabb()").rfind("Aabb: 0x", 0), 0u);
}

TEST_F(VectorScriptTest, PickInfoRecords)
{
	// The pick has no mesh and no entity, so its texture coordinates are 0,0 and its entity reads
	// as nil.
	PickInfo pick;
	pick.position = Vec3(1, 2, 3);
	pick.normal = Vec3(0, 1, 0);
	Script::PushValue(L, pick);
	lua_setglobal(L, "pick");
	EXPECT_EQ(Eval("C(pick.position) .. ';' .. C(pick.normal)"), "1,2,3;0,1,0");
	EXPECT_EQ(Eval("pick.entity"), "nil");
	EXPECT_EQ(Eval("C(pick:GetTexCoords())"), "0,0");
	// The position is a view into the record held by the script, so writing to its y changes the
	// pick and not a temporary copy.
	EXPECT_EQ(Run("pick.position.y = 9"), "");
	EXPECT_EQ(Eval("pick.position.y"), "9");
}

TEST_F(VectorScriptTest, ViewsOutliveAFinalizerRunByHand)
{
	Script::Usertype<Holder> type(L, "HolderClass");
	type.Base<Object>();
	type.Field<&Holder::position>("position");
	auto holder = std::make_shared<Holder>();
	// Once holder is reset below, this weak pointer is the only way to see from C++ whether the
	// object still lives.
	std::weak_ptr<Holder> weak = holder;
	Script::PushShared(L, std::static_pointer_cast<Holder>(holder));
	lua_setglobal(L, "h");
	holder.reset();
	// The owner's userdata lets go of the object (its finalizer run early, as the host may), but the
	// view still holds it.
	EXPECT_EQ(Run("p = h.position"), "");
	lua_getglobal(L, "h");
	ASSERT_TRUE(lua_getmetatable(L, -1));
	lua_getfield(L, -1, "__gc");
	// The stack now holds h, its metatable and the finalizer, so -3 is h, the argument the
	// finalizer expects.
	lua_pushvalue(L, -3);
	ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
	// Clears h off the stack; left there, it would keep the userdata reachable and the collection
	// below could not take it.
	lua_settop(L, 0);
	// Collecting h runs its finalizer a second time, after the call by hand, so the finalizer has
	// to cope with an owner it has already let go.
	EXPECT_EQ(Run("h = nil; collectgarbage(); collectgarbage()"), "");
	EXPECT_FALSE(weak.expired());
	EXPECT_EQ(Run("p.x = 7"), "");
	// The write through the view must reach the original object, which shows that the view holds
	// it and not a copy.
	EXPECT_EQ(weak.lock()->position.x, 7.0f);
	Run("p = nil; collectgarbage(); collectgarbage()");
	EXPECT_TRUE(weak.expired());
}

TEST_F(VectorScriptTest, EntitiesSaveAsTheirUuid)
{
	auto object = std::make_shared<Object>();
	auto entity = std::make_shared<Pivot>();
	Script::PushShared(L, object);
	lua_setglobal(L, "obj");
	Script::PushShared(L, entity);
	lua_setglobal(L, "ent");
	// The entity appears in three places: as a direct property, as a value in a table and as a key
	// of that table. The saved form has the same id text in each.
	ASSERT_EQ(Run("obj.target = ent; obj.t = {who = ent, [ent] = 5}"), "");
	json saved;
	ASSERT_TRUE(PropertiesToJson(saved, *object->scriptproperties));
	const std::string uuid = entity->GetUuid();
	// The usual text form of a UUID has 36 characters: 32 hexadecimal digits and four hyphens.
	EXPECT_EQ(uuid.size(), 36u);
	EXPECT_EQ(saved["target"], uuid);
	EXPECT_EQ(saved["t"]["who"], uuid);
	EXPECT_EQ(saved["t"][uuid], 5.0);
	// And back through the scene's lookup.
	auto copy = std::make_shared<Object>();
	// The lookup stands in for a scene: it returns the entity for its own id and null for other
	// text. Loading passes saved text through it, which is how the target becomes the entity again
	// instead of staying a string.
	ASSERT_TRUE(JsonToTable(saved, copy, [&](const String& id) -> std::shared_ptr<Object> { return id == uuid ? entity : nullptr; }));
	Script::PushShared(L, copy);
	lua_setglobal(L, "copy");
	EXPECT_EQ(Eval("copy.target == ent"), "true");
}
