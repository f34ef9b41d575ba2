/*
 * Registers the double-precision vectors dVec2, dVec3 and dVec4 with Lua. Operators installs the
 * shared arithmetic and comparison metamethods, while each BindClass adds the fields, swizzles and
 * constructors of its own type. The debug methods pass the vector and its component count to
 * PushTable.
 */
#include "../../Math/dVec4.h"
#include "VectorBinding.h"

namespace Orvex
{
	namespace
	{
		using namespace Script::Vectors;

		// Number operands stay doubles: a trip through single precision would lose the very
		// digits these types are for.
		template <typename V>
		V DivideByNumber(const V& v, double n)
		{
			// Multiplying by the reciprocal rounds twice, so the last digit can differ from a
			// direct division: 49 divided by 49 this way gives 0.9999999999999999, not 1.
			return v * (1.0 / n);
		}

		template <typename V>
		double Dot(const V& a, const V& b)
		{
			return a.Dot(b);
		}

		dVec3 Make3(double x, double y, double z) { return {x, y, z}; }
		dVec3 Make3From2(double a, double b) { return {a, b}; }
		dVec3 Make3From1(double v) { return dVec3(v); }
		// The missing z becomes 0.0, so a dVec2 of (3, 4) turns into (3, 4, 0).
		dVec3 FromdVec2(const dVec2& v) { return {v.x, v.y, 0.0}; }
		dVec4 Make4(double x, double y, double z, double w) { return {x, y, z, w}; }
		WString Text4(const dVec4& v) { return v.ToString(); }

		// Most arithmetic metamethods take a pair: vector with vector, and vector with a number.
		// Reciprocal selects how division by a number is computed: dVec2 and dVec3 pass true and
		// use DivideByNumber, dVec4 passes false and uses DivScalar.
		template <typename V, bool Reciprocal>
		void Operators(Script::Usertype<V>& type)
		{
			type.template Meta<&Add<V>, &AddScalar<V, double>>("__add");
			type.template Meta<&Sub<V>, &SubScalar<V, double>>("__sub");
			type.template Meta<&Mul<V>, &MulScalar<V, double>>("__mul");
			if constexpr (Reciprocal)
				type.template Meta<&Div<V>, &DivideByNumber<V>>("__div");
			else
				type.template Meta<&Div<V>, &DivScalar<V, double>>("__div");
			type.template Meta<&Negate<V>>("__unm");
			// The % operator is used for the dot product: (1, 2, 3) % (4, 5, 6) is 4 + 10 + 18 =
			// 32.
			type.template Meta<&Dot<V>>("__mod");
			type.template Meta<&Less<V>>("__lt");
		}
	}

	void dVec2::debug(lua_State* L) const
	{
		PushTable<dVec2, 2>(L, *this);
	}

	void dVec3::debug(lua_State* L) const
	{
		PushTable<dVec3, 3>(L, *this);
	}

	void dVec4::debug(lua_State* L) const
	{
		PushTable<dVec4, 4>(L, *this);
	}

	void dVec2::BindClass(lua_State* L)
	{
		Script::Usertype<dVec2> type(L, "dVec2");
		// r and g are second names for the same members as x and y, so a write to one is seen
		// through the other.
		type.Field<&dVec2::x>("x").Field<&dVec2::y>("y").Field<&dVec2::x>("r").Field<&dVec2::y>("g");
		type.Method<&dVec2::Length>("Length");
		Operators<dVec2, true>(type);
		// No global constructor function takes the name; the type itself makes one.
		type.Constructors<dVec2(), dVec2(double, double)>();
	}

	void dVec3::BindClass(lua_State* L)
	{
		// The type is called dVec3Class, and the global name dVec3 goes to the constructor
		// functions set at the end.
		Script::Usertype<dVec3> type(L, "dVec3Class");
		type.Field<&dVec3::x>("x").Field<&dVec3::y>("y").Field<&dVec3::z>("z");
		type.Field<&dVec3::x>("r").Field<&dVec3::y>("g").Field<&dVec3::z>("b");
		type.Method<&dVec3::Length>("Length");
		type.Method<&dVec3::Distance>("Distance");
		// The numbers are component indices in the order they are read, with x as 0. "zx" uses 2,
		// 0, so (1, 2, 3).zx is (3, 1).
		Swizzle<dVec3, dVec2, 0, 1>(type, "xy");
		Swizzle<dVec3, dVec2, 0, 2>(type, "xz");
		Swizzle<dVec3, dVec2, 1, 0>(type, "yx");
		Swizzle<dVec3, dVec2, 1, 2>(type, "yz");
		Swizzle<dVec3, dVec2, 2, 0>(type, "zx");
		Swizzle<dVec3, dVec2, 2, 1>(type, "zy");
		Swizzle<dVec3, dVec3, 0, 1, 2>(type, "xyz");
		Swizzle<dVec3, dVec3, 0, 2, 1>(type, "xzy");
		Swizzle<dVec3, dVec3, 1, 0, 2>(type, "yxz");
		Swizzle<dVec3, dVec3, 1, 2, 0>(type, "yzx");
		Swizzle<dVec3, dVec3, 2, 0, 1>(type, "zxy");
		Swizzle<dVec3, dVec3, 2, 1, 0>(type, "zyx");
		Swizzle<dVec3, dVec2, 0, 1>(type, "rg");
		Swizzle<dVec3, dVec2, 0, 2>(type, "rb");
		Swizzle<dVec3, dVec2, 1, 0>(type, "gr");
		Swizzle<dVec3, dVec2, 1, 2>(type, "gb");
		Swizzle<dVec3, dVec2, 2, 0>(type, "zr");
		Swizzle<dVec3, dVec2, 2, 1>(type, "bg");
		Swizzle<dVec3, dVec3, 0, 1, 2>(type, "rgb");
		Swizzle<dVec3, dVec3, 0, 2, 1>(type, "rbg");
		Swizzle<dVec3, dVec3, 1, 0, 2>(type, "grb");
		Swizzle<dVec3, dVec3, 1, 2, 0>(type, "gbr");
		Swizzle<dVec3, dVec3, 2, 0, 1>(type, "brg");
		Swizzle<dVec3, dVec3, 2, 1, 0>(type, "bgr");
		Operators<dVec3, true>(type);
		type.Meta<&Equal<dVec3>>("__eq");
		// Accepts three, two or one numbers, or a dVec2.
		Script::SetFunction<&Make3, &Make3From2, &Make3From1, &FromdVec2>(L, "dVec3");
	}

	void dVec4::BindClass(lua_State* L)
	{
		Script::Usertype<dVec4> type(L, "dVec4");
		type.Field<&dVec4::x>("x").Field<&dVec4::y>("y").Field<&dVec4::z>("z").Field<&dVec4::w>("w");
		Operators<dVec4, false>(type);
		type.Meta<&Equal<dVec4>>("__eq");
		type.Meta<&Text4>("__tostring");
		Script::SetFunction<&Make4>(L, "dVec4");
	}
}
