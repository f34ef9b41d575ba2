#include "../../Math/Mat3.h"
#include "../../Math/dMat4.h"
#include "Bindings.h"
#include "VectorBinding.h"

namespace Orvex
{
	namespace
	{
		using namespace Script::Vectors;

		// Rows by index from 0: an index past the last row reads a zero row, and no index out of
		// range writes anything.
		template <typename M, typename Row, int Count>
		Row RowAt(const M& m, int64_t index)
		{
			if (index < 0 || index >= Count) return Row();
			return m[int(index)];
		}

		template <typename M, typename S, int Count>
		void FillRow(M& m, int64_t index, S value)
		{
			if (index < 0 || index >= Count) return;
			auto& row = m[int(index)];
			for (int c = 0; c < Count; ++c) row[c] = value;
		}

		template <typename M, typename Row, int Count>
		int RowIndex(lua_State* L)
		{
			// A negative index names no row at all (it must not wrap round to a large one).
			if (lua_type(L, 2) != LUA_TNUMBER || lua_tonumber(L, 2) < 0)
			{
				lua_pushnil(L);
				return 1;
			}
			return Script::Entry<&RowAt<M, Row, Count>>(L);
		}

		template <typename M, typename Row, typename S, int Count>
		void Rows(Script::Usertype<M>& type)
		{
			type.SetIndexFallback(&RowIndex<M, Row, Count>);
			type.SetNewIndexFallback(&Script::Entry<&FillRow<M, S, Count>>);
		}

		// A table keyed 0.. holding copies of the rows.
		template <typename M, int Count>
		void PushRows(lua_State* L, const M& m)
		{
			lua_createtable(L, Count, 1);
			for (int n = 0; n < Count; ++n)
			{
				Script::PushValue(L, m[n]);
				lua_rawseti(L, -2, n);
			}
		}

		template <typename M>
		M Product(const M& a, const M& b)
		{
			return a * b;
		}

		template <typename M>
		WString Text(const M& m)
		{
			return m.ToString();
		}

		String Mat4Text(const Mat4& m) { return AddressText("Mat4: ", m); }
		Mat4 MakeMat4() { return {}; }
		Mat4 Mat4Rows(const Vec4& i, const Vec4& j, const Vec4& k, const Vec4& t) { return {i, j, k, t}; }
		dMat4 MakedMat4() { return {}; }
		dMat4 dMat4Rows(const dVec4& i, const dVec4& j, const dVec4& k, const dVec4& t) { return {i, j, k, t}; }
		Mat3 MakeMat3() { return {}; }
		Mat3 Mat3Rows(const Vec3& i, const Vec3& j, const Vec3& k) { return {i, j, k}; }

		Script::Results dMat4Debug(lua_State* L, const dMat4& m)
		{
			m.debug(L);
			return {1};
		}
	}

	void Mat4::debug(lua_State* L) const
	{
		PushRows<Mat4, 4>(L, *this);
	}

	void dMat4::debug(lua_State* L) const
	{
		PushRows<dMat4, 4>(L, *this);
	}

	void Mat3::debug(lua_State* L) const
	{
		PushRows<Mat3, 3>(L, *this);
	}

	void Mat4::BindClass(lua_State* L)
	{
		Script::Usertype<Mat4> type(L, "Mat4");
		type.Field<&Mat4::i>("i").Field<&Mat4::j>("j").Field<&Mat4::k>("k").Field<&Mat4::t>("t");
		Rows<Mat4, Vec4, float, 4>(type);
		type.Meta<&Product<Mat4>>("__mul");
		type.Meta<&Mat4Text>("__tostring");
		type.Meta<&Equal<Mat4>>("__eq");
		type.Meta<&Less<Mat4>>("__lt");
		Script::SetFunction<&MakeMat4, &Mat4Rows>(L, "Mat4");
	}

	void dMat4::BindClass(lua_State* L)
	{
		Script::Usertype<dMat4> type(L, "dMat4Class");
		type.Property<&dMat4Debug>("debug");
		type.Field<&dMat4::i>("i").Field<&dMat4::j>("j").Field<&dMat4::k>("k").Field<&dMat4::t>("t");
		Rows<dMat4, dVec4, double, 4>(type);
		type.Meta<&Product<dMat4>>("__mul");
		type.Meta<&Text<dMat4>>("__tostring");
		Script::SetFunction<&MakedMat4, &dMat4Rows>(L, "dMat4");
	}

	namespace Script
	{
		void BindMat3(lua_State* L)
		{
			Usertype<Mat3> type(L, "Mat3");
			type.Field<&Mat3::i>("i").Field<&Mat3::j>("j").Field<&Mat3::k>("k");
			Rows<Mat3, Vec3, float, 3>(type);
			type.Meta<&Text<Mat3>>("__tostring");
			type.Meta<&Equal<Mat3>>("__eq");
			type.Meta<&Less<Mat3>>("__lt");
			SetFunction<&MakeMat3, &Mat3Rows>(L, "Mat3");
		}
	}
}
