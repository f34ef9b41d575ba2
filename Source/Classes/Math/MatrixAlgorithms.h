/*
 * Builds, inverts, compares and converts 4x4 matrices held as rows i, j, k and t, with t as the
 * translation. M is the matrix type and S its scalar, and decltype picks the row type, so one body
 * serves both precisions. Inverse builds on Determinant, and QuaternionOf reverses the sign
 * convention of RotationRows. The builders write into the caller's matrix: some reset it first,
 * while RotationRows leaves t alone.
 */
#pragma once

#include <cmath>

// The algorithms Mat4 and dMat4 share, written once over the row type. Included by their sources only.
namespace Orvex::Core::Matrix
{
	template <typename M, typename S>
	S Determinant(const M& m)
	{
		// Only the 3x3 part counts, which equals the full determinant when the w column is 0, 0,
		// 0, 1.
		const auto &i = m.i, &j = m.j, &k = m.k;
		return i.x * (j.y * k.z - j.z * k.y) - i.y * (j.x * k.z - k.x * j.z) + i.z * (j.x * k.y - k.x * j.y);
	}

	// Affine inverse; no test of the determinant.
	template <typename M, typename S>
	M Inverse(const M& m)
	{
		const auto &i = m.i, &j = m.j, &k = m.k, &t = m.t;
		const S d = S(1) / Determinant<M, S>(m);
		M r;
		r.i = decltype(r.i){d * (j.y * k.z - j.z * k.y), d * (i.z * k.y - k.z * i.y), d * (j.z * i.y - i.z * j.y), S(0)};
		r.j = decltype(r.j){d * (j.z * k.x - k.z * j.x), d * (k.z * i.x - i.z * k.x), d * (i.z * j.x - j.z * i.x), S(0)};
		r.k = decltype(r.k){d * (j.x * k.y - j.y * k.x), d * (i.y * k.x - i.x * k.y), d * (j.y * i.x - j.x * i.y), S(0)};
		// Uses the rows just inverted, so it must come last. With a scale of 2 and t.x = 6, r.i.x
		// is 0.5 and r.t.x is -3.
		r.t = decltype(r.t){-(t.x * r.i.x + t.y * r.j.x + t.z * r.k.x), -(t.x * r.i.y + t.y * r.j.y + t.z * r.k.y), -(t.x * r.i.z + t.y * r.j.z + t.z * r.k.z), S(1)};
		return r;
	}

	template <typename M>
	M Transpose(const M& m)
	{
		M r;
		for (int row = 0; row < 4; ++row)
		{
			for (int column = 0; column < 4; ++column) r[row][column] = m[column][row];
		}
		return r;
	}

	// True when any element of a is smaller than b's (less) or greater (more).
	template <typename M>
	bool AnyElement(const M& a, const M& b, bool less)
	{
		for (int row = 0; row < 4; ++row)
		{
			for (int column = 0; column < 4; ++column)
			{
				const auto x = a[row][column], y = b[row][column];
				// One matching element is enough, so this is no ordering: a can be both less and
				// more than b. NaN elements never match.
				if (less ? x < y : x > y) return true;
			}
		}
		return false;
	}

	// Rotation rows of a quaternion, not normalised first; w of the rows 0.
	template <typename M, typename Q, typename S>
	void RotationRows(M& m, const Q& q)
	{
		const S x = q.x, y = q.y, z = q.z, w = q.w;
		// A quaternion with z = w = 0.7071 gives i = (0, -1, 0), the opposite turn to RotationZ
		// with s = 1 and c = 0.
		m.i = decltype(m.i){S(1) - S(2) * (y * y + z * z), S(2) * (x * y - w * z), S(2) * (x * z + w * y), S(0)};
		m.j = decltype(m.j){S(2) * (x * y + w * z), S(1) - S(2) * (x * x + z * z), S(2) * (y * z - w * x), S(0)};
		m.k = decltype(m.k){S(2) * (x * z - w * y), S(2) * (y * z + w * x), S(1) - S(2) * (x * x + y * y), S(0)};
	}

