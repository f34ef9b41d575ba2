/*
 * Checks the float, double and int vector types against known answers. The randomised test
 * recomputes each operation in double precision with the local helpers and allows a rounding
 * tolerance, while the others compare with literal values, mostly exactly. Edge behaviour is
 * pinned as well: zero vectors, NaN, integer wrap-around and indexes out of range differ between
 * the types, so a change made to one of them should be checked against its own expectations here.
 */
#include <cmath>
#include <limits>

#include "Classes/Core/WString.h"
#include "Classes/Math/dVec4.h"
#include "Classes/Math/iVec3.h"
#include "Classes/Math/iVec4.h"
#include "MathTestSupport.h"

using namespace Orvex;
using Orvex::Testing::RaisedBy;
using Orvex::Testing::Uniform;

namespace
{
	// The initialiser runs before main, so the environment is registered before any test starts.
	// Googletest takes ownership of the object, which is why nothing here deletes it.
	const auto* quiet = ::testing::AddGlobalTestEnvironment(new Testing::QuietErrors);

	// Expected values are computed on this struct and not on dVec3, so a mistake in the library's
	// own double vectors cannot hide in them.
	struct D3
	{
		double x, y, z;
	};

	// Widening float to double is exact, so the reference starts from the very same inputs.
	D3 Wide(const Vec3& v)
	{
		return {v.x, v.y, v.z};
	}

	double Length(const D3& v)
	{
		return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
	}

	D3 Cross(const D3& a, const D3& b)
	{
		return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
	}

	// Distance from q to the segment a-b by clamped projection, in double precision.
	double SegmentDistance(const D3& q, const D3& a, const D3& b)
	{
		const D3 v{b.x - a.x, b.y - a.y, b.z - a.z};
		const double vv = v.x * v.x + v.y * v.y + v.z * v.z;
		// A segment of zero length would divide 0 by 0; t = 0 measures to a instead.
		double t = vv == 0.0 ? 0.0 : ((q.x - a.x) * v.x + (q.y - a.y) * v.y + (q.z - a.z) * v.z) / vv;
		// Keeps the nearest point between the ends. For q = (3,0,0), a = (-1,0,0), b = (1,0,0), t
		// is 8 / 4 = 2, is cut to 1, and the distance to b is 2.
		t = std::fmax(0.0, std::fmin(1.0, t));
		const D3 p{a.x + v.x * t - q.x, a.y + v.y * t - q.y, a.z + v.z * t - q.z};
		return Length(p);
	}

	Vec3 RandomVec3(double range = 100.0)
	{
		return {float(Uniform(-range, range)), float(Uniform(-range, range)), float(Uniform(-range, range))};
	}

	// Cuts each character to one char, which keeps only ASCII intact; that is enough for digits,
	// signs, points and commas.
	std::string Narrow(const WString& text)
	{
		return std::string(text.begin(), text.end());
	}
}

TEST(Vec3Test, ConstructorsRepeatTheLastValueGiven)
{
	EXPECT_EQ(Vec3(1, 2), Vec3(1, 2, 2));
	EXPECT_EQ(Vec3(7), Vec3(7, 7, 7));
	EXPECT_EQ(Vec3(), Vec3(0, 0, 0));
	EXPECT_EQ(Vec4(1, 0, 0), Vec4(1, 0, 0, 0));
	EXPECT_EQ(Vec4(0.5f, 0.5f, 0.5f).w, 0.5f);
	EXPECT_EQ(Vec4(1, 2), Vec4(1, 2, 2, 2));
	EXPECT_EQ(Vec4(Vec3(1, 2, 3), 9), Vec4(1, 2, 3, 9));
	EXPECT_EQ(Vec2(3), Vec2(3, 3));
	EXPECT_EQ(iVec4(1, 2), iVec4(1, 2, 2, 2));
	EXPECT_EQ(iVec4(1, 2, 3), iVec4(1, 2, 3, 3));
	EXPECT_EQ(iVec4(iVec2(1, 2), iVec2(3, 4)), iVec4(1, 2, 3, 4));
	EXPECT_EQ(dVec3(1, 2), dVec3(1, 2, 2));
	EXPECT_EQ(dVec4(1, 2), dVec4(1, 2, 2, 2));
	EXPECT_EQ(dVec4(1, 2, 3), dVec4(1, 2, 3, 3));
	// The float is widened as it is: double(0.1f) is not the double 0.1.
	EXPECT_EQ(dVec3(Vec3(0.1f, 2, 3)).x, double(0.1f));
}

