/*
 * Checks the matrix and quaternion classes against Imath on random input, and against small tables
 * of worked cases. Helpers draw transforms and angles from the shared generator, copy a matrix
 * into an Imath::M44d and measure the largest element difference. Rows are copied straight across,
 * but Imath multiplies row vectors, so matrix products are compared with the operands swapped. An
 * added draw shifts the random values that follow it.
 */
#include <ImathMatrix.h>
#include <ImathQuat.h>
#include <ImathVec.h>

#include <cmath>

#include "Classes/Math/Mat3.h"
#include "Classes/Math/MathFunctions.h"
#include "Classes/Math/dMat4.h"
#include "MathTestSupport.h"

using namespace Orvex;
using Orvex::Testing::Uniform;

namespace
{
	template <typename M>
	Imath::M44d Reference(const M& m)
	{
		Imath::M44d r;
		for (int row = 0; row < 4; ++row)
		{
			for (int column = 0; column < 4; ++column) r[row][column] = m[row][column];
		}
		return r;
	}

	template <typename M>
	double Difference(const M& m, const Imath::M44d& r)
	{
		double worst = 0.0;
		for (int row = 0; row < 4; ++row)
		{
			for (int column = 0; column < 4; ++column) worst = std::max(worst, std::fabs(double(m[row][column]) - r[row][column]));
		}
		return worst;
	}

	Vec3 RandomAngles()
	{
		return {float(Uniform(-180, 180)), float(Uniform(-180, 180)), float(Uniform(-180, 180))};
	}

	// A random affine transform: rotation, positive scale, translation.
	template <typename M, typename V>
	M RandomTransform()
	{
		const V position(Uniform(-10, 10), Uniform(-10, 10), Uniform(-10, 10));
		// Scales of 0.5 to 2 keep the determinant between 0.125 and 8, so the inverse stays
		// accurate enough for a fixed tolerance.
		const V scale(Uniform(0.5, 2), Uniform(0.5, 2), Uniform(0.5, 2));
		const Vec3 angles = RandomAngles();
		return M(position, V(angles.x, angles.y, angles.z), scale);
	}

	Quat RandomUnitQuat()
	{
		return Quat(RandomAngles());
	}

	double QuatDistance(const Quat& a, const Quat& b)
	{
		// q and -q are the same rotation.
		const double same = std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) + std::fabs(a.w - b.w);
		const double opposite = std::fabs(a.x + b.x) + std::fabs(a.y + b.y) + std::fabs(a.z + b.z) + std::fabs(a.w + b.w);
		return std::min(same, opposite);
	}
}

TEST(Mat4Test, ProductsInversesAndPointsAgreeWithImath)
{
	for (int n = 0; n < 500; ++n)
	{
		const Mat4 a = RandomTransform<Mat4, Vec3>(), b = RandomTransform<Mat4, Vec3>();
		const Imath::M44d ra = Reference(a), rb = Reference(b);
		// Ours transforms by b first; Imath's row vectors do the same with b on the left.
		EXPECT_LT(Difference(a * b, rb * ra), 1e-4) << n;
		EXPECT_LT(Difference(a.Inverse(), ra.inverse()), 1e-4) << n;
		EXPECT_LT(Difference(a.Transpose(), ra.transposed()), 0.0 + 1e-12);
		// The last column is 0, 0, 0, 1, so the 4x4 determinant equals that of the upper-left 3x3
		// block.
		EXPECT_NEAR(a.Determinant(), Imath::M33d(ra[0][0], ra[0][1], ra[0][2], ra[1][0], ra[1][1], ra[1][2], ra[2][0], ra[2][1], ra[2][2]).determinant(), 1e-3);
		const Vec3 p(float(Uniform(-5, 5)), float(Uniform(-5, 5)), float(Uniform(-5, 5)));
		Imath::V3d rp;
		ra.multVecMatrix(Imath::V3d(p.x, p.y, p.z), rp);
		const Vec3 q = a * p;
		EXPECT_NEAR(q.x, rp.x, 1e-4);
		EXPECT_NEAR(q.y, rp.y, 1e-4);
		EXPECT_NEAR(q.z, rp.z, 1e-4);

		const dMat4 da = RandomTransform<dMat4, dVec3>(), db = RandomTransform<dMat4, dVec3>();
		const Imath::M44d rda = Reference(da), rdb = Reference(db);
		EXPECT_LT(Difference(da * db, rdb * rda), 1e-12) << n;
		EXPECT_LT(Difference(da.Inverse(), rda.inverse()), 1e-12) << n;
		EXPECT_LT(Difference(da.Inverse() * da, Imath::M44d()), 1e-12) << n;
	}
}

