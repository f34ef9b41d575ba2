/*
 * Checks the scalar, vector and random helpers from MathFunctions.h against fixed results. Many
 * cases sit in local tables, and a loop runs each row, often through both the float and the double
 * overload. The rows pin down edge behaviour such as angle wrapping, negative steps, ties,
 * overflow and signed zero, so a changed helper shows up as a failed row.
 */
#include <cmath>

#include "Classes/Math/MathFunctions.h"
#include "MathTestSupport.h"

using namespace Orvex;

TEST(MathFunctionsTest, AngleTables)
{
	// The result is b - a brought within half a turn: 10 to 350 gives 340 - 360 = -20. An exact
	// half turn keeps the sign of the raw difference, so both 180 and -180 can come back.
	const struct
	{
		float a, b, expected;
	} deltas[] = {{90, 0, -90}, {0, 180, 180}, {180, 0, -180}, {10, 350, -20}, {350, 10, 20}, {-90, 0, 90}, {720, 5, 5}};
	for (const auto& c : deltas)
	{
		EXPECT_NEAR(DeltaAngle(c.a, c.b), c.expected, 1e-4) << c.a << " " << c.b;
		EXPECT_NEAR(DeltaAngle(double(c.a), double(c.b)), c.expected, 1e-9) << c.a << " " << c.b;
	}
	// The results match lifting the lower angle by 360 when the gap is 180 or more, with no wrap
	// afterwards: 10 and 350 become 370 and 350, and halfway is 360, not 0.
	const struct
	{
		float a, b, t, expected;
	} mixes[] = {{350, 10, 0.5f, 360}, {10, 350, 0.5f, 360}, {-90, 90, 0.5f, 180}, {0, 90, 0.25f, 22.5f}};
	for (const auto& c : mixes)
	{
		EXPECT_NEAR(MixAngle(c.a, c.b, c.t), c.expected, 1e-3) << c.a << " " << c.b;
		EXPECT_NEAR(MixAngle(double(c.a), double(c.b), double(c.t)), c.expected, 1e-9);
	}
	EXPECT_NEAR(CurveAngle(0.0f, 90.0f, 2.0f), 45, 1e-5);
	EXPECT_NEAR(CurveAngle(0.0f, 90.0f, 1.0f), 90, 1e-5);
	EXPECT_NEAR(CurveAngle(350.0f, 10.0f, 1.0f), 370, 1e-3);
	// The target comes first and the current angle second, the reverse of MoveTowards: from 0
	// towards 90 by 10 gives 10. The step's sign is ignored here, while a negative step in
	// MoveTowards moves away.
	const struct
	{
		float a, b, step, expected;
	} moves[] = {{90, 0, 10, 10}, {90, 85, 10, 90}, {0, 350, 5, 355}, {0, 350, -5, 355}, {10, 10, 5, 10}};
	for (const auto& c : moves)
	{
		EXPECT_NEAR(MoveAngle(c.a, c.b, c.step), c.expected, 1e-3) << c.a << " " << c.b << " " << c.step;
	}
}

TEST(MathFunctionsTest, ValueTables)
{
	const struct
	{
		float a, b, step, expected;
	} towards[] = {{0, 10, 3, 3}, {9, 10, 3, 10}, {10, 10, 3, 10}, {0, 10, -3, -3}, {5, 0, 2, 3}, {0, 10, 0, 0}};
	for (const auto& c : towards)
	{
		EXPECT_EQ(MoveTowards(c.a, c.b, c.step), c.expected) << c.a << " " << c.b << " " << c.step;
		EXPECT_EQ(MoveTowards(double(c.a), double(c.b), double(c.step)), c.expected);
	}
	// The result isn't negative whatever the signs: -5 mod 3 is -5 + 6 = 1, and 5 mod -3 is 2.
	const struct
	{
		double a, b, expected;
	} mods[] = {{10, 4, 2}, {-1, 4, 3}, {-5, 3, 1}, {5, -3, 2}, {360, 360, 0}, {7.5, 2, 1.5}};
	for (const auto& c : mods)
	{
		EXPECT_NEAR(Mod(c.a, c.b), c.expected, 1e-12) << c.a << " " << c.b;
		EXPECT_NEAR(Mod(float(c.a), float(c.b)), c.expected, 1e-5) << c.a << " " << c.b;
	}
	// With the bounds reversed the upper one wins: min(max(5, 10), 0) is 0.
	EXPECT_EQ(Clamp(5.0f, 10.0f, 0.0f), 0.0f);
	EXPECT_EQ(Clamp(-1.0f, 0.0f, 1.0f), 0.0f);
	EXPECT_EQ(Clamp(7, 0, 5), 5);
	EXPECT_EQ(Mix(2.0, 4.0, 1.5), 5.0);
	EXPECT_EQ(Min(1.0, 2.0), 1.0);
	EXPECT_EQ(Max(Vec3(1, 5, 3), Vec3(2, 4, 3)), Vec3(2, 5, 3));
	EXPECT_EQ(Min(dVec3(1, 5, 3), dVec3(2, 4, 3)), dVec3(1, 4, 3));
	// Ties take the second argument for numbers, and -0 vs 0 shows which one came back.
	EXPECT_TRUE(std::signbit(Min(0.0f, -0.0f)));
	EXPECT_TRUE(std::signbit(Min(Vec3(-0.0f), Vec3(0.0f)).x));
	EXPECT_EQ(Sign(0.0f), 1.0f);
	EXPECT_EQ(Sign(-0.0f), 1.0f);
	EXPECT_EQ(Sign(-2.0f), -1.0f);
}

