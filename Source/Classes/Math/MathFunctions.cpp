/*
 * Gathers free functions for angles in degrees, interpolation, stepping, rounding, random draws
 * and gamma. The angle blends and differences pass both inputs through Wrap and Shortest, after
 * which a plain subtraction or mix follows the shorter way round. Rounding to an integer ends in
 * Held, which clamps where a bare cast would be undefined. No state is kept here: random draws and
 * seeding go to the Mersenne generator.
 */
#include "MathFunctions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#include "../Core/MersenneTwister.h"

namespace Orvex
{
	namespace
	{
		constexpr float MathDegToRadF = 0.017453292f;
		constexpr float MathRadToDegF = 57.29578f;
		// Ten decimals only, so 180 degrees falls just short of pi and Sin(180.0) is about 3.6e-9,
		// not 0.
		constexpr double MathDegToRad = 0.0174532925;
		constexpr double MathRadToDeg = 57.2957795785523;

		// One multiplication by 1/360 and a fraction split: -90 wraps to 270, 720 to 0.
		template <typename T>
		T Wrap(T a)
		{
			constexpr T k = std::is_same_v<T, float> ? T(0.0027777778f) : T(0.002777777777777778);
			const T scaled = a * k;
			T w = (scaled - std::trunc(scaled)) * T(360);
			if (w < T(0)) w += T(360);
			return w;
		}

		// The two angles wrapped and taken the shorter way round: afterwards |B - A| <= 180.
		template <typename T>
		void Shortest(T a, T b, T& A, T& B)
		{
			A = Wrap(a);
			B = Wrap(b);
			// Raises B when the way across 360 is shorter: for 350 and 10, 370 - 350 = 20 beats
			// 340, so B becomes 370. The strict comparison leaves angles exactly 180 apart alone.
			if ((B + T(360)) - A < A - B) B += T(360);
			if ((A + T(360)) - B < B - A) A += T(360);
		}

		// The fraction keeps the sign of x: -1.25 gives -0.25. Mod relies on this to detect
		// negative remainders.
		template <typename T>
		T Fraction(T x)
		{
			return x - std::trunc(x);
		}

