#pragma once

#include "Quat.h"

namespace Orvex
{
	// A transform as four rows: i, j and k are the images of the x, y and z axes, t the
	// translation. A point p becomes p.x*i + p.y*j + p.z*k + t; w takes no part. A*B transforms by
	// B first, then by A. Angles are in degrees.
	struct Mat4
	{
		Vec4 i{1.0f, 0.0f, 0.0f, 0.0f};
		Vec4 j{0.0f, 1.0f, 0.0f, 0.0f};
		Vec4 k{0.0f, 0.0f, 1.0f, 0.0f};
		Vec4 t{0.0f, 0.0f, 0.0f, 1.0f};

		constexpr Mat4() = default;
		// i.x = j.y = k.z = v and every other element 0, t.w included.
		constexpr explicit Mat4(float v) : i(v, 0, 0, 0), j(0, v, 0, 0), k(0, 0, v, 0), t(0, 0, 0, 0) {}
		constexpr Mat4(float ix, float iy, float iz, float iw, float jx, float jy, float jz, float jw, float kx, float ky, float kz, float kw, float tx,
			float ty, float tz, float tw)
			: i(ix, iy, iz, iw), j(jx, jy, jz, jw), k(kx, ky, kz, kw), t(tx, ty, tz, tw)
		{
		}
		// Sixteen floats in row order; null gives all zeros.
		explicit Mat4(const float* elements);
		constexpr Mat4(const Vec4& i, const Vec4& j, const Vec4& k, const Vec4& t) : i(i), j(j), k(k), t(t) {}
		constexpr Mat4(const Vec3& i, const Vec3& j, const Vec3& k, const Vec3& t) : i(i, 0), j(j, 0), k(k, 0), t(t, 1) {}
		// Euler rotation in degrees, each axis row scaled.
		Mat4(const Vec3& position, const Vec3& rotation, const Vec3& scale);
		Mat4(const Vec3& position, const Quat& rotation, const Vec3& scale);

		// 1 is j, 2 is k, 3 is t, any other index i.
		constexpr Vec4& operator[](int index) { return index == 1 ? j : index == 2 ? k : index == 3 ? t : i; }
		constexpr const Vec4& operator[](int index) const { return index == 1 ? j : index == 2 ? k : index == 3 ? t : i; }

		// Row r of A*B is B[r].x*A.i + B[r].y*A.j + B[r].z*A.k + B[r].w*A.t.
		constexpr void Multiply(const Mat4& b, Mat4& output) const
		{
			// Into locals first: output may be either operand, and the compiler need not reload them.
			const Mat4 a = *this, c = b;
			const Mat4 r(a.i * c.i.x + a.j * c.i.y + a.k * c.i.z + a.t * c.i.w, a.i * c.j.x + a.j * c.j.y + a.k * c.j.z + a.t * c.j.w,
				a.i * c.k.x + a.j * c.k.y + a.k * c.k.z + a.t * c.k.w, a.i * c.t.x + a.j * c.t.y + a.k * c.t.z + a.t * c.t.w);
			output = r;
		}
		constexpr Mat4 operator*(const Mat4& b) const
		{
			Mat4 result;
			Multiply(b, result);
			return result;
		}
		constexpr Mat4& operator*=(const Mat4& b)
		{
			Multiply(b, *this);
			return *this;
		}
		constexpr Vec3 operator*(const Vec3& p) const
		{
			return {p.x * i.x + p.y * j.x + p.z * k.x + t.x, p.x * i.y + p.y * j.y + p.z * k.y + t.y, p.x * i.z + p.y * j.z + p.z * k.z + t.z};
		}

		constexpr bool operator==(const Mat4& o) const { return i == o.i && j == o.j && k == o.k && t == o.t; }
		constexpr bool operator!=(const Mat4& o) const { return !(*this == o); }
		// True when any element is smaller (or, for >, greater): not an order, both may hold.
		bool operator<(const Mat4& o) const;
		bool operator>(const Mat4& o) const;

		// Of the 3x3 part.
		float Determinant() const;
		// Affine: the w components of the input take no part; a singular matrix gives non-finite elements.
		Mat4 Inverse() const;
		Mat4 Transpose() const;
		constexpr Vec3 GetPosition() const { return t.xyz(); }
		Vec3 GetScale() const;
		Quat GetQuaternion() const;
		void GetQuaternion(Quat& output) const;
		Vec3 GetRotation() const;
		// Unit rows i, j, k (a zero row stays zero, their w 0); t copied whole.
		Mat4 Normalize() const;

		void MakeIdentity();
		void MakeTranslation(const Vec3& v);
		void MakeTranslation(float x, float y, float z);
		void MakeScale(const Vec3& s);
		void MakeRotationX(float angle);
		void MakeRotationY(float angle);
		void MakeRotationZ(float angle);
		void MakeRotation(const Quat& q);
		// These replace rows i, j, k only; t stays.
		void SetRotation(const Quat& q);
		void SetRotation(float pitch, float yaw, float roll);
		void SetRotation(const Vec3& rotation);
		void MakeTransform(const Vec3& position, const Quat& rotation, const Vec3& scale);
		void MakeOrtho(float left, float right, float bottom, float top, float near, float far);
		void MakeFrustum(float left, float right, float bottom, float top, float near, float far);
		// Turns row axis (0, 1 or 2) to the direction and rebuilds the other two around it.
		void AlignToVector(const Vec3& direction, int axis);

		// The sixteen elements in row order, joined by ", ".
		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};

	// The identity, for cheap "is there any transform" tests.
	inline constexpr Mat4 IdentityMat4{};
}