TEST(MathFunctionsTest, RoundingAndPowers)
{
	const struct
	{
		float x;
		int32_t round, ceil, floor;
	} cases[] = {{0.5f, 1, 1, 0}, {-0.5f, -1, 0, -1}, {2.5f, 3, 3, 2}, {-2.5f, -3, -2, -3}, {2.0f, 2, 2, 2}, {0.2f, 0, 1, 0}, {-0.2f, 0, 0, -1}};
	for (const auto& c : cases)
	{
		EXPECT_EQ(Round(c.x), c.round) << c.x;
		EXPECT_EQ(Ceil(c.x), c.ceil) << c.x;
		EXPECT_EQ(Floor(c.x), c.floor) << c.x;
	}
	EXPECT_EQ(Round(2.5), int64_t(3));
	// Out-of-range values saturate, at 64 bits for double and at 32 bits for float.
	EXPECT_EQ(Round(1e300), INT64_MAX);
	EXPECT_EQ(Round(3e9f), INT32_MAX);
	EXPECT_EQ(Ceil(-0.5), 0.0);
	EXPECT_FALSE(std::signbit(Ceil(-0.5)));
	EXPECT_TRUE(std::signbit(Floor(-0.0)));
	EXPECT_EQ(Floor(-1.5), -2.0);
	EXPECT_EQ(Ceil(1e19), 1e19);
	EXPECT_TRUE(std::isnan(Floor(std::nan(""))));
	EXPECT_EQ(FloorToInt64(-0.5), -1);

	// Picks the nearest power of two, upwards on a tie: 6 is as far from 4 as from 8 and gives 8.
	// Zero and negative input give 0.
	const struct
	{
		int32_t x, expected;
	} pow2[] = {{3, 4}, {5, 4}, {6, 8}, {1, 1}, {0, 0}, {-4, 0}, {1000, 1024}};
	for (const auto& c : pow2)
	{
		EXPECT_EQ(Pow2(c.x), c.expected) << c.x;
	}
	EXPECT_EQ(Pow(3, 4), 81);
	// Integer powers use the exponent's magnitude, so -3 acts as 3.
	EXPECT_EQ(Pow(2, -3), 8);
	EXPECT_EQ(Pow(int16_t(2), int16_t(17)), int16_t(0));
	EXPECT_EQ(Pow(uint64_t(3), uint64_t(40)), uint64_t(12157665459056928801ull));
	EXPECT_EQ(Pow(2.0f, 0.5f), std::sqrt(2.0f));
	EXPECT_EQ(Log2(8.0), 3.0);
	EXPECT_EQ(IntBitsToFloat(FloatBitsToInt(1.5f)), 1.5f);
	EXPECT_EQ(FloatBitsToInt(1.0f), 0x3F800000);
	EXPECT_EQ(DoubleBitsToInt64(1.0), 0x3FF0000000000000);
}

TEST(MathFunctionsTest, TrigonometryUsesTheDecimalFactors)
{
	EXPECT_EQ(Degrees(1.0), 57.2957795785523);
	EXPECT_EQ(Radians(180.0), 180.0 * 0.0174532925);
	// 180 * 0.0174532925 is 3.14159265, about 3.6e-9 short of pi, so an exact match with M_PI
	// would mean the factor changed.
	EXPECT_NE(Radians(180.0), M_PI);
	EXPECT_NEAR(Sin(30.0), 0.5, 1e-9);
	EXPECT_NEAR(Cos(60.0f), 0.5f, 1e-6);
	EXPECT_NEAR(Tan(45.0), 1.0, 1e-8);
	EXPECT_NEAR(ASin(0.5f), 30.0f, 1e-4);
	EXPECT_NEAR(ACos(0.5), 60.0, 1e-6);
	EXPECT_NEAR(ATan(1.0), 45.0, 1e-6);
	EXPECT_NEAR(ATan(-1.0, -1.0), -135.0, 1e-6);
}

TEST(MathFunctionsTest, RandomAndGamma)
{
	Seed(7);
	float first[5];
	for (float& value : first) value = Random(5.0f);
	// Reseeding must replay the sequence, so nothing else may draw between this call and the
	// comparisons.
	Seed(7);
	for (float value : first)
	{
		EXPECT_EQ(Random(5.0f), value);
		EXPECT_GE(value, 0.0f);
		EXPECT_LE(value, 5.0f);
	}
	for (int n = 0; n < 1000; ++n)
	{
		const float r = Random(2.0f, 4.0f);
		EXPECT_GE(r, 2.0f);
		EXPECT_LE(r, 4.0f);
	}
	const Vec4 gamma = LinearToGamma(Vec4(0.5f, 0.5f, 0.5f, 0.25f));
	EXPECT_EQ(gamma.w, 0.25f);
	EXPECT_NEAR(gamma.x, std::pow(0.5, 1 / 2.2), 1e-6);
	EXPECT_NEAR(GammaToLinear(gamma.xyz()).y, 0.5, 1e-6);
}