TEST(Mat4Test, QuaternionsAgreeWithImath)
{
	for (int n = 0; n < 500; ++n)
	{
		const Quat a = RandomUnitQuat(), b = RandomUnitQuat();
		const Imath::Quatd ia(a.w, a.x, a.y, a.z), ib(b.w, b.x, b.y, b.z);
		// Products are the same Hamilton product; a * b turns by a, then by b.
		const Quat ab = a * b;
		const Imath::Quatd iab = ia * ib;
		EXPECT_NEAR(ab.x, iab.v.x, 1e-6);
		EXPECT_NEAR(ab.w, iab.r, 1e-6);
		// Ours rotates by the matrix Imath builds from the conjugate (its transpose).
		Mat4 m;
		m.MakeRotation(a);
		EXPECT_LT(Difference(m, Imath::Quatd(a.w, -a.x, -a.y, -a.z).toMatrix44()), 1e-6) << n;
		// The product of quaternions is the product of their matrices.
		Mat4 mb, mab;
		mb.MakeRotation(b);
		mab.MakeRotation(ab);
		EXPECT_LT(Difference(mab, Reference(mb * m)), 1e-5) << n;
		// Matrix back to quaternion.
		EXPECT_LT(QuatDistance(m.GetQuaternion(), a), 1e-5) << n;
		EXPECT_LT(QuatDistance(Mat3(m).GetQuaternion(), a), 1e-5) << n;
		dMat4 dm;
		dm.MakeRotation(dQuat(a));
		const dQuat dq = dm.GetQuaternion();
		EXPECT_LT(QuatDistance(Quat(float(dq.x), float(dq.y), float(dq.z), float(dq.w)), a), 1e-6) << n;
		// Slerp along the shorter arc.
		const float t = float(Uniform(0.05, 0.95));
		const Quat s = a.Slerp(b, t);
		const Imath::Quatd is = Imath::slerpShortestArc(ia, ib, double(t));
		EXPECT_LT(QuatDistance(s, Quat(float(is.v.x), float(is.v.y), float(is.v.z), float(is.r))), 1e-4) << n;
		const dQuat ds = dQuat(a).Slerp(dQuat(b), t);
		EXPECT_LT(QuatDistance(Quat(float(ds.x), float(ds.y), float(ds.z), float(ds.w)), s), 1e-4) << n;
	}
}

