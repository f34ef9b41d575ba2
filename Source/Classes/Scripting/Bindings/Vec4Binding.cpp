/*
 * Exposes the four-component vector to scripts, with fields, swizzles, operators and a global Vec4
 * function with six forms. Two-letter names and some three-letter names both read and write
 * through the shared swizzle template. The remaining three-letter names and all four-letter names
 * are for assignment, since their getter asserts. Three-letter names scatter the value into the
 * named components, while four-letter names rebuild the whole vector by picking from the value.
 */
#include "../../Math/Vec4.h"
#include "VectorBinding.h"

namespace Orvex
{
	namespace
	{
		using namespace Script::Vectors;

		Vec4 Vec4Make4(float x, float y, float z, float w) { return {x, y, z, w}; }
		Vec4 Vec4Make3(float a, float b, float c) { return {a, b, c}; }
		Vec4 Vec4Make2(float a, float b) { return {a, b}; }
		Vec4 Vec4Make1(float v) { return Vec4(v); }
		Vec4 Vec4FromVec2(const Vec2& v) { return {v.x, v.y, 0.0f, 0.0f}; }
		Vec4 Vec4FromVec3(const Vec3& v) { return {v, 0.0f}; }

		// Reading these names is refused; scripts written for them only assign.
		template <typename R>
		R Refuse(const Vec4&)
		{
			// If execution continues past the assertion, the script gets a default-built R and no
			// component of the vector.
			Assert(false);
			return R();
		}

		// Writing a four-letter name reads the assigned vector through it.
		template <int A, int B, int C, int D>
		void Assign(Vec4& v, const Vec4& u)
		{
			// Letters pick from the source, not the target: assigning (1, 2, 3, 4) to wzxy gives
			// (4, 3, 1, 2), where scattering would give (3, 4, 2, 1). The new vector is complete
			// before it is stored, so assigning a vector to its own swizzle works.
			v = Vec4(u[A], u[B], u[C], u[D]);
		}

		template <int A, int B, int C, int D>
		void Four(Script::Usertype<Vec4>& type, const char* name)
		{
			type.Property<&Refuse<Vec4>, &Assign<A, B, C, D>>(name);
		}

		template <int A, int B, int C>
		void RefusedThree(Script::Usertype<Vec4>& type, const char* name)
		{
			// Writing is the ordinary scatter: (5, 6, 7) assigned to gbr sets y to 5, z to 6 and x
			// to 7, and leaves w alone.
			type.Property<&Refuse<Vec3>, &Scatter<Vec4, Vec3, A, B, C>>(name);
		}
	}

	void Vec4::debug(lua_State* L) const
	{
		PushTable<Vec4, 4>(L, *this);
	}

	void Vec4::BindClass(lua_State* L)
	{
		Script::Usertype<Vec4> type(L, "Vec4");
		type.Field<&Vec4::x>("x").Field<&Vec4::y>("y").Field<&Vec4::z>("z").Field<&Vec4::w>("w");
		type.Field<&Vec4::x>("r").Field<&Vec4::y>("g").Field<&Vec4::z>("b").Field<&Vec4::w>("a");
		Swizzle<Vec4, Vec2, 0, 1>(type, "xy");
		Swizzle<Vec4, Vec2, 0, 2>(type, "xz");
		Swizzle<Vec4, Vec2, 1, 0>(type, "yx");
		Swizzle<Vec4, Vec2, 1, 2>(type, "yz");
		Swizzle<Vec4, Vec2, 2, 0>(type, "zx");
		Swizzle<Vec4, Vec2, 2, 1>(type, "zy");
		Swizzle<Vec4, Vec2, 0, 1>(type, "rg");
		Swizzle<Vec4, Vec2, 0, 2>(type, "rb");
		Swizzle<Vec4, Vec2, 1, 0>(type, "gr");
		Swizzle<Vec4, Vec2, 1, 2>(type, "gb");
		Swizzle<Vec4, Vec2, 2, 0>(type, "br");
		Swizzle<Vec4, Vec2, 2, 1>(type, "bg");
		Swizzle<Vec4, Vec3, 0, 1, 2>(type, "xyz");
		Swizzle<Vec4, Vec3, 0, 2, 1>(type, "xzy");
		Swizzle<Vec4, Vec3, 1, 0, 2>(type, "yxz");
		Swizzle<Vec4, Vec3, 1, 2, 0>(type, "yzx");
		Swizzle<Vec4, Vec3, 2, 0, 1>(type, "zxy");
		Swizzle<Vec4, Vec3, 2, 1, 0>(type, "zyx");
		Swizzle<Vec4, Vec3, 0, 1, 2>(type, "rgb");
		RefusedThree<0, 2, 1>(type, "rbg");
		RefusedThree<1, 0, 2>(type, "grb");
		RefusedThree<1, 2, 0>(type, "gbr");
		RefusedThree<2, 0, 1>(type, "brg");
		RefusedThree<2, 1, 0>(type, "bgr");
		// x y z w and r g b a are 0 1 2 3.
		Four<0, 1, 2, 3>(type, "xyzw");
		Four<0, 2, 1, 3>(type, "xzyw");
		Four<1, 0, 2, 3>(type, "yxzw");
		Four<1, 2, 0, 3>(type, "yzxw");
		Four<2, 0, 1, 3>(type, "zxyw");
		Four<2, 1, 0, 3>(type, "zyxw");
		Four<3, 2, 0, 1>(type, "wzxy");
		Four<3, 2, 1, 0>(type, "wzyx");
		Four<2, 3, 0, 1>(type, "zwxy");
		Four<2, 3, 1, 0>(type, "zwyx");
		Four<2, 0, 3, 1>(type, "zxwy");
		Four<2, 1, 3, 0>(type, "zywx");
		Four<0, 1, 2, 3>(type, "rgba");
		Four<0, 2, 1, 3>(type, "rbga");
		Four<1, 0, 2, 3>(type, "grba");
		Four<1, 2, 0, 3>(type, "gbra");
		Four<2, 0, 1, 3>(type, "brga");
		Four<2, 1, 0, 3>(type, "bgra");
		Four<3, 2, 0, 1>(type, "abrg");
		Four<3, 2, 1, 0>(type, "abgr");
		Four<2, 3, 0, 1>(type, "barg");
		Four<2, 3, 1, 0>(type, "bagr");
		Four<2, 0, 3, 1>(type, "brag");
		Four<2, 1, 3, 0>(type, "bgar");
		Arithmetic<Vec4, float>(type);
		type.Meta<&Equal<Vec4>>("__eq");
		type.Meta<&Less<Vec4>>("__lt");
		IndexAccess<Vec4, float, 4>(type);
		type.Method<&Vec4::Distance>("Distance");
		// Calls Vec4::debug and returns the table it leaves on the stack.
		type.Method<&Debug<Vec4>>("debug");
		Script::SetFunction<&Vec4Make4, &Vec4Make3, &Vec4Make2, &Vec4Make1, &Vec4FromVec2, &Vec4FromVec3>(L, "Vec4");
	}
}