	template <typename M, typename S>
	void RotationX(M& m, S s, S c)
	{
		// The reset drops any earlier contents, translation included; rows not assigned below keep
		// the default values.
		m = M();
		m.j = decltype(m.j){S(0), c, s, S(0)};
		m.k = decltype(m.k){S(0), -s, c, S(0)};
	}

	// Built from the negated angle.
	template <typename M, typename S>
	void RotationY(M& m, S s, S c)
	{
		m = M();
		m.i = decltype(m.i){c, S(0), s, S(0)};
		m.k = decltype(m.k){-s, S(0), c, S(0)};
	}

	template <typename M, typename S>
	void RotationZ(M& m, S s, S c)
	{
		m = M();
		m.i = decltype(m.i){c, s, S(0), S(0)};
		m.j = decltype(m.j){-s, c, S(0), S(0)};
	}

	template <typename M, typename S>
	void Ortho(M& m, S left, S right, S bottom, S top, S near, S far)
	{
		m.i = decltype(m.i){S(2) / (right - left), S(0), S(0), S(0)};
		// The divisor is bottom - top, so y = top maps to -1 and y = bottom to 1. With top 0 and
		// bottom 600, y = 0 gives -1. Each pair of limits must differ.
		m.j = decltype(m.j){S(0), S(2) / (bottom - top), S(0), S(0)};
		m.k = decltype(m.k){S(0), S(0), S(2) / (far - near), S(0)};
		m.t = decltype(m.t){-(left + right) / (right - left), -(bottom + top) / (bottom - top), -(near + far) / (far - near), S(1)};
	}

	template <typename M, typename S>
	void Frustum(M& m, S left, S right, S bottom, S top, S near, S far)
	{
		m.i = decltype(m.i){S(2) * near / (right - left), S(0), S(0), S(0)};
		m.j = decltype(m.j){S(0), S(2) * near / (top - bottom), S(0), S(0)};
		// The -1 in w makes the resulting w equal -z, so the view looks along negative z. After
		// the division, z = -near gives -1 and z = -far gives 1.
		m.k = decltype(m.k){(left + right) / (right - left), (bottom + top) / (top - bottom), -(near + far) / (far - near), S(-1)};
		m.t = decltype(m.t){S(0), S(0), S(-2) * far * near / (far - near), S(0)};
	}

	// Quaternion of unit rows m (row r, column c); the z case comes out negated as a whole.
	template <typename Q, typename S, typename Root>
	Q QuaternionOf(const S m[3][3], Root root)
	{
		// For a unit quaternion these four are 4w²-1, 4x²-1, 4y²-1 and 4z²-1, so the largest marks
		// the component farthest from zero, at least 0.5, and the division below stays well
		// conditioned. Ties keep the earlier case.
		const S T = m[0][0] + m[1][1] + m[2][2];
		const S X = m[0][0] - m[1][1] - m[2][2];
		const S Y = m[1][1] - m[0][0] - m[2][2];
		const S Z = m[2][2] - m[0][0] - m[1][1];
		int which = 0;
		S largest = T;
		if (X > largest)
		{
			which = 1;
			largest = X;
		}
		if (Y > largest)
		{
			which = 2;
			largest = Y;
		}
		if (Z > largest)
		{
			which = 3;
			largest = Z;
		}
		// root has to return the component itself, sqrt(largest + 1) / 2: the identity has T = 3,
		// giving s = 1 and q = 0.25.
		const S s = root(largest);
		const S q = S(0.25) / s;
		switch (which)
		{
		case 0: return Q((m[2][1] - m[1][2]) * q, (m[0][2] - m[2][0]) * q, (m[1][0] - m[0][1]) * q, s);
		case 1: return Q(s, (m[1][0] + m[0][1]) * q, (m[2][0] + m[0][2]) * q, (m[2][1] - m[1][2]) * q);
		case 2: return Q((m[1][0] + m[0][1]) * q, s, (m[2][1] + m[1][2]) * q, (m[0][2] - m[2][0]) * q);
		default: return Q(-(m[2][0] + m[0][2]) * q, -(m[2][1] + m[1][2]) * q, -s, (m[0][1] - m[1][0]) * q);
		}
	}
}