TEST(Mat4Test, EulerAnglesRoundTripAndMatchTheMatrix)
{
	// Yaw and roll stop at 179 because 180 and -180 are the same turn but would compare as 360
	// apart.
	for (int n = 0; n < 1000; ++n)
	{
		// Away from the poles, where pitch is +-90.
		const Vec3 angles(float(Uniform(-85, 85)), float(Uniform(-179, 179)), float(Uniform(-179, 179)));
		const Quat q(angles);
		const Vec3 back = q.ToEuler();
		EXPECT_NEAR(back.x, angles.x, 2e-3) << n;
		EXPECT_NEAR(back.y, angles.y, 2e-3) << n;
		EXPECT_NEAR(back.z, angles.z, 2e-3) << n;
		const dVec3 dback = dQuat(dVec3(angles)).ToEuler();
		EXPECT_NEAR(dback.y, angles.y, 1e-6) << n;
		EXPECT_NEAR(dback.z, angles.z, 1e-6) << n;

		Mat4 fromAngles, fromQuat;
		fromAngles.SetRotation(angles);
		fromQuat.MakeRotation(q);
		EXPECT_LT(Difference(fromAngles, Reference(fromQuat)), 1e-5) << n;
		const Vec3 p(1, 2, 3);
		EXPECT_LT((fromAngles * p - fromQuat * p).Length(), 1e-4f);
		EXPECT_LT((fromAngles.GetRotation() - angles).Length(), 5e-3f) << n;
		dMat4 d;
		d.SetRotation(angles);
		dMat4 dq;
		dq.MakeRotation(dQuat(dVec3(angles)));
		EXPECT_LT(Difference(d, Reference(dq)), 1e-6) << n;
	}
	// At a pole the whole turn is yaw.
	const Vec3 pole = Quat(Vec3(90, 30, 0)).ToEuler();
	EXPECT_NEAR(std::fabs(pole.x), 90, 0.1);
	// Angles aren't unique at the pole, so the check rebuilds both matrices and compares those.
	Mat4 a, b;
	a.SetRotation(Vec3(90, 30, 0));
	b.SetRotation(pole);
	EXPECT_LT(Difference(a, Reference(b)), 1e-3);
}

