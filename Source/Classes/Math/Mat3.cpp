/*
 * Compares, inverts and converts 3x3 matrices held as rows, and aligns them to a direction. The
 * results are returned or written to an output, except in AlignToVector, which overwrites all
 * three rows. GetQuaternion strips scale from copies of the rows, so the matrix keeps its own.
 */
#include "Mat3.h"

#include <cmath>

#include "../Core/WString.h"
#include "Mat4.h"
#include "MatrixAlgorithms.h"

namespace Orvex
{
	Mat3::Mat3(const Mat4& m) : i(m.i.xyz()), j(m.j.xyz()), k(m.k.xyz()) {}

	// True once any element is smaller, so a < b and b < a can both hold; this is no sorting
	// order.
	bool Mat3::operator<(const Mat3& o) const
	{
		for (int r = 0; r < 3; ++r)
		{
			if ((*this)[r].x < o[r].x || (*this)[r].y < o[r].y || (*this)[r].z < o[r].z) return true;
		}
		return false;
	}

	bool Mat3::operator>(const Mat3& o) const
	{
		return o < *this;
	}

	float Mat3::Determinant() const
	{
		return i.x * (j.y * k.z - j.z * k.y) - i.y * (j.x * k.z - k.x * j.z) + i.z * (j.x * k.y - k.x * j.y);
	}

	// Transposed cofactors over the determinant. Coplanar rows make that zero and the elements
	// non-finite.
	Mat3 Mat3::Inverse() const
	{
		const float d = 1.0f / Determinant();
		return {{d * (j.y * k.z - j.z * k.y), d * (i.z * k.y - k.z * i.y), d * (j.z * i.y - i.z * j.y)},
			{d * (j.z * k.x - k.z * j.x), d * (k.z * i.x - i.z * k.x), d * (i.z * j.x - j.z * i.x)},
			{d * (j.x * k.y - j.y * k.x), d * (i.y * k.x - i.x * k.y), d * (j.y * i.x - j.x * i.y)}};
	}

	Mat3 Mat3::Transpose() const
	{
		return {{i.x, j.x, k.x}, {i.y, j.y, k.y}, {i.z, j.z, k.z}};
	}

	void Mat3::GetQuaternion(Quat& output) const
	{
		float m[3][3];
		const Vec3* rows[] = {&i, &j, &k};
		for (int r = 0; r < 3; ++r)
		{
			Vec3 row = *rows[r];
			const float length = row.Length();
			// Takes the scale out: (0, 3, 0) becomes (0, 1, 0). A zero row stays zero instead of
			// being divided by zero.
			if (length != 0.0f) row = row / length;
			m[r][0] = row.x;
			m[r][1] = row.y;
			m[r][2] = row.z;
		}
		output = Core::Matrix::QuaternionOf<Quat, float>(m, [](float v) { return 0.5f * std::sqrt(1.0f + v); });
	}

	Quat Mat3::GetQuaternion() const
	{
		Quat q;
		GetQuaternion(q);
		return q;
	}

	void Mat3::AlignToVector(const Vec3& direction, int axis)
	{
		// As dMat4's: the two derived rows are orthogonal but not normalised.
		auto align = [&](Vec3& first, Vec3& second, Vec3& last, const Vec3& reference, const Vec3& replacement)
		{
			first = direction.Normalize();
			// A reference nearly parallel to the direction would shrink the cross product towards
			// zero. For axis 2 and direction (3, 0, 4), k is (0.6, 0, 0.8), j (0, 0.8, 0) and i
			// (0.64, 0, -0.48).
			const Vec3 h = std::fabs(first.Dot(reference)) > 0.7f ? replacement : reference;
			second = first.Cross(h);
			last = -first.Cross(second);
		};
		switch (axis)
		{
		case 0: align(i, k, j, Vec3(0, 1, 0), Vec3(0, 0, 1)); break;
		case 1: align(j, k, i, Vec3(1, 0, 0), Vec3(0, 0, 1)); break;
		case 2: align(k, j, i, Vec3(1, 0, 0), Vec3(0, 1, 0)); break;
		default: i = j = k = Vec3(); break;
		}
	}

	WString Mat3::ToString() const
	{
		return i.ToString() + u", " + j.ToString() + u", " + k.ToString();
	}
}