		// NaN is tested first because it fails both range comparisons and would reach the cast.
		// For int64_t the upper limit becomes 2^63 as a double, so >= also stops that value, which
		// does not fit.
		template <typename I>
		I Held(double value)
		{
			if (std::isnan(value)) return 0;
			if (value >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
			if (value <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
			return static_cast<I>(value);
		}
	}

	// An exact half turn keeps its direction: 0 to 180 gives 180, 180 to 0 gives -180.
	float DeltaAngle(float a, float b)
	{
		float A, B;
		Shortest(a, b, A, B);
		return B - A;
	}

	double DeltaAngle(double a, double b)
	{
		double A, B;
		Shortest(a, b, A, B);
		return B - A;
	}

	float MixAngle(float a, float b, float t)
	{
		float A, B;
		Shortest(a, b, A, B);
		// t is not clamped, so values outside 0..1 extrapolate. From 350 to 10 at 0.5 this mixes
		// 350 and 370 into 360.
		return (1.0f - t) * A + t * B;
	}

	double MixAngle(double a, double b, double t)
	{
		double A, B;
		Shortest(a, b, A, B);
		return (1.0 - t) * A + t * B;
	}

	float CurveAngle(float a, float b, float divisions)
	{
		float A, B;
		Shortest(a, b, A, B);
		// divisions must not be 0, which would make f infinite; 1 lands on b and 4 covers a
		// quarter of the turn.
		const float f = 1.0f / divisions;
		return (1.0f - f) * A + f * B;
	}

	double CurveAngle(double a, double b, double divisions)
	{
		double A, B;
		Shortest(a, b, A, B);
		const double f = 1.0 / divisions;
		return (1.0 - f) * A + f * B;
	}

	float MoveAngle(float a, float b, float step)
	{
		// With a = 350, b = 10 and step 5, d is 20 and the result 5. A step of 30 is cut to 20 and
		// gives -10, the same direction as 350, since the result is not wrapped.
		const float d = DeltaAngle(a, b);
		const float s = std::fabs(step);
		if (d > 0.0f) return b - std::min(s, d);
		if (d < 0.0f) return b + std::min(s, -d);
		return b;
	}

	float Mix(float a, float b, float t)
	{
		return (1.0f - t) * a + b * t;
	}

	double Mix(double a, double b, double t)
	{
		return (1.0 - t) * a + b * t;
	}

	float MoveTowards(float a, float b, float step)
	{
		// A negative step never takes this exit and moves a away from b: from 0 towards 10 by -2
		// gives -2.
		if (std::fabs(b - a) < std::fabs(step) && step > 0.0f) return b;
		return a < b ? a + step : a - step;
	}

	double MoveTowards(double a, double b, double step)
	{
		// Both sides are narrowed to float, so a distance that differs from step only beyond float
		// precision counts as equal and takes the stepping branch.
		if (static_cast<float>(std::fabs(b - a)) < static_cast<float>(std::fabs(step)) && step > 0.0) return b;
		return a < b ? a + step : a - step;
	}

	float Mod(float a, float b)
	{
		// For Mod(-1, 4) the fraction is -0.25, r is -1, and adding b gives 3. A zero b gives NaN.
		float r = Fraction(a / b) * b;
		if (r < 0.0f) r += b;
		return r;
	}

	double Mod(double a, double b)
	{
		double r = Fraction(a / b) * b;
		if (r < 0.0) r += b;
		return r;
	}

	float Clamp(float value, float low, float high)
	{
		// The upper bound is applied last, which is why it wins when the bounds cross.
		return std::min(std::max(value, low), high);
	}

	int32_t Clamp(int32_t value, int32_t low, int32_t high)
	{
		return std::min(std::max(value, low), high);
	}

	// A NaN on either side fails the comparison, so these four return b.
	float Min(float a, float b) { return a < b ? a : b; }
	double Min(double a, double b) { return a < b ? a : b; }
	float Max(float a, float b) { return a > b ? a : b; }
	double Max(double a, double b) { return a > b ? a : b; }

	Vec3 Min(const Vec3& a, const Vec3& b)
	{
		return {b.x >= a.x ? a.x : b.x, b.y >= a.y ? a.y : b.y, b.z >= a.z ? a.z : b.z};
	}

	dVec3 Min(const dVec3& a, const dVec3& b)
	{
		return {b.x >= a.x ? a.x : b.x, b.y >= a.y ? a.y : b.y, b.z >= a.z ? a.z : b.z};
	}

	Vec3 Max(const Vec3& a, const Vec3& b)
	{
		return {a.x >= b.x ? a.x : b.x, a.y >= b.y ? a.y : b.y, a.z >= b.z ? a.z : b.z};
	}

	dVec3 Max(const dVec3& a, const dVec3& b)
	{
		return {a.x >= b.x ? a.x : b.x, a.y >= b.y ? a.y : b.y, a.z >= b.z ? a.z : b.z};
	}

	float Sign(float x)
	{
		// The result is never 0, and NaN gives -1 because the comparison fails.
		return x >= 0.0f ? 1.0f : -1.0f;
	}

	int32_t Round(float x)
	{
		// Held limits 3e9 to 2147483647 and turns NaN into 0.
		return Held<int32_t>(std::round(static_cast<double>(x)));
	}

	int64_t Round(double x)
	{
		return Held<int64_t>(std::round(x));
	}

	int32_t Ceil(float x)
	{
		float truncated = std::trunc(x);
		// Truncation already rounds negative values up, so only positive ones need the extra 1:
		// 2.1 gives 3, -2.1 gives -2.
		if (truncated != x && x >= 0.0f) truncated += 1.0f;
		return Round(truncated);
	}

	int32_t Floor(float x)
	{
		float truncated = std::trunc(x);
		if (truncated != x && x < 0.0f) truncated -= 1.0f;
		return Round(truncated);
	}

	double Ceil(double x)
	{
		// Written as a negated comparison so NaN also leaves here, before the int64_t cast that
		// could not hold it.
		if (!(std::fabs(x) < 9223372036854775808.0)) return x;
		const double truncated = static_cast<double>(static_cast<int64_t>(x));
		if (truncated == x) return x;
		return std::signbit(x) ? truncated : truncated + 1.0;
	}

	double Floor(double x)
	{
		if (!(std::fabs(x) < 9223372036854775808.0)) return x;
		const double truncated = static_cast<double>(static_cast<int64_t>(x));
		if (truncated == x) return x;
		return std::signbit(x) ? truncated - 1.0 : truncated;
	}

	int64_t FloorToInt64(double x)
	{
		double truncated = std::trunc(x);
		// Truncation moves negative fractions up, so they need one step down: -2.1 goes through -2
		// to -3.
		if (truncated != x && x < 0.0) truncated -= 1.0;
		return Held<int64_t>(truncated);
	}

	int32_t Pow2(int32_t x)
	{
		if (x <= 0) return 0;
		const float l = std::log2(static_cast<float>(x));
		// For 6 the logarithm is about 2.58, rounded to 3, giving 8. From about 1.52e9 upwards the
		// exponent is 31 and Held returns 2147483647, which is not a power of two.
		return Held<int32_t>(std::pow(2.0, Round(l)));
	}

	float Pow(float base, float exponent) { return std::pow(base, exponent); }
	double Pow(double base, double exponent) { return std::pow(base, exponent); }
	float Log2(float x) { return std::log2(x); }
	double Log2(double x) { return std::log2(x); }

	// These copy bits without converting the number: 1.0f becomes 1065353216.
	int32_t FloatBitsToInt(float x) { return std::bit_cast<int32_t>(x); }
	float IntBitsToFloat(int32_t x) { return std::bit_cast<float>(x); }
	int64_t DoubleBitsToInt64(double x) { return std::bit_cast<int64_t>(x); }

	float Random(float max)
	{
		return static_cast<float>(MersenneRandomReal()) * max;
	}

	float Random(float min, float max)
	{
		// With max below min the draw runs downwards from min.
		return static_cast<float>(MersenneRandomReal()) * (max - min) + min;
	}

	void Seed(int32_t seed)
	{
		// A negative seed wraps to its unsigned value: -1 becomes 4294967295.
		MersenneSeed(static_cast<uint32_t>(seed));
	}

	Vec3 LinearToGamma(const Vec3& c)
	{
		const float e = 1.0f / 2.2f;
		// A negative component gives NaN, as the exponent is not an integer.
		return {std::pow(c.x, e), std::pow(c.y, e), std::pow(c.z, e)};
	}

	Vec4 LinearToGamma(const Vec4& c)
	{
		return {LinearToGamma(c.xyz()), c.w};
	}

	Vec3 GammaToLinear(const Vec3& c)
	{
		return {std::pow(c.x, 2.2f), std::pow(c.y, 2.2f), std::pow(c.z, 2.2f)};
	}

	Vec4 GammaToLinear(const Vec4& c)
	{
		return {GammaToLinear(c.xyz()), c.w};
	}

	float Sin(float x) { return std::sin(x * MathDegToRadF); }
	double Sin(double x) { return std::sin(x * MathDegToRad); }
	float Cos(float x) { return std::cos(x * MathDegToRadF); }
	double Cos(double x) { return std::cos(x * MathDegToRad); }
	float Tan(float x) { return std::tan(x * MathDegToRadF); }
	double Tan(double x) { return std::tan(x * MathDegToRad); }
	// Inputs outside -1..1 give NaN in the arcsine and arccosine forms; nothing is clamped.
	float ASin(float x) { return std::asin(x) * MathRadToDegF; }
	double ASin(double x) { return std::asin(x) * MathRadToDeg; }
	double ACos(double x) { return std::acos(x) * MathRadToDeg; }
	double ATan(double x) { return std::atan(x) * MathRadToDeg; }
	double ATan(double y, double x) { return std::atan2(y, x) * MathRadToDeg; }
	double Radians(double degrees) { return degrees * MathDegToRad; }
	double Degrees(double radians) { return radians * MathRadToDeg; }
}
