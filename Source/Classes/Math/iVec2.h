#pragma once

#include <cstdint>

namespace Orvex
{
	// Two 32-bit integers: a position or a size in pixels. Given one value, both components take it.
	struct iVec2
	{
		int32_t x = 0;
		int32_t y = 0;

		constexpr iVec2() = default;
		constexpr explicit iVec2(int32_t value) : x(value), y(value) {}
		constexpr iVec2(int32_t x, int32_t y) : x(x), y(y) {}

		constexpr bool operator==(const iVec2& other) const = default;
	};
}
