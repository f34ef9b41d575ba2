/*
 * Makes planes and boxes usable from scripts, the boxes in single and double precision. Each
 * BindClass registers a type and a global function that builds its values from several argument
 * forms, while the debug methods lay a value out as a plain Lua table. Both box types go through
 * one template for that table, so a field added there appears for both.
 */
#include "../../Math/dAabb.h"
#include "VectorBinding.h"

namespace Orvex
{
	namespace
	{
		using namespace Script::Vectors;

		// C++ gives constructors no address, so these small functions stand in for them as
		// overloads that the binding templates can take.
		Plane MakePlane(float x, float y, float z, float d) { return {x, y, z, d}; }
		Plane PlaneFromPoint(const Vec3& point, const Vec3& normal) { return {point, normal}; }
		Aabb BoxFromNumbers(float x0, float y0, float z0, float x1, float y1, float z1) { return {x0, y0, z0, x1, y1, z1}; }
		Aabb BoxFromCorners(const Vec3& min, const Vec3& max) { return {min, max}; }
		Aabb EmptyBox() { return {}; }
		// Numbers and vectors arrive in single precision and are widened.
		dAabb dBoxFromNumbers(float x0, float y0, float z0, float x1, float y1, float z1) { return {x0, y0, z0, x1, y1, z1}; }
		// Widening brings back no lost digits: 0.1 has already become about 0.10000000149 as a
		// float and keeps that value as a double.
		dAabb dBoxFromCorners(const Vec3& min, const Vec3& max) { return {dVec3(min), dVec3(max)}; }
		dAabb EmptydBox() { return {}; }
		String BoxText(const Aabb& box) { return AddressText("Aabb: ", box); }
	}

	void Plane::debug(lua_State* L) const
	{
		lua_createtable(L, 0, 4);
		const float values[] = {x, y, z, d};
		const char* const keys[] = {"x", "y", "z", "d"};
		// Values and keys are paired by position, so both arrays must keep the same order. Each
		// pass pushes one number and lua_setfield pops it, which leaves just the table on the
		// stack at the end.
		for (int n = 0; n < 4; ++n)
		{
			lua_pushnumber(L, values[n]);
			lua_setfield(L, -2, keys[n]);
		}
	}

	void dPlane::debug(lua_State* L) const
	{
		lua_createtable(L, 0, 4);
		const double values[] = {x, y, z, d};
		const char* const keys[] = {"x", "y", "z", "d"};
		for (int n = 0; n < 4; ++n)
		{
			lua_pushnumber(L, values[n]);
			lua_setfield(L, -2, keys[n]);
		}
	}

	namespace
	{
		// Works for any box type with these five members. It copies them as stored and recomputes
		// nothing, so the table shows a stale centre or size if one is held.
		template <typename B>
		void PushBox(lua_State* L, const B& box)
		{
			lua_createtable(L, 0, 5);
			Script::PushValue(L, box.min);
			lua_setfield(L, -2, "min");
			Script::PushValue(L, box.max);
			lua_setfield(L, -2, "max");
			Script::PushValue(L, box.center);
			lua_setfield(L, -2, "center");
			Script::PushValue(L, box.size);
			lua_setfield(L, -2, "size");
			// The cast lets float and double radii share this line, as lua_pushnumber takes a
			// lua_Number.
			lua_pushnumber(L, static_cast<lua_Number>(box.radius));
			lua_setfield(L, -2, "radius");
		}
	}

	void Aabb::debug(lua_State* L) const
	{
		PushBox(L, *this);
	}

	void dAabb::debug(lua_State* L) const
	{
		PushBox(L, *this);
	}

	void Plane::BindClass(lua_State* L)
	{
		Script::Usertype<Plane> type(L, "Plane");
		type.Field<&Plane::x>("x").Field<&Plane::y>("y").Field<&Plane::z>("z").Field<&Plane::d>("d");
		type.Method<&Plane::Normalize>("Normalize");
		type.Method<&Plane::Inverse>("Inverse");
		type.Method<&Debug<Plane>>("debug");
		type.Meta<&Equal<Plane>>("__eq");
		Script::SetFunction<&MakePlane, &PlaneFromPoint>(L, "Plane");
	}

	void Aabb::BindClass(lua_State* L)
	{
		Script::Usertype<Aabb> type(L, "AABBClass");
		type.Field<&Aabb::min>("min").Field<&Aabb::max>("max").Field<&Aabb::size>("size").Field<&Aabb::center>("center");
		type.Field<&Aabb::radius>("radius");
		type.Method<&Aabb::Update>("Update");
		type.Meta<&BoxText>("__tostring");
		// Lua also answers a > b with this entry, by evaluating b < a.
		type.Meta<&Less<Aabb>>("__lt");
		Script::SetFunction<&BoxFromNumbers, &BoxFromCorners, &EmptyBox>(L, "Aabb");
	}

	void dAabb::BindClass(lua_State* L)
	{
		Script::Usertype<dAabb> type(L, "dAabbClass");
		type.Field<&dAabb::min>("min").Field<&dAabb::max>("max").Field<&dAabb::size>("size").Field<&dAabb::center>("center");
		type.Field<&dAabb::radius>("radius");
		type.Method<&dAabb::Update>("Update");
		type.Method<&Debug<dAabb>>("debug");
		Script::SetFunction<&dBoxFromNumbers, &dBoxFromCorners, &EmptydBox>(L, "dAABB");
	}
}
