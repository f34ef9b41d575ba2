/*
 * Holds a 4x4 transform as four rows: i, j and k are where the unit axes go, and t is the
 * translation. A default matrix is the identity, which the Make methods in the source file start
 * from when they reset. Products and point transforms are inline here and fix the convention for
 * the rest: the right-hand matrix acts first. Float matrices widen implicitly, so they can be
 * passed wherever a dMat4 is read.
 */
#pragma once

#include "Mat4.h"
#include "dQuat.h"

namespace Orvex
{
	// Mat4 in double precision, for large worlds.
	struct dMat4
	{
		dVec4 i{1.0, 0.0, 0.0, 0.0};
		dVec4 j{0.0, 1.0, 0.0, 0.0};
		dVec4 k{0.0, 0.0, 1.0, 0.0};
		dVec4 t{0.0, 0.0, 0.0, 1.0};

		constexpr dMat4() = default;
		constexpr dMat4(double ix, double iy, double iz, double iw, double jx, double jy, double jz, double jw, double kx, double ky, double kz, double kw,
			double tx, double ty, double tz, double tw)
			: i(ix, iy, iz, iw), j(jx, jy, jz, jw), k(kx, ky, kz, kw), t(tx, ty, tz, tw)
		{
		}
		// Explicit, so a pointer does not turn into a matrix unasked.
		explicit dMat4(const double* elements);
		constexpr dMat4(const dVec4& i, const dVec4& j, const dVec4& k, const dVec4& t) : i(i), j(j), k(k), t(t) {}
		// Fills the w column with 0, 0, 0, 1, which keeps the matrix affine.
		constexpr dMat4(const dVec3& i, const dVec3& j, const dVec3& k, const dVec3& t) : i(i, 0), j(j, 0), k(k, 0), t(t, 1) {}
		dMat4(const dVec3& position, const dVec3& rotation, const dVec3& scale);
		dMat4(const dVec3& position, const dQuat& rotation, const dVec3& scale);
		constexpr dMat4(const Mat4& m) : i(m.i), j(m.j), k(m.k), t(m.t) {}
		constexpr dMat4& operator=(const Mat4& m) { return *this = dMat4(m); }
		constexpr dMat4(const dMat4&) = default;
		constexpr dMat4& operator=(const dMat4&) = default;

		// No range check: an index other than 1, 2 or 3 gives row i.
		constexpr dVec4& operator[](int index) { return index == 1 ? j : index == 2 ? k : index == 3 ? t : i; }
		constexpr const dVec4& operator[](int index) const { return index == 1 ? j : index == 2 ? k : index == 3 ? t : i; }

		constexpr void Multiply(const dMat4& b, dMat4& output) const
		{
			// Into locals first: output may be either operand, and the compiler need not reload them.
			const dMat4 a = *this, c = b;
			// Each row of b supplies the weights for summing this matrix's rows, so with an affine
			// b, (a * b) * p equals a * (b * p). For a moving by (5, 0, 0) and b scaling by 2, the
			// product has i.x = 2 and t.x = 5, and takes (1, 0, 0) to (7, 0, 0).
			const dMat4 r(a.i * c.i.x + a.j * c.i.y + a.k * c.i.z + a.t * c.i.w, a.i * c.j.x + a.j * c.j.y + a.k * c.j.z + a.t * c.j.w,
				a.i * c.k.x + a.j * c.k.y + a.k * c.k.z + a.t * c.k.w, a.i * c.t.x + a.j * c.t.y + a.k * c.t.z + a.t * c.t.w);
			output = r;
		}
		constexpr dMat4 operator*(const dMat4& b) const
		{
			dMat4 result;
			Multiply(b, result);
			return result;
		}
		constexpr dMat4& operator*=(const dMat4& b)
		{
			Multiply(b, *this);
			return *this;
		}
		// Treats p as having w = 1, so translation applies. The w column is ignored and nothing is
		// divided by it, which makes this unfit for applying a frustum matrix's perspective.
		constexpr dVec3 operator*(const dVec3& p) const
		{
			return {p.x * i.x + p.y * j.x + p.z * k.x + t.x, p.x * i.y + p.y * j.y + p.z * k.y + t.y, p.x * i.z + p.y * j.z + p.z * k.z + t.z};
		}

		// Exact comparison with no tolerance; matrices that differ by rounding are unequal.
		constexpr bool operator==(const dMat4& o) const { return i == o.i && j == o.j && k == o.k && t == o.t; }
		constexpr bool operator!=(const dMat4& o) const { return !(*this == o); }
		// These two do not follow the row order of dVec4's comparisons; both call one element
		// helper with a different flag.
		bool operator<(const dMat4& o) const;
		bool operator>(const dMat4& o) const;

		double Determinant() const;
		dMat4 Inverse() const;
		dMat4 Transpose() const;
		constexpr dVec3 GetPosition() const { return t.xyz(); }
		dVec3 GetScale() const;
		dQuat GetQuaternion() const;
		void GetQuaternion(dQuat& output) const;
		dVec3 GetRotation() const;
		// Rows i, j, k divided by their four-component length (no zero guard); t copied whole.
		dMat4 Normalize() const;

		void MakeIdentity();
		void MakeTranslation(const dVec3& v);
		void MakeTranslation(double x, double y, double z);
		void MakeScale(const dVec3& s);
		void MakeRotationX(double angle);
		void MakeRotationY(double angle);
		void MakeRotationZ(double angle);
		void MakeRotation(const dQuat& q);
		void SetRotation(const dQuat& q);
		// The angles are single precision, the arithmetic double.
		void SetRotation(float pitch, float yaw, float roll);
		void SetRotation(const Vec3& rotation);
		void MakeTransform(const dVec3& position, const dQuat& rotation, const dVec3& scale);
		void MakeOrtho(double left, double right, double bottom, double top, double near, double far);
		void MakeFrustum(double left, double right, double bottom, double top, double near, double far);
		// The two derived rows are orthogonal but not normalised.
		void AlignToVector(const dVec3& direction, int axis);

		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
