/*
 * Builds double precision transforms from positions, angles, quaternions or a direction, and takes
 * them apart again. The Make methods replace the matrix, while SetRotation and AlignToVector leave
 * the translation row t as it was. Euler angles are in degrees and reach the matrix either through
 * dQuat, as in the position, rotation and scale constructor, or through the per-axis rotations
 * that SetRotation multiplies together. Determinants, inverses and projections go to the
 * Core::Matrix templates.
 */
#include "dMat4.h"

#include <cmath>

#include "../Core/WString.h"
#include "MatrixAlgorithms.h"

namespace Orvex
{
	namespace
	{
		// Ten decimals only, so 90 degrees becomes 1.570796325 and its cosine about 1.8e-9 rather
		// than 0.
		constexpr double DMat4DegToRad = 0.0174532925;

		// AlignToVector's rows without normalising the two derived ones.
		void Align(dVec3& first, dVec3& second, dVec3& last, const dVec3& direction, const dVec3& reference, const dVec3& replacement)
		{
			first = direction.Normalize();
			// Crossing with a nearly parallel vector would give a row close to zero. Past 0.7 the
			// perpendicular replacement steps in, which keeps the derived rows between about 0.7
			// and 1 long for a non-zero direction.
			const dVec3 h = std::fabs(static_cast<float>(first.Dot(reference))) > 0.7f ? replacement : reference;
			second = first.Cross(h);
			last = -first.Cross(second);
		}
	}

