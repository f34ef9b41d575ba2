/*
 * Exercises the layer that exposes C++ functions and classes to Lua scripts. Register binds a
 * small set of sample types and free functions into the Lua state during SetUp, so the tests start
 * with the same globals. Most tests hand a script to Run, where an empty string means it finished
 * and other text is the error it raised; Eval yields the text of one expression's value. The later
 * tests go through the debug library, swapping finalizers, metatables and lookup tables to check
 * that object lifetimes and type checks hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "Classes/Files/Print.h"
#include "Classes/Scripting/ScriptBinding.h"
#include "Classes/Scripting/ScriptFunction.h"
#include "Classes/Scripting/ScriptStack.h"
#include "ScriptTestSupport.h"

using namespace Orvex;

namespace
{
	// Base of the object hierarchy. The virtual Name shows whether a call through the binding
	// reaches the override, while Area and SetArea back both a method and a writable property.
	class Shape : public Object
	{
	public:
		double area = 1.0;
		virtual std::string Name() const { return "shape"; }
		double Area() const { return area; }
		void SetArea(double value) { area = value; }
	};

	class Circle : public Shape
	{
	public:
		std::string Name() const override { return "circle"; }
		double Radius() const { return 2.0; }
	};

	std::shared_ptr<Circle> MakeCircle() { return std::make_shared<Circle>(); }
	// A null shared pointer has to arrive in the script as nil, not as an object wrapping nothing.
	std::shared_ptr<Circle> NoCircle() { return nullptr; }
	double AreaOf(const Shape& shape) { return shape.Area(); }
	// Takes the pointer itself, so nil is an acceptable argument here, unlike a reference
	// parameter such as AreaOf's.
	bool IsNull(std::shared_ptr<Shape> shape) { return shape == nullptr; }

	struct Point
	{
		float x = 0.0f;
		float y = 0.0f;
		Point() = default;
		Point(float x, float y) : x(x), y(y) {}
		float Length() const { return std::sqrt(x * x + y * y); }
		std::string Text() const { return std::to_string(int(x)) + "," + std::to_string(int(y)); }
	};

	Point Add(const Point& a, const Point& b) { return Point(a.x + b.x, a.y + b.y); }
	bool Equal(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

	// The 32-byte alignment is stricter than ordinary allocations promise, so storage for this
	// value has to be placed deliberately; the value type test checks its address.
	struct alignas(32) Wide
	{
		double value = 7.0;
	};

	struct Measure
	{
		double value = 1.5;
	};

	// Adds no data of its own, so it differs from Measure by type alone. That makes it a value
	// type whose conversion to its base depends on the registered relation.
	struct Length : Measure
	{
	};

	double MeasureOf(const Measure& measure) { return measure.value; }

	// Counts destructions, and runs a full collection in the middle of a bound call.
	class Tracked : public Object
	{
	public:
		// Static, so it carries over between tests in one process; a test that counts destructions
		// must reset it first.
		static inline int destroyed = 0;
		static inline const Tracked* watched = nullptr;
		static inline bool watchedgone = false;
		~Tracked() override
		{
			++destroyed;
			if (this == watched) watchedgone = true;
		}
		// Runs a full collection while this object's own method is on the stack and reports
		// whether its destructor ran meanwhile. The result comes from static members, so it is
		// read without touching the object, which might be gone by then.
		bool GoneDuringCollect(lua_State* L) const
		{
			watched = this;
			watchedgone = false;
			lua_gc(L, LUA_GCCOLLECT, 0);
			return watchedgone;
		}
	};

	struct Label
	{
		// A hundred characters exceed the inline buffer of the common standard libraries, so the
		// text lives on the heap and a destroyed Label would not go on yielding it by luck.
		std::string text = std::string(100, 'l');
		std::string Collect(lua_State* L) const
		{
			lua_gc(L, LUA_GCCOLLECT, 0);
			return text;
		}
	};

	// The four Pick functions share one script name. Each returns a distinct text, so the result
	// tells which overload was chosen.
	std::string PickNumber(double) { return "number"; }
	std::string PickString(const std::string& text) { return "string:" + text; }
	std::string PickTwo(int32_t, int32_t) { return "two"; }
	std::string PickShape(const Shape& shape) { return "shape:" + shape.Name(); }

	int32_t EchoInt(int32_t value) { return value; }
	uint8_t EchoByte(uint8_t value) { return value; }
	// Returns double so that the precision lost in the float parameter stays visible to the
	// caller.
	double EchoFloat(float value) { return value; }

	void Throw(const std::string& message) { throw std::runtime_error(message); }
	void Fail(const std::string& message) { RuntimeError(WString(message)); }
	// C++ objects alive around a script error raised inside a bound call must be unwound properly.
	int CallBack(std::vector<double> values, Script::ScriptFunction function)
	{
		// Together with the values vector and the function reference, this gives the frame several
		// destructors to run when an error passes through it.
		std::string local(64, 'x');
		function.Call(values.size());
		lua_State* L = function.State();
		function.Push();
		lua_pushstring(L, local.c_str());
		// Unprotected, unlike the Call above: an error in the script function travels up through
		// this C++ frame. The script is thus called twice, first with the element count and then
		// with the 64-character string.
		lua_call(L, 1, 0);
		return static_cast<int>(values.size());
	}

	std::vector<std::string> Words() { return {"a", "b", "c"}; }
	double Sum(std::vector<double> values)
	{
		double sum = 0;
		for (double value : values) sum += value;
		return sum;
	}

	void Register(lua_State* L)
	{
		Script::Usertype<Shape> shape(L, "ShapeClass");
		shape.Base<Object>();
		shape.Method<&Shape::Name>("Name");
		shape.Method<&Shape::Area>("Area");
		shape.Property<&Shape::Area, &Shape::SetArea>("area");
		shape.Constructors<Shape()>();
		Script::Usertype<Circle> circle(L, "CircleClass");
		// Object is named as well as Shape, though Shape already lists it as its own base.
		circle.Base<Shape>().Base<Object>();
		circle.Property<&Circle::Radius>("radius");

		Script::Usertype<Point> point(L, "Point");
		point.Constructors<Point(), Point(float, float)>();
		point.Field<&Point::x>("x").Field<&Point::y>("y");
		point.Method<&Point::Length>("Length");
		// The same member serves as a method and, having no setter, as a read-only property under
		// a lower-case name.
		point.Property<&Point::Length>("length");
		point.Meta<&Point::Text>("__tostring");
		point.Meta<&Add>("__add");
		// Compares by coordinates, so two separately made points with equal fields are equal in
		// scripts.
		point.Meta<&Equal>("__eq");
		Script::Usertype<Wide> wide(L, "Wide");
		wide.Constructors<Wide()>();
		wide.Field<&Wide::value>("value");

		Script::Usertype<Tracked> tracked(L, "Tracked");
		tracked.Base<Object>().Constructors<Tracked()>();
		tracked.Method<&Tracked::GoneDuringCollect>("GoneDuringCollect");
		Script::Usertype<Label> label(L, "Label");
		label.Constructors<Label()>();
		label.Method<&Label::Collect>("Collect");

		Script::SetFunction<&MakeCircle>(L, "MakeCircle");
		Script::SetFunction<&NoCircle>(L, "NoCircle");
		Script::SetFunction<&AreaOf>(L, "AreaOf");
		Script::SetFunction<&IsNull>(L, "IsNull");
		Script::SetFunction<&PickNumber, &PickString, &PickTwo, &PickShape>(L, "Pick");
		Script::SetFunction<&EchoInt>(L, "EchoInt");
		Script::SetFunction<&EchoByte>(L, "EchoByte");
		Script::SetFunction<&EchoFloat>(L, "EchoFloat");
		Script::SetFunction<&Throw>(L, "Throw");
		Script::SetFunction<&Fail>(L, "Fail");
		Script::SetFunction<&CallBack>(L, "CallBack");
		Script::SetFunction<&Words>(L, "Words");
		Script::SetFunction<&Sum>(L, "Sum");
	}

	class BindingTest : public Testing::ScriptTest
	{
	protected:
		void SetUp() override
		{
			ScriptTest::SetUp();
			Register(L);
		}
	};
}

TEST_F(BindingTest, DerivedObjectUsesBaseMembersAndParameters)
{
	EXPECT_EQ(Run(R"(
		local c = MakeCircle()
		assert(c:Name() == "circle", "virtual override")
		assert(c:Area() == 1, "base method")
		assert(c.radius == 2, "own property")
		assert(AreaOf(c) == 1, "base parameter")
		c.area = 5
		assert(c:Area() == 5 and AreaOf(c) == 5, "base setter")
		assert(IsNull(nil) and not IsNull(c))
		assert(NoCircle() == nil)
		local s = ShapeClass()
		assert(s:Name() == "shape")
	)"), "");
	// A Point is a bound type but unrelated to Shape, so the argument is refused before AreaOf
	// runs.
	EXPECT_EQ(Run("AreaOf(Point(1, 2))"), "sol: no matching function call takes this number of arguments and the specified types");
}

TEST_F(BindingTest, OneObjectPushedAsDifferentTypesIsEqual)
{
	auto circle = std::make_shared<Circle>();
	// One object goes in under three static types. Equality must follow the object's identity
	// rather than the type it was pushed as; the second Circle guards against all objects
	// comparing equal.
	Script::PushShared<Circle>(L, circle);
	lua_setglobal(L, "asCircle");
	Script::PushShared<Shape>(L, circle);
	lua_setglobal(L, "asShape");
	Script::PushShared<Object>(L, circle);
	lua_setglobal(L, "asObject");
	Script::PushShared<Circle>(L, std::make_shared<Circle>());
	lua_setglobal(L, "other");
	EXPECT_EQ(Run(R"(
		assert(asCircle == asShape, "circle == shape")
		assert(asShape == asObject, "shape == object")
		assert(asCircle ~= other, "different objects")
	)"), "");
	// Pushed as Object, the value still reaches a Shape parameter.
	EXPECT_EQ(Eval("AreaOf(asObject)"), "1");
}

TEST_F(BindingTest, OverloadsChooseByCountAndKind)
{
	EXPECT_EQ(Eval("Pick(1)"), "number");
	EXPECT_EQ(Eval("Pick('x')"), "string:x");
	EXPECT_EQ(Eval("Pick(1, 2)"), "two");
	EXPECT_EQ(Eval("Pick(MakeCircle())"), "shape:circle");
	// Each call fails on a different ground: a boolean fits no overload, the counts zero and three
	// match none, and mixed kinds do not fit the pair. The last shows that the string '3' is not
	// coerced to a number, although Lua's own arithmetic would do so.
	for (const char* call : {"Pick(true)", "Pick()", "Pick(1, 'x')", "Pick(1, 2, 3)", "EchoInt('3')"})
	{
		EXPECT_EQ(Run(std::string("local x = ") + call), "sol: no matching function call takes this number of arguments and the specified types") << call;
	}
}

TEST_F(BindingTest, NumbersRoundToParameterTypes)
{
	// Halves round away from zero, so -0.5 gives -1. Values beyond the 32-bit range stop at its
	// ends and NaN becomes 0. For a byte, 300 stops at 255 rather than wrapping to 44, yet -1 also
	// gives 255, not 0.
	const std::pair<const char*, const char*> cases[] = {
		{"EchoInt(2.5)", "3"},
		{"EchoInt(-2.5)", "-3"},
		{"EchoInt(2.4)", "2"},
		{"EchoInt(-0.5)", "-1"},
		{"EchoInt(1e12)", "2147483647"},
		{"EchoInt(-1e12)", "-2147483648"},
		{"EchoInt(0/0)", "0"},
		{"EchoByte(300)", "255"},
		{"EchoByte(-1)", "255"},
	};
	for (const auto& [call, expected] : cases) EXPECT_EQ(Eval(call), expected) << call;
	ASSERT_EQ(Run("f = EchoFloat(0.1)"), "");
	lua_getglobal(L, "f");
	// Compared as a number because printed text could hide the difference between 0.1 and the
	// nearest float widened to double.
	EXPECT_EQ(lua_tonumber(L, -1), static_cast<double>(0.1f));
	EXPECT_NE(lua_tonumber(L, -1), 0.1);
	lua_pop(L, 1);
}

TEST_F(BindingTest, ExceptionsBecomeScriptErrors)
{
	// Capture ends before the expectations run, so a failure message from the test itself cannot
	// end up in the compared output.
	testing::internal::CaptureStdout();
	const std::string thrown = Run("Throw('it broke')");
	const std::string failed = Run("Fail('engine failure')");
	const std::string output = testing::internal::GetCapturedStdout();
	EXPECT_EQ(thrown, "it broke");
	EXPECT_EQ(failed, "engine failure");
	// Reported once each, as runtime errors are.
	EXPECT_EQ(output, "it broke\nengine failure\n");
	// The state goes on working after both.
	EXPECT_EQ(Eval("Pick(1)"), "number");
}

TEST_F(BindingTest, ScriptErrorsUnwindBoundCalls)
{
	EXPECT_EQ(Run(R"(
		local seen = 0
		assert(CallBack({1, 2, 3}, function(n) seen = n end) == 3)
	)"), "");
	// The first call passes the count 2 and sets calls to 1. The second passes the 64-character
	// string and raises the error inside lua_call. Level 0 keeps the source position out of the
	// message, leaving exactly "from script 64".
	const std::string error = Run(R"(
		local calls = 0
		CallBack({1, 2}, function(x)
			calls = calls + 1
			if calls == 2 then error("from script " .. #x, 0) end
		end)
	)");
	EXPECT_EQ(error, "from script 64");
	// One element that is not a number makes the whole table unfit for the vector parameter, so
	// print is not called.
	EXPECT_EQ(Run("CallBack({1, 'two'}, print)"), "sol: no matching function call takes this number of arguments and the specified types");
}

TEST_F(BindingTest, ValueTypesCopyFieldsPropertiesAndOperators)
{
	EXPECT_EQ(Run(R"(
		local p = Point(3, 4)
		assert(p.x == 3 and p.y == 4)
		assert(p:Length() == 5 and p.length == 5)
		p.x = 6; p.y = 8
		assert(p.length == 10)
		assert(tostring(p) == "6,8")
		local q = p + Point(1, 1)
		assert(q.x == 7 and p.x == 6, "operators make new values")
		assert(Point(1, 2) == Point(1, 2) and Point(1, 2) ~= Point(2, 1))
		local z = Point.new()
		assert(z.x == 0)
		local w = Wide()
		assert(w.value == 7)
	)"), "");
	EXPECT_EQ(Run("local p = Point(); p.length = 1"), "sol: cannot write to a readonly (const) variable");
	EXPECT_EQ(Run("local p = Point(); p.nothing = 1"), "sol: cannot set (new_index) into this object: no defined new_index operation on usertype");
	EXPECT_EQ(Run("local p = Point(1)"), "sol: no matching function call takes this number of arguments and the specified types");

	ASSERT_EQ(Run("w = Wide()"), "");
	lua_getglobal(L, "w");
	// The global and the stack slot both keep the value alive while the raw pointer is in use.
	Wide* wide = Script::ValuePointer<Wide>(L, -1);
	ASSERT_NE(wide, nullptr);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % alignof(Wide), 0u);
	// Asking for a different type yields null instead of reinterpreting the storage.
	EXPECT_EQ(Script::ValuePointer<Point>(L, -1), nullptr);
	lua_pop(L, 1);
}

TEST_F(BindingTest, TypeGlobalMayBeReplacedByAConstructorFunction)
{
	// The script keeps the old constructor in a local, then doubles both arguments: Point(1, 2)
	// holds 2 and 4. Length still resolves because members hang on the value's metatable, not on
	// the global name.
	EXPECT_EQ(Run(R"(
		local old = Point
		Point = function(x, y) return old(x * 2, y * 2) end
		local p = Point(1, 2)
		assert(p.x == 2 and p:Length() > 0)
	)"), "");
}

TEST_F(BindingTest, ContainersCrossAsTables)
{
	EXPECT_EQ(Run(R"(
		local w = Words()
		assert(#w == 3 and w[1] == "a" and w[3] == "c")
		assert(Sum({1, 2, 3.5}) == 6.5)
		assert(Sum({}) == 0)
	)"), "");
}

TEST_F(BindingTest, FunctionReferencesCallProtected)
{
	ASSERT_EQ(Run("function ok(a, b) result = a + b end function bad() error('bad call') end"), "");
	lua_getglobal(L, "ok");
	Script::ScriptFunction ok(L, -1);
	// The slot is popped before the call, so the reference and its copy cannot depend on the stack
	// position they were made from.
	lua_pop(L, 1);
	Script::ScriptFunction copy = ok;
	EXPECT_TRUE(copy.Call(2, 3.5));
	EXPECT_EQ(Eval("result"), "5.5");

	lua_getglobal(L, "bad");
	std::string error;
	// The height below the pushed function: a failed protected call must consume the function and
	// leave no error value behind, since the message goes into the string.
	const int top = lua_gettop(L) - 1;
	EXPECT_FALSE(Script::ProtectedCall(L, 0, 0, &error));
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_NE(error.find("bad call"), std::string::npos);
	EXPECT_NE(error.find("stack traceback"), std::string::npos);
	EXPECT_FALSE(Script::ScriptFunction().Call());
}

TEST_F(BindingTest, MetatablesAreHiddenFromScripts)
{
	EXPECT_EQ(Eval("getmetatable(MakeCircle())"), "false");
	EXPECT_EQ(Eval("getmetatable(Point())"), "false");
}

// Metatables are still within reach of the debug library; what a script does with them
// must never make the layer read freed or foreign memory as an engine value.
TEST_F(BindingTest, CollectorCalledByHandLeavesNothingReachable)
{
	// Running the finalizer twice by hand must destroy the object once, and later uses must fail
	// as type errors. The collected table keeps both husks reachable, so their real finalizers run
	// only after it is cleared.
	EXPECT_EQ(Run(R"(
		local c = MakeCircle()
		debug.getmetatable(c).__gc(c)
		debug.getmetatable(c).__gc(c)
		assert(not pcall(AreaOf, c), "a collected object is no longer a Shape")
		assert(not pcall(c.Name, c), "nor a Circle")
		local p = Point(3, 4)
		debug.getmetatable(p).__gc(p)
		assert(not pcall(p.Length, p), "a collected value is no longer a Point")
		collected = { c, p }
	)"), "");
	// The real collection does not destroy them a second time.
	ASSERT_EQ(Run("collected = nil"), "");
	CollectScriptGarbage();
}

TEST_F(BindingTest, ClosuresAmongMembersRunAsThemselves)
{
	// gmatch and wrap return C functions that keep their state in upvalues. Planted among the
	// getters, they must be called with that state intact, giving the first match "a" and the
	// coroutine's 7.
	EXPECT_EQ(Run(R"(
		local c = MakeCircle()
		debug.getmetatable(c).__getters.odd = string.gmatch("ab", ".")
		assert(c.odd == "a")
		debug.getmetatable(c).__getters.co = coroutine.wrap(function() return 7 end)
		assert(c.co == 7)
	)"), "");
}

TEST_F(BindingTest, ValuesAreOnlyWhatTheyWereMadeAs)
{
	Script::Usertype<Measure> measure(L, "Measure");
	measure.Constructors<Measure()>();
	Script::Usertype<Length> length(L, "Length");
	length.Base<Measure>().Constructors<Length()>();
	Script::SetFunction<&MeasureOf>(L, "MeasureOf");
	EXPECT_EQ(Eval("MeasureOf(Length())"), "1.5");
	// A Point wearing Length's metatable must still be refused, so the metatable alone does not
	// decide what a value is.
	EXPECT_EQ(Run(R"(
		local p = Point(1, 2)
		debug.setmetatable(p, debug.getmetatable(Length()))
		MeasureOf(p)
	)"), "sol: no matching function call takes this number of arguments and the specified types");
	// Merges Length's conversions into Point's table where such tables exist; the empty fallbacks
	// let the script run when they do not.
	EXPECT_EQ(Run(R"(
		local casts = debug.getmetatable(Point()).__casts or {}
		for key, value in pairs(debug.getmetatable(Length()).__casts or {}) do casts[key] = value end
		MeasureOf(Point(1, 2))
	)"), "sol: no matching function call takes this number of arguments and the specified types");
}

// A finalizer a script swaps in may collect by hand an object whose method is running: the object
// must outlive the call and go only after it.
TEST_F(BindingTest, ObjectsOutliveTheCallsUsingThem)
{
	Tracked::destroyed = 0;
	// Automatic collection is stopped so that the collection inside the method is the one that
	// matters. The unreferenced Tracked() is garbage by then, and its swapped finalizer collects
	// the victim too, while the victim's method runs. Destruction has to wait until that call
	// returns, after which a second call is refused.
	EXPECT_EQ(Run(R"(
		collectgarbage("stop")
		local victim = Tracked()
		local mt = debug.getmetatable(victim)
		local collect = mt.__gc
		mt.__gc = function(self) collect(victim) collect(self) end
		Tracked()
		assert(not victim:GoneDuringCollect(), "destroyed while its method ran")
		assert(not pcall(victim.GoneDuringCollect, victim), "collected after the call")
		mt.__gc = collect
		collectgarbage("restart")
	)"), "");
	CollectScriptGarbage();
	// The victim and the temporary, each destroyed once despite the finalizer having been run by
	// hand.
	EXPECT_EQ(Tracked::destroyed, 2);

	// The same arrangement for an object held by value: its text is copied out after the
	// collection, so it must still be intact then.
	EXPECT_EQ(Run(R"(
		collectgarbage("stop")
		local victim = Label()
		local mt = debug.getmetatable(victim)
		local collect = mt.__gc
		mt.__gc = function(self) collect(victim) collect(self) end
		Label()
		assert(victim:Collect() == string.rep("l", 100))
		mt.__gc = collect
		collectgarbage("restart")
	)"), "");
	CollectScriptGarbage();
}

// The layer's lookups must survive whatever the debug library does to the tables it can reach.
TEST_F(BindingTest, EditedTypeTablesCannotBreakLookups)
{
	// Tries a base list that loops to itself, then a chain 45 levels deep; Area must still resolve
	// though the chain no longer leads to Shape. Afterwards upvalues and registry entries are
	// overwritten with 5. Those pcall results go unchecked because either outcome will do, as long
	// as the process survives and no error escapes.
	EXPECT_EQ(Run(R"(
		local c = MakeCircle()
		local mt = debug.getmetatable(c)
		mt.__bases = { mt }
		assert(c.nothing == nil)
		local chain = {}
		for n = 1, 45 do chain = { __bases = { chain }, __methods = {} } end
		mt.__bases = { chain }
		assert(c.nothing == nil)
		assert(c:Area() == 1)
		for n = 1, 4 do debug.setupvalue(mt.__index, n, 5) end
		for n = 1, 4 do debug.setupvalue(mt.__newindex, n, 5) end
		local ok = pcall(function() return c.nothing end)
		ok = pcall(function() c.area = 2 end)
		for key, value in pairs(debug.getregistry()) do
			if type(key) == "lightuserdata" then debug.getregistry()[key] = 5 end
		end
		ok = pcall(Point, 1, 2)
		ok = pcall(MakeCircle)
	)"), "");
}
