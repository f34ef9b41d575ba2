/*
 * Builds transforms from positions, angles, quaternions and scales and reads those parts back,
 * leaving work such as inversion to the templates in Core::Matrix. Euler angles go in through
 * SetRotation, which multiplies single-axis matrices, and come out through a quaternion.
 * MakeTranslation and MakeScale start from the identity and discard what was there, while
 * SetRotation and AlignToVector leave t alone.
 */
#include "Mat4.h"

#include <cmath>
#include <cstring>

#include "../Core/WString.h"
#include "MatrixAlgorithms.h"

namespace Orvex
{
	namespace
	{
		constexpr float Mat4DegToRad = 0.017453292f;
	}

	Mat4::Mat4(const float* e)
	{
		if (e == nullptr)
		{
			*this = Mat4(0.0f);
			return;
		}
		*this = Mat4(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13], e[14], e[15]);
	}

	Mat4::Mat4(const Vec3& position, const Vec3& rotation, const Vec3& scale)
	{
		SetRotation(rotation);
		// Scaling the rows after the rotation makes scale act along the object's own axes: with
		// scale.x = 2 the point (1, 0, 0) lands at position plus twice the rotated x axis.
		i = i * scale.x;
		j = j * scale.y;
		k = k * scale.z;
		t = Vec4(position, 1.0f);
	}

	Mat4::Mat4(const Vec3& position, const Quat& rotation, const Vec3& scale)
	{
		MakeTransform(position, rotation, scale);
	}

	bool Mat4::operator<(const Mat4& o) const
	{
		return Core::Matrix::AnyElement(*this, o, true);
	}

	bool Mat4::operator>(const Mat4& o) const
	{
		return Core::Matrix::AnyElement(*this, o, false);
	}

	float Mat4::Determinant() const
	{
		return Core::Matrix::Determinant<Mat4, float>(*this);
	}

	Mat4 Mat4::Inverse() const
	{
		return Core::Matrix::Inverse<Mat4, float>(*this);
	}

	Mat4 Mat4::Transpose() const
	{
		return Core::Matrix::Transpose(*this);
	}

	Vec3 Mat4::GetScale() const
	{
		// Row lengths carry no sign, so a scale of -2 reads back as 2.
		return {i.xyz().Length(), j.xyz().Length(), k.xyz().Length()};
	}

	void Mat4::GetQuaternion(Quat& output) const
	{
		float m[3][3];
		const Vec4* rows[] = {&i, &j, &k};
		for (int r = 0; r < 3; ++r)
		{
			// No guard: a zero row gives undefined components.
			const float scale = 1.0f / rows[r]->xyz().Length();
			m[r][0] = rows[r]->x * scale;
			m[r][1] = rows[r]->y * scale;
			m[r][2] = rows[r]->z * scale;
		}
		// The root is taken in double and then rounded, unlike Mat3's, so the two may differ in
		// the last digits.
		output = Core::Matrix::QuaternionOf<Quat, float>(m, [](float v) { return float(0.5 * std::sqrt(1.0 + double(v))); });
	}

	Quat Mat4::GetQuaternion() const
	{
		Quat q;
		GetQuaternion(q);
		return q;
	}

	Vec3 Mat4::GetRotation() const
	{
		// GetQuaternion makes the rows unit length, so scale drops out. Several angle triples
		// describe one rotation, so the result may differ from the angles that were set.
		return GetQuaternion().ToEuler();
	}

	Mat4 Mat4::Normalize() const
	{
		Mat4 r = *this;
		r.i = Vec4(i.xyz().Normalize(), 0.0f);
		r.j = Vec4(j.xyz().Normalize(), 0.0f);
		r.k = Vec4(k.xyz().Normalize(), 0.0f);
		return r;
	}

	void Mat4::MakeIdentity()
	{
		*this = Mat4();
	}

	void Mat4::MakeTranslation(const Vec3& v)
	{
		*this = Mat4();
		t = Vec4(v, 1.0f);
	}

	void Mat4::MakeTranslation(float x, float y, float z)
	{
		MakeTranslation(Vec3(x, y, z));
	}

	void Mat4::MakeScale(const Vec3& s)
	{
		*this = Mat4();
		i.x = s.x;
		j.y = s.y;
		k.z = s.z;
	}

	void Mat4::MakeRotationX(float angle)
	{
		const float a = angle * Mat4DegToRad;
		Core::Matrix::RotationX(*this, std::sin(a), std::cos(a));
	}

	void Mat4::MakeRotationY(float angle)
	{
		// Negated, unlike X and Z: 90 degrees reaches RotationY with a sine of -1. The yaw of
		// SetRotation passes through here and turns the same way.
		const float a = -angle * Mat4DegToRad;
		Core::Matrix::RotationY(*this, std::sin(a), std::cos(a));
	}

	void Mat4::MakeRotationZ(float angle)
	{
		const float a = angle * Mat4DegToRad;
		Core::Matrix::RotationZ(*this, std::sin(a), std::cos(a));
	}

	void Mat4::MakeRotation(const Quat& q)
	{
		Core::Matrix::RotationRows<Mat4, Quat, float>(*this, q);
		t = Vec4(0.0f, 0.0f, 0.0f, 1.0f);
	}

	void Mat4::SetRotation(const Quat& q)
	{
		Core::Matrix::RotationRows<Mat4, Quat, float>(*this, q);
	}

	void Mat4::SetRotation(float pitch, float yaw, float roll)
	{
		// Roll about z first, then pitch about x, then yaw about y; a zero angle costs nothing.
		Mat4 a, step;
		if (yaw != 0.0f) a.MakeRotationY(yaw);
		if (pitch != 0.0f)
		{
			step.MakeRotationX(pitch);
			a *= step;
		}
		if (roll != 0.0f)
		{
			// step may still hold the pitch, so MakeRotationZ has to replace every element of it.
			step.MakeRotationZ(roll);
			a *= step;
		}
		i = a.i;
		j = a.j;
		k = a.k;
	}

	void Mat4::SetRotation(const Vec3& rotation)
	{
		SetRotation(rotation.x, rotation.y, rotation.z);
	}

	void Mat4::MakeTransform(const Vec3& position, const Quat& rotation, const Vec3& scale)
	{
		Core::Matrix::RotationRows<Mat4, Quat, float>(*this, rotation);
		// Must follow RotationRows, which overwrites the rows and any scale in them.
		i = i * scale.x;
		j = j * scale.y;
		k = k * scale.z;
		t = Vec4(position, 1.0f);
	}

	void Mat4::MakeOrtho(float left, float right, float bottom, float top, float near, float far)
	{
		Core::Matrix::Ortho(*this, left, right, bottom, top, near, far);
	}

	void Mat4::MakeFrustum(float left, float right, float bottom, float top, float near, float far)
	{
		// Perspective needs a divide by w, which operator*(Vec3) does not do, so that operator
		// alone does not project a point.
		Core::Matrix::Frustum(*this, left, right, bottom, top, near, far);
	}

	void Mat4::AlignToVector(const Vec3& direction, int axis)
	{
		Vec3 a, b, c;
		switch (axis)
		{
		case 0:
		{
			a = direction.Normalize();
			const Vec3 h = std::fabs(a.Dot(Vec3(0, 1, 0))) > 0.5f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
			c = a.Cross(h).Normalize();
			b = -a.Cross(c).Normalize();
			break;
		}
		case 1:
		{
			b = direction.Normalize();
			const Vec3 h = std::fabs(b.Dot(Vec3(1, 0, 0))) > 0.5f ? Vec3(0, 0, 1) : Vec3(1, 0, 0);
			c = b.Cross(h).Normalize();
			a = -b.Cross(c).Normalize();
			break;
		}
		case 2:
		{
			c = direction.Normalize();
			// The limit is 0.5 and the derived rows are normalised, unlike Mat3's. Direction (0,
			// 0, 5) gives c = (0, 0, 1), h = (1, 0, 0), b = (0, 1, 0) and a = (1, 0, 0).
			const Vec3 h = std::fabs(c.Dot(Vec3(1, 0, 0))) > 0.5f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
			b = c.Cross(h).Normalize();
			a = -c.Cross(b).Normalize();
			break;
		}
		// Any other axis still reaches the assignments below, so the rows are overwritten with
		// default vectors.
		default:
			break;
		}
		// Only x, y and z are replaced: w stays, while any scale the rows held is lost.
		i.x = a.x, i.y = a.y, i.z = a.z;
		j.x = b.x, j.y = b.y, j.z = b.z;
		k.x = c.x, k.y = c.y, k.z = c.z;
	}

	WString Mat4::ToString() const
	{
		return i.ToString() + u", " + j.ToString() + u", " + k.ToString() + u", " + t.ToString();
	}
}