TEST(Mat4Test, PartTables)
{
	EXPECT_EQ(Mat4(), Mat4(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, 0, 0, 1)));
	// The scalar constructor leaves t.w at 0, so Mat4(1.0f) isn't the identity that Mat4() gives.
	EXPECT_EQ(Mat4(1.0f).t.w, 0.0f);
	EXPECT_EQ(Mat4(1.0f).k.z, 1.0f);
	EXPECT_EQ(Mat4(static_cast<const float*>(nullptr)), Mat4(0.0f));

	// Positive angles follow the right-hand rule about their own axis: yaw 90 takes +x to -z.
	const struct
	{
		Vec3 angles, point, expected;
	} rotations[] = {
		{{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
		{{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
		{{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
	};
	for (const auto& r : rotations)
	{
		Mat4 m;
		m.SetRotation(r.angles);
		EXPECT_LT((m * r.point - r.expected).Length(), 1e-6f);
	}

	Mat4 translation, scale;
	translation.MakeTranslation(1, 2, 3);
	scale.MakeScale(Vec3(2));
	// The right-hand factor acts first: 1 * 2 + (1, 2, 3) gives (3, 4, 5), and the other order
	// gives ((1, 2, 3) + 1) * 2.
	EXPECT_EQ((translation * scale) * Vec3(1), Vec3(3, 4, 5));
	EXPECT_EQ((scale * translation) * Vec3(1), Vec3(4, 6, 8));

	const Mat4 built(Vec3(1, 2, 3), Vec3(10, 20, 30), Vec3(2, 3, 4));
	Mat4 transform;
	transform.MakeTransform(Vec3(1, 2, 3), Quat(Vec3(10, 20, 30)), Vec3(2, 3, 4));
	EXPECT_LT(Difference(built, Reference(transform)), 1e-5);
	EXPECT_EQ(transform.t.w, 1.0f);
	EXPECT_NEAR(transform.GetScale().z, 4, 1e-5);

	Mat4 flat;
	flat.MakeScale(Vec3(1, 0, 1));
	// Zero scale on y makes the determinant 0; Inverse still returns, and at least one of the two
	// checked elements is infinite or NaN.
	const Mat4 broken = flat.Inverse();
	EXPECT_FALSE(std::isfinite(broken.i.x) && std::isfinite(broken.j.y));

	// A half turn makes w 0, so a conversion that divides by w would break here. The expected -1
	// for z also fixes the sign, since +1 is the same rotation.
	Mat4 half;
	half.MakeRotationZ(180);
	const Quat q = half.GetQuaternion();
	EXPECT_FLOAT_EQ(q.z, -1);
	EXPECT_NEAR(q.w, 0, 1e-6);

	Mat4 other;
	other.t.x = 1;
	EXPECT_NE(Mat4(), other);
	Mat4 p, r;
	p.i.x = 2;
	r.j.y = 2;
	// Each matrix has one larger element and both p < r and r < p hold, so these operators give no
	// ordering that std::sort or std::map could use.
	EXPECT_TRUE(p < r);
	EXPECT_TRUE(r < p);
	EXPECT_TRUE(p > r);

	Mat4 aligned;
	aligned.AlignToVector(Vec3(0, 0, 1), 2);
	EXPECT_EQ(aligned, Mat4());
	// Here k comes out as -z, so the basis is mirrored: its determinant is 1 * 1 * -1 = -1.
	aligned.AlignToVector(Vec3(0, 1, 0), 1);
	EXPECT_EQ(aligned.i.xyz(), Vec3(1, 0, 0));
	EXPECT_EQ(aligned.j.xyz(), Vec3(0, 1, 0));
	EXPECT_EQ(aligned.k.xyz(), Vec3(0, 0, -1));
	for (int axis = 0; axis < 3; ++axis)
	{
		const Vec3 direction = Vec3(float(Uniform(-1, 1)), float(Uniform(-1, 1)), float(Uniform(-1, 1))).Normalize();
		Mat4 m;
		m.AlignToVector(direction, axis);
		EXPECT_LT((m[axis].xyz() - direction).Length(), 1e-6f);
		EXPECT_NEAR(m.i.xyz().Dot(m.j.xyz()), 0, 1e-6);
		EXPECT_NEAR(m.j.xyz().Length(), 1, 1e-6);
		dMat4 d;
		d.AlignToVector(dVec3(direction), axis);
		EXPECT_NEAR(d.i.xyz().Dot(d.k.xyz()), 0, 1e-12);
	}

	Mat4 ortho;
	ortho.MakeOrtho(0, 100, 0, 50, 1, 11);
	// y = 0 maps to 1 and y = 50 to -1, and depth grows with +z: 1 goes to -1 and 11 to 1.
	EXPECT_EQ(ortho * Vec3(100, 50, 11), Vec3(1, -1, 1));
	EXPECT_EQ(ortho * Vec3(0, 0, 1), Vec3(-1, 1, -1));
	Mat4 frustum;
	frustum.MakeFrustum(-1, 1, -1, 1, 1, 10);
	// With k.w at -1, w becomes -z, so the view looks down -z; t.z is -2 * 10 * 1 / (10 - 1).
	EXPECT_EQ(frustum.k.w, -1.0f);
	EXPECT_FLOAT_EQ(frustum.t.z, -20.0f / 9.0f);

	const Mat3 basis(Vec3(1, 2, 3), Vec3(0, 1, 4), Vec3(5, 6, 0));
	EXPECT_EQ(basis.Determinant(), 1.0f);
	const Mat3 identity = basis * basis.Inverse();
	EXPECT_LT((identity.i - Vec3(1, 0, 0)).Length() + (identity.k - Vec3(0, 0, 1)).Length(), 1e-4f);
	EXPECT_EQ(basis.Transpose().i, Vec3(1, 0, 5));
	// Index 7 falls back to i; wrapping it modulo 3 would have given j.
	EXPECT_EQ(basis[7], basis.i);
}

TEST(QuatTest, PartTables)
{
	const float s15 = std::sin(15.0f * 0.017453292f), c15 = std::cos(15.0f * 0.017453292f);
	EXPECT_EQ(Quat(Vec3(0)), Quat());
	// Quaternions hold half the angle with the vector part negated: 30 degrees about x gives x =
	// -sin(15), about -0.259, and w = cos(15), about 0.966.
	const Quat thirty(Vec3(30, 0, 0));
	EXPECT_NEAR(thirty.x, -s15, 1e-6);
	EXPECT_NEAR(thirty.w, c15, 1e-6);
	const Quat minus(Vec3(-30, 0, 0));
	EXPECT_LT(QuatDistance(minus, Quat(s15, 0, 0, c15)), 1e-6);
	const Vec3 yaw = Quat(Vec3(0, 40, 0)).ToEuler();
	EXPECT_NEAR(yaw.x, 0, 1e-4);
	EXPECT_NEAR(yaw.y, 40, 1e-4);
	EXPECT_NEAR(yaw.z, 0, 1e-4);

	// The squared length is 8, so the exact matches show that Slerp doesn't normalise for equal
	// ends or at t = 0.
	const Quat loose(0, 0, 2, 2);
	EXPECT_EQ(loose.Slerp(loose, 0.5f), loose);
	EXPECT_EQ(loose.Slerp(Quat(), 0), loose);
	const Quat half = Quat().Slerp(Quat(0, 0, 1, 0), 0.5f);
	EXPECT_NEAR(half.z, std::sqrt(0.5), 1e-6);
	EXPECT_NEAR(half.w, std::sqrt(0.5), 1e-6);
	const Quat q = Quat(Vec3(10, 20, 30));
	const Quat negated(-q.x, -q.y, -q.z, -q.w);
	// The dot product is -1, so the shorter arc has no length and the result stays at q. At t = 1
	// the second argument comes back exactly, with its own sign.
	EXPECT_LT(QuatDistance(q.Slerp(negated, 0.3f), q), 1e-6);
	EXPECT_EQ(q.Slerp(negated, 1), negated);
	Quat out;
	Quat(0, 0, 0, 1).Slerp(Quat(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)), 0.5f, out);
	EXPECT_NEAR(out.Dot(out), 1, 1e-5);
	Quat(0, 0, 0, 2).Slerp(Quat(0, 2, 0, 0), 0.5f, out);
	// Plain slerp weights of about 0.707 give (0, 1.414, 0, 1.414), squared length 4; a normalised
	// result would give 1 and fail.
	EXPECT_GT(out.Dot(out), 1.5f);

	// Inverse only negates the vector part and doesn't divide by the squared length, here 30, so
	// it is a true inverse only for unit quaternions.
	EXPECT_EQ(Quat(1, 2, 3, 4).Inverse(), Quat(-1, -2, -3, 4));
	EXPECT_EQ(Quat(1, 2, 3, 4).Dot(Quat(1, 2, 3, 4)), 30.0f);
	const Quat unit = Quat(1, 2, 3, 4).Normalize();
	EXPECT_NEAR(unit.Dot(unit), 1, 1e-6);
	EXPECT_NEAR(dQuat(1, 2, 3, 4).Normalize().w, 4 / std::sqrt(30.0), 1e-15);

	Vec3 axis;
	Quat(90, Vec3(0, 1, 0)).GetAxis(axis);
	EXPECT_LT((axis - Vec3(0, 1, 0)).Length(), 1e-5f);
	// No rotation has no axis, so the output must be overwritten with Vec3() and not keep the (0,
	// 1, 0) from the call before.
	Quat().GetAxis(axis);
	EXPECT_EQ(axis, Vec3());

	EXPECT_EQ(dQuat().AngularVelocity(dQuat(), 1), dVec3());
	const dVec3 spin = dQuat().AngularVelocity(dQuat(90, dVec3(0, 1, 0)), 2);
	EXPECT_NEAR(spin.Length(), 45, 1e-6);
	// With w at -cos(45) the angle reads as 270 degrees; the shorter way round is 90, so over a
	// time of 2 the speed is 45 and not 135.
	const dVec3 back = dQuat().AngularVelocity(dQuat(-0.0, -std::sin(M_PI / 4), -0.0, -std::cos(M_PI / 4)), 2);
	EXPECT_NEAR(back.Length(), 45, 1e-6);
}
