#pragma once

#include "Quat.h"

namespace Orvex
{
	struct Mat4;

	// A rotation basis without translation: rows i, j, k; v becomes v.x*i + v.y*j + v.z*k.
	struct Mat3
	{
		Vec3 i{1.0f, 0.0f, 0.0f};
		Vec3 j{0.0f, 1.0f, 0.0f};
		Vec3 k{0.0f, 0.0f, 1.0f};

		constexpr Mat3() = default;
		constexpr Mat3(const Vec3& i, const Vec3& j, const Vec3& k) : i(i), j(j), k(k) {}
		// The x, y, z of rows i, j, k.
		explicit Mat3(const Mat4& m);

		// 1 is j, 2 is k, any other index i.
		constexpr Vec3& operator[](int index) { return index == 1 ? j : index == 2 ? k : i; }
		constexpr const Vec3& operator[](int index) const { return index == 1 ? j : index == 2 ? k : i; }

		constexpr Mat3 operator*(const Mat3& b) const
		{
			return {i * b.i.x + j * b.i.y + k * b.i.z, i * b.j.x + j * b.j.y + k * b.j.z, i * b.k.x + j * b.k.y + k * b.k.z};
		}
		constexpr Vec3 operator*(const Vec3& v) const { return i * v.x + j * v.y + k * v.z; }
		constexpr bool operator==(const Mat3& o) const { return i == o.i && j == o.j && k == o.k; }
		constexpr bool operator!=(const Mat3& o) const { return !(*this == o); }
		bool operator<(const Mat3& o) const;
		bool operator>(const Mat3& o) const;

		float Determinant() const;
		Mat3 Inverse() const;
		Mat3 Transpose() const;
		Quat GetQuaternion() const;
		void GetQuaternion(Quat& output) const;
		void AlignToVector(const Vec3& direction, int axis);

		WString ToString() const;
		void debug(lua_State* L) const;
	};
}
