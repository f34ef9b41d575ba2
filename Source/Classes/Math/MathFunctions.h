#pragma once

#include <concepts>
#include <cstdint>

#include "Vec4.h"
#include "dVec3.h"

// The engine's free math functions. Angles in and out are in degrees; single-precision forms use
// the degree factors rounded to float, double-precision ones the decimal constants 0.0174532925
// and 57.2957795785523.
namespace Orvex
{
	// Angles: each is first wrapped to 0..360, then the pair is taken the shorter way round.
	float DeltaAngle(float a, float b); // the signed turn from a to b, -180..180
	double DeltaAngle(double a, double b);
	float MixAngle(float a, float b, float t); // not wrapped back: may reach 540
	double MixAngle(double a, double b, double t);
	float CurveAngle(float a, float b, float divisions); // 1/divisions of the way from a to b
	double CurveAngle(double a, double b, double divisions);
	float MoveAngle(float a, float b, float step); // moves b towards a by at most |step|

	// Plain values.
	float Mix(float a, float b, float t);
	double Mix(double a, double b, double t);
	float MoveTowards(float a, float b, float step); // no overshoot when step > 0
	double MoveTowards(double a, double b, double step);
	float Mod(float a, float b); // the remainder with the sign of b: Mod(-1, 4) is 3
	double Mod(double a, double b);
	float Clamp(float value, float low, float high); // high when low > high
	int32_t Clamp(int32_t value, int32_t low, int32_t high);
	float Min(float a, float b); // ties give b
	double Min(double a, double b);
	float Max(float a, float b);
	double Max(double a, double b);
	Vec3 Min(const Vec3& a, const Vec3& b); // per component; ties give a's component
	dVec3 Min(const dVec3& a, const dVec3& b);
	Vec3 Max(const Vec3& a, const Vec3& b);
	dVec3 Max(const dVec3& a, const dVec3& b);
	float Sign(float x); // 1 for x >= 0, -0 included

	// Rounding: halves away from zero; results outside the integer range are held at its ends.
	int32_t Round(float x);
	int64_t Round(double x);
	int32_t Ceil(float x);
	int32_t Floor(float x);
	double Ceil(double x); // integral values, |x| >= 2^63, infinities and NaN come back as they are
	double Floor(double x);
	int64_t FloorToInt64(double x);

	// The power of two nearest to x on a logarithmic scale (3 gives 4, 6 gives 8); 0 for x <= 0.
	int32_t Pow2(int32_t x);
	float Pow(float base, float exponent);
	double Pow(double base, double exponent);
	float Log2(float x);
	double Log2(double x);

	// Integer power by repeated squaring, wrapping at the type's width; a negative exponent acts as
	// its absolute value.
	template <std::integral T>
	constexpr T Pow(T base, T exponent)
	{
		if (exponent == 0) return T(1);
		if (exponent == 1) return base;
		const uint64_t c = static_cast<uint64_t>(Pow<T>(base, static_cast<T>(exponent / 2)));
		uint64_t result = c * c;
		if (exponent % 2 != 0) result *= static_cast<uint64_t>(base);
		return static_cast<T>(result);
	}

	int32_t FloatBitsToInt(float x);
	float IntBitsToFloat(int32_t x);
	int64_t DoubleBitsToInt64(double x);

	// The engine's generator: a draw in 0..1 (both ends possible) narrowed to float, then scaled.
	float Random(float max);
	float Random(float min, float max);
	void Seed(int32_t seed);

	// x, y, z to the power 1/2.2 (or 2.2); alpha stays as it is.
	Vec3 LinearToGamma(const Vec3& colour);
	Vec4 LinearToGamma(const Vec4& colour);
	Vec3 GammaToLinear(const Vec3& colour);
	Vec4 GammaToLinear(const Vec4& colour);

	// Trigonometry in degrees.
	float Sin(float x);
	double Sin(double x);
	float Cos(float x);
	double Cos(double x);
	float Tan(float x);
	double Tan(double x);
	float ASin(float x);
	double ASin(double x);
	double ACos(double x);
	double ATan(double x);
	double ATan(double y, double x); // four quadrants
	double Radians(double degrees);
	double Degrees(double radians);
}