TEST(Vec3Test, OperatorsAgreeWithDoublePrecision)
{
	for (int n = 0; n < 2000; ++n)
	{
		const Vec3 a = RandomVec3(), b = RandomVec3();
		const float s = float(Uniform(0.5, 4.0));
		const D3 wa = Wide(a), wb = Wide(b);
		// Every single-precision operation is one rounding of the exact result.
		const auto near = [](double got, double want) { return std::fabs(got - want) <= std::fabs(want) * 1e-7 + 1e-30; };
		const Vec3 sum = a + b, difference = a - b, product = a * b, quotient = a / b, scaled = a * s, left = s - a;
		// One rounding to float is off by at most 2^-24 of the result, about 6e-8, so the 1e-7
		// bound admits it.
		EXPECT_TRUE(near(sum.y, wa.y + wb.y));
		EXPECT_TRUE(near(difference.z, wa.z - wb.z));
		EXPECT_TRUE(near(product.x, wa.x * wb.x));
		EXPECT_TRUE(near(quotient.y, wa.y / wb.y));
		EXPECT_TRUE(near(scaled.z, wa.z * s));
		EXPECT_TRUE(near(left.x, s - wa.x));

		const D3 cross = Cross(wa, wb);
		const Vec3 c = a.Cross(b);
		// Terms of a cross or dot product can cancel to almost zero, so the tolerance follows the
		// lengths of the inputs and not the result.
		const double scale = Length(wa) * Length(wb);
		EXPECT_NEAR(c.x, cross.x, scale * 1e-6);
		EXPECT_NEAR(c.y, cross.y, scale * 1e-6);
		EXPECT_NEAR(c.z, cross.z, scale * 1e-6);
		EXPECT_NEAR(a.Dot(b), wa.x * wb.x + wa.y * wb.y + wa.z * wb.z, scale * 1e-6);
		EXPECT_NEAR(a.Length(), Length(wa), Length(wa) * 1e-6);

		const Vec3 unit = a.Normalize();
		EXPECT_NEAR(unit.Length(), 1.0, 1e-6);
		EXPECT_NEAR(unit.x, wa.x / Length(wa), 1e-6);

		const Vec3 q = RandomVec3();
		const float got = q.DistanceToSegment(a, b);
		const double want = SegmentDistance(Wide(q), wa, wb);
		// The absolute 1e-3 keeps the bound usable when q lies almost on the segment and want is
		// near zero.
		EXPECT_NEAR(got, want, want * 1e-4 + 1e-3) << n;
	}
}

TEST(Vec3Test, NormalizeEdgeCases)
{
	EXPECT_EQ(Vec2(3, 4).Length(), 5.0f);
	EXPECT_NEAR(Vec2(3, 4).Normalize().x, 0.6f, 1e-7);
	EXPECT_NEAR(Vec2(3, 4).Normalize().y, 0.8f, 1e-7);
	EXPECT_EQ(Vec2(0, 0).Normalize(), Vec2(0, 0));
	EXPECT_EQ(Vec3(0, 0, 0).Normalize(), Vec3(0, 0, 0));
	EXPECT_EQ(Vec3(0, 1, 0).Normalize(), Vec3(0, 1, 0));
	EXPECT_EQ(Vec3(2, 0, 0).Normalize(), Vec3(1, 0, 0));
	// Squares that vanish in single precision give zero, not NaN.
	EXPECT_EQ(Vec3(1e-30f, 0, 0).Normalize(), Vec3(0, 0, 0));
	EXPECT_EQ(dVec3().Normalize(), dVec3());
	// Unlike the types above, a zero dVec4 normalises to NaN. NaN is unequal even to itself, so
	// isnan is needed here.
	const dVec4 zero = dVec4().Normalize();
	EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.w));
}