	dMat4::dMat4(const double* e)
	{
		// A null pointer gives sixteen zeros, not the identity; otherwise sixteen readable values
		// are required, in the order i, j, k, t.
		if (e == nullptr)
		{
			*this = dMat4(dVec4(0.0), dVec4(0.0), dVec4(0.0), dVec4(0.0));
			return;
		}
		*this = dMat4(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13], e[14], e[15]);
	}

	dMat4::dMat4(const dVec3& position, const dVec3& rotation, const dVec3& scale)
	{
		MakeTransform(position, dQuat(rotation), scale);
	}

	dMat4::dMat4(const dVec3& position, const dQuat& rotation, const dVec3& scale)
	{
		MakeTransform(position, rotation, scale);
	}

	bool dMat4::operator<(const dMat4& o) const
	{
		return Core::Matrix::AnyElement(*this, o, true);
	}

	bool dMat4::operator>(const dMat4& o) const
	{
		return Core::Matrix::AnyElement(*this, o, false);
	}

	double dMat4::Determinant() const
	{
		return Core::Matrix::Determinant<dMat4, double>(*this);
	}

	dMat4 dMat4::Inverse() const
	{
		return Core::Matrix::Inverse<dMat4, double>(*this);
	}

	dMat4 dMat4::Transpose() const
	{
		return Core::Matrix::Transpose(*this);
	}

	dVec3 dMat4::GetScale() const
	{
		// Row lengths carry no sign, so a scale of -2 reads back as 2.
		return {i.xyz().Length(), j.xyz().Length(), k.xyz().Length()};
	}

	void dMat4::GetQuaternion(dQuat& output) const
	{
		double m[3][3];
		const dVec4* rows[] = {&i, &j, &k};
		for (int r = 0; r < 3; ++r)
		{
			// Scale has to come out first, as the conversion expects pure rotation rows; each row
			// therefore needs a non-zero length.
			const double scale = 1.0 / rows[r]->xyz().Length();
			m[r][0] = rows[r]->x * scale;
			m[r][1] = rows[r]->y * scale;
			m[r][2] = rows[r]->z * scale;
		}
		output = Core::Matrix::QuaternionOf<dQuat, double>(m, [](double v) { return 0.5 * std::sqrt(1.0 + v); });
	}

	dQuat dMat4::GetQuaternion() const
	{
		dQuat q;
		GetQuaternion(q);
		return q;
	}

	dVec3 dMat4::GetRotation() const
	{
		return GetQuaternion().ToEuler();
	}

	dMat4 dMat4::Normalize() const
	{
		dMat4 r = *this;
		r.i = i / i.Length();
		r.j = j / j.Length();
		r.k = k / k.Length();
		return r;
	}

	void dMat4::MakeIdentity()
	{
		*this = dMat4();
	}

	void dMat4::MakeTranslation(const dVec3& v)
	{
		*this = dMat4();
		t = dVec4(v, 1.0);
	}

	void dMat4::MakeTranslation(double x, double y, double z)
	{
		MakeTranslation(dVec3(x, y, z));
	}

	void dMat4::MakeScale(const dVec3& s)
	{
		*this = dMat4();
		i.x = s.x;
		j.y = s.y;
		k.z = s.z;
	}

	void dMat4::MakeRotationX(double angle)
	{
		const double a = angle * DMat4DegToRad;
		Core::Matrix::RotationX(*this, std::sin(a), std::cos(a));
	}

	void dMat4::MakeRotationY(double angle)
	{
		// Y turns the opposite way to X and Z: the negation flips the sine and leaves the cosine
		// alone.
		const double a = -angle * DMat4DegToRad;
		Core::Matrix::RotationY(*this, std::sin(a), std::cos(a));
	}

	void dMat4::MakeRotationZ(double angle)
	{
		const double a = angle * DMat4DegToRad;
		Core::Matrix::RotationZ(*this, std::sin(a), std::cos(a));
	}

	void dMat4::MakeRotation(const dQuat& q)
	{
		Core::Matrix::RotationRows<dMat4, dQuat, double>(*this, q);
		t = dVec4(0.0, 0.0, 0.0, 1.0);
	}

	void dMat4::SetRotation(const dQuat& q)
	{
		Core::Matrix::RotationRows<dMat4, dQuat, double>(*this, q);
	}

	// Multiplies yaw, then pitch, then roll, so a point is rolled first and yawed last. A zero
	// angle skips its multiplication.
	void dMat4::SetRotation(float pitch, float yaw, float roll)
	{
		dMat4 a, step;
		if (yaw != 0.0f) a.MakeRotationY(yaw);
		if (pitch != 0.0f)
		{
			step.MakeRotationX(pitch);
			a *= step;
		}
		if (roll != 0.0f)
		{
			// Reuses step after the pitch, which relies on MakeRotationZ replacing the whole
			// matrix.
			step.MakeRotationZ(roll);
			a *= step;
		}
		// Copying just three rows keeps the translation; any scale held in them is lost.
		i = a.i;
		j = a.j;
		k = a.k;
	}

	void dMat4::SetRotation(const Vec3& rotation)
	{
		SetRotation(rotation.x, rotation.y, rotation.z);
	}

	// Scaling the rotation's rows makes a point scale first, then rotate, then move. With no
	// rotation, scale 2 and position (5, 0, 0), the point (1, 0, 0) lands on (7, 0, 0).
	void dMat4::MakeTransform(const dVec3& position, const dQuat& rotation, const dVec3& scale)
	{
		Core::Matrix::RotationRows<dMat4, dQuat, double>(*this, rotation);
		i = i * scale.x;
		j = j * scale.y;
		k = k * scale.z;
		t = dVec4(position, 1.0);
	}

	void dMat4::MakeOrtho(double left, double right, double bottom, double top, double near, double far)
	{
		Core::Matrix::Ortho(*this, left, right, bottom, top, near, far);
	}

	void dMat4::MakeFrustum(double left, double right, double bottom, double top, double near, double far)
	{
		Core::Matrix::Frustum(*this, left, right, bottom, top, near, far);
	}

	// Puts the normalised direction in the row chosen by axis (0 is i, 1 is j, 2 is k) and derives
	// the other two from it. Direction (0, 0, 1) with axis 2 gives the identity rows.
	void dMat4::AlignToVector(const dVec3& direction, int axis)
	{
		dVec3 a, b, c;
		switch (axis)
		{
		case 0: Align(a, c, b, direction, dVec3(0, 1, 0), dVec3(0, 0, 1)); break;
		case 1: Align(b, c, a, direction, dVec3(1, 0, 0), dVec3(0, 0, 1)); break;
		case 2: Align(c, b, a, direction, dVec3(1, 0, 0), dVec3(0, 1, 0)); break;
		default: break;
		}
		// Written by component so that each row's w stays untouched.
		i.x = a.x, i.y = a.y, i.z = a.z;
		j.x = b.x, j.y = b.y, j.z = b.z;
		k.x = c.x, k.y = c.y, k.z = c.z;
	}

	WString dMat4::ToString() const
	{
		return i.ToString() + u", " + j.ToString() + u", " + k.ToString() + u", " + t.ToString();
	}
}
