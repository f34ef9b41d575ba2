/*
 * Gives Lua the float and the double quaternion under matching member names, so a script can use
 * either in the same way. Slerp and the text form go through small typed wrappers, and both debug
 * methods share one template that builds the table.
 */
#include "../../Math/dQuat.h"
#include "VectorBinding.h"

namespace Orvex
{
	namespace
	{
		using namespace Script::Vectors;

		String QuatText(const Quat& q) { return AddressText("Quat: ", q); }
		String dQuatText(const dQuat& q) { return AddressText("dQuat: ", q); }
		Quat SlerpQuat(const Quat& a, const Quat& b, float t) { return a.Slerp(b, t); }
		dQuat SlerpdQuat(const dQuat& a, const dQuat& b, double t) { return a.Slerp(b, t); }

		template <typename Q>
		void PushComponents(lua_State* L, const Q& q)
		{
			// The table has room for the four named fields and stays on the stack as the result.
			lua_createtable(L, 0, 4);
			// Widened to double, the type lua_pushnumber is given, so one template serves both
			// quaternion types.
			const double values[] = {double(q.x), double(q.y), double(q.z), double(q.w)};
			const char* const keys[] = {"x", "y", "z", "w"};
			for (int n = 0; n < 4; ++n)
			{
				lua_pushnumber(L, values[n]);
				// Pops the value, which leaves the table on top for the next round.
				lua_setfield(L, -2, keys[n]);
			}
		}
	}

	void Quat::debug(lua_State* L) const
	{
		PushComponents(L, *this);
	}

	void dQuat::debug(lua_State* L) const
	{
		PushComponents(L, *this);
	}

	void Quat::BindClass(lua_State* L)
	{
		Script::Usertype<Quat> type(L, "Quat");
		type.Field<&Quat::x>("x").Field<&Quat::y>("y").Field<&Quat::z>("z").Field<&Quat::w>("w");
		type.Method<&SlerpQuat>("Slerp");
		type.Method<&Quat::Normalize>("Normalize");
		type.Meta<&Equal<Quat>>("__eq");
		type.Meta<&QuatText>("__tostring");
		// No global constructor function; the type itself makes one (identity, or four numbers).
		type.Constructors<Quat(), Quat(float, float, float, float)>();
	}

	void dQuat::BindClass(lua_State* L)
	{
		Script::Usertype<dQuat> type(L, "dQuat");
		type.Field<&dQuat::x>("x").Field<&dQuat::y>("y").Field<&dQuat::z>("z").Field<&dQuat::w>("w");
		type.Method<&SlerpdQuat>("Slerp");
		type.Method<&dQuat::Normalize>("Normalize");
		type.Meta<&Equal<dQuat>>("__eq");
		type.Meta<&dQuatText>("__tostring");
		type.Constructors<dQuat(), dQuat(double, double, double, double)>();
	}
}