TEST(Vec3Test, GeometryTables)
{
	EXPECT_EQ(Vec3(1, 0, 0).Cross(Vec3(0, 1, 0)), Vec3(0, 0, 1));
	Vec3 out;
	Vec3(0, 1, 0).Cross(Vec3(0, 0, 1), out);
	EXPECT_EQ(out, Vec3(1, 0, 0));
	// The normal has unit length: the dot product is -1, and taking away 2 * -1 * (0,1,0) turns y
	// from -1 to 1.
	EXPECT_EQ(Vec3(1, -1, 0).Reflect(Vec3(0, 1, 0)), Vec3(1, 1, 0));
	// Inverse negates each component; it does not take reciprocals.
	EXPECT_EQ(Vec3(1, -2, 3).Inverse(), Vec3(-1, 2, -3));
	EXPECT_EQ(Vec3(1, 2, 3).zy(), Vec2(3, 2));
	EXPECT_EQ(Vec4(1, 2, 3, 4).xyz(), Vec3(1, 2, 3));

	// The rows cover a projection inside the segment, one past b, one past a, and a segment whose
	// ends coincide.
	const struct
	{
		Vec3 point, a, b;
		float distance;
	} segments[] = {
		{{0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, 1.0f},
		{{3, 0, 0}, {-1, 0, 0}, {1, 0, 0}, 2.0f},
		{{-4, 0, 0}, {-1, 0, 0}, {1, 0, 0}, 3.0f},
		{{0, 3, 4}, {1, 1, 1}, {1, 1, 1}, Vec3(-1, 2, 3).Length()},
	};
	for (const auto& s : segments)
	{
		EXPECT_FLOAT_EQ(s.point.DistanceToSegment(s.a, s.b), s.distance);
	}
}

TEST(Vec3Test, ColourConversions)
{
	// Hue is a fraction of a full turn. In the second row blue is largest, so hue is (4 + (0.25 -
	// 0.5) / 0.5) / 6 = 0.5833; grey has no hue and expects 0.
	const struct
	{
		Vec3 rgb, hsl;
	} cases[] = {
		{{1, 0, 0}, {0, 1, 0.5f}},
		{{0.25f, 0.5f, 0.75f}, {0.5833333f, 0.5f, 0.5f}},
		{{0.3f, 0.3f, 0.3f}, {0, 0, 0.3f}},
		{{0, 1, 0}, {0.33333334f, 1, 0.5f}},
		{{1, 0, 1}, {0.8333333f, 1, 0.5f}},
	};
	for (const auto& c : cases)
	{
		const Vec3 hsl = c.rgb.RgbToHsl();
		EXPECT_NEAR(hsl.x, c.hsl.x, 1e-6);
		EXPECT_NEAR(hsl.y, c.hsl.y, 1e-6);
		EXPECT_NEAR(hsl.z, c.hsl.z, 1e-6);
		// Converts the computed hsl, not the table's, so errors of both directions add up and the
		// tolerance is wider.
		const Vec3 back = hsl.HslToRgb();
		EXPECT_NEAR(back.x, c.rgb.x, 1e-5);
		EXPECT_NEAR(back.y, c.rgb.y, 1e-5);
		EXPECT_NEAR(back.z, c.rgb.z, 1e-5);
	}
}

TEST(Vec3Test, OrderingIsLexicographic)
{
	EXPECT_TRUE(Vec2(1, 5) < Vec2(2, 0));
	EXPECT_TRUE(Vec2(1, 5) < Vec2(1, 6));
	// Equal vectors must not be less than each other, as sorted containers require of a strict
	// ordering.
	EXPECT_FALSE(Vec2(1, 5) < Vec2(1, 5));
	EXPECT_TRUE(Vec3(1, 9, 9) < Vec3(2, 0, 0));
	EXPECT_TRUE(Vec3(2, 0, 0) > Vec3(1, 9, 9));
	EXPECT_TRUE(Vec4(1, 2, 3, 4) < Vec4(1, 2, 3, 5));
	EXPECT_TRUE(dVec2(1, 2) < dVec2(1, 3));
	EXPECT_TRUE(dVec2(1, 3) > dVec2(1, 2));
	EXPECT_FALSE(dVec3(2, 0, 0) < dVec3(1, 9, 9));
	// A NaN before the last component counts as the smaller one.
	EXPECT_TRUE(dVec3(std::numeric_limits<double>::quiet_NaN(), 0, 0) < dVec3(0, 0, 0));
	EXPECT_TRUE(iVec3(1, 2, 3) < iVec3(1, 2, 4));
	EXPECT_TRUE(iVec4(0, 5, 0, 0) < iVec4(1, 0, 0, 0));
	// iVec4's > is "any component greater", so both directions can hold.
	EXPECT_TRUE(iVec4(1, 0, 0, 0) > iVec4(0, 5, 0, 0));
	EXPECT_TRUE(iVec4(0, 5, 0, 0) > iVec4(1, 0, 0, 0));
	EXPECT_FALSE(iVec4(1, 1, 1, 1) > iVec4(1, 1, 1, 1));
}

TEST(Vec3Test, IndexAccess)
{
	Vec3 v(1, 2, 3);
	v[1] = 9;
	EXPECT_EQ(v, Vec3(1, 9, 3));
	EXPECT_EQ(RaisedBy([&] { v[3]; }), "Index out of range.");
	EXPECT_EQ(RaisedBy([&] { Vec2(1, 2)[-1]; }), "Index out of range.");
	EXPECT_EQ(RaisedBy([&] { iVec2(1, 2)[2]; }), "Index out of range.");
	EXPECT_EQ(RaisedBy([&] { iVec3(1, 2, 3)[3]; }), "Index out of range.");
	EXPECT_EQ(RaisedBy([&] { dVec2(1, 2)[3]; }), "Index out of range.");
	EXPECT_EQ(RaisedBy([&] { dVec3(1, 2, 3)[3]; }), "Index out of range.");
	EXPECT_EQ(v, Vec3(1, 9, 3));
	Vec4 four(1, 2, 3, 4);
	// The four-component types raise nothing: the indexes tried outside 0 to 3, even -1, give the
	// last component.
	for (int index : {3, 7, -1})
	{
		EXPECT_EQ(four[index], 4.0f) << index;
	}
	EXPECT_EQ(iVec4(1, 2, 3, 4)[5], 4);
	EXPECT_EQ(dVec4(1, 2, 3, 4)[7], 4.0);
}

TEST(Vec3Test, IntegerArithmeticTruncatesAndWraps)
{
	// Division truncates toward zero, so -7 / 2 is -3 and not -4.
	EXPECT_EQ(iVec2(7, -7) / iVec2(2, 2), iVec2(3, -3));
	EXPECT_EQ(iVec4(1, 2, 3, 4) + iVec4(10, 20, 30, 40), iVec4(11, 22, 33, 44));
	EXPECT_EQ(iVec4(1, 2, 3, 4) - iVec4(1), iVec4(0, 1, 2, 3));
	EXPECT_EQ(-iVec4(1, 2, 3, 4), iVec4(-1, -2, -3, -4));
	// Overflow has to wrap modulo 2^32. Plain signed addition would be undefined behaviour in C++
	// here.
	EXPECT_EQ(iVec2(INT32_MAX, INT32_MIN) + iVec2(1, -1), iVec2(INT32_MIN, INT32_MAX));
	EXPECT_EQ(-iVec2(INT32_MIN), iVec2(INT32_MIN));
	iVec3 v(4, 9, -9);
	v /= iVec3(2, 2, 2);
	EXPECT_EQ(v, iVec3(2, 4, -4));
	v *= iVec3(3);
	EXPECT_EQ(v, iVec3(6, 12, -12));
	dVec2 d(5, 6);
	d -= dVec2(1, 1);
	EXPECT_EQ(d, dVec2(4, 5));
}

TEST(Vec3Test, TextForms)
{
	// Whole numbers print without a decimal point, and fractions without trailing zeros.
	EXPECT_EQ(Narrow(Vec3(1.5f, 2, -0.25f).ToString()), "1.5, 2, -0.25");
	EXPECT_EQ(Narrow(Vec2(1, 2).ToString()), "1, 2");
	EXPECT_EQ(Narrow(Vec4(1, 2, 3, 0.5f).ToString()), "1, 2, 3, 0.5");
	EXPECT_EQ(Narrow(iVec3(1, -2, 3).ToString()), "1, -2, 3");
	EXPECT_EQ(Narrow(iVec4(1, 2, 3, 4).ToString()), "1, 2, 3, 4");
	EXPECT_EQ(Narrow(dVec3(1, 2.5, -3).ToString()), "1, 2.5, -3");
}

TEST(Vec3Test, DoublePrecisionKeepsLargeCoordinates)
{
	// Floats near 1e10 are 1024 apart, so any step through single precision would lose the added
	// 1.
	const double far = 1e10 + 1;
	EXPECT_EQ(dVec4(far, 0, 0, 0).xyz().x, far);
	EXPECT_EQ((dVec3(far, 0, 0) - dVec3(1e10, 0, 0)).x, 1.0);
	EXPECT_EQ(dVec2(1, 2).Dot(dVec2(3, 4)), 11.0);
	// This one matches in single precision, where 0.1 rounds to 0.1f.
	EXPECT_EQ(dVec3(0.1, 0.2, 0.3).xy(), Vec2(0.1f, 0.2f));
	// The layouts other code copies as raw arrays.
	static_assert(sizeof(Vec3) == 12 && sizeof(Vec4) == 16 && sizeof(dVec3) == 24 && sizeof(iVec2) == 8);
}
