#pragma once

#include <cstdint>

namespace Orvex
{
	// Packed colours: red in the low byte, then green, blue and alpha. Each argument is cut to
	// its low byte, not clamped (256 becomes 0).
	constexpr uint32_t Rgba(int32_t r, int32_t g, int32_t b, int32_t a)
	{
		return static_cast<uint32_t>(r & 255) | static_cast<uint32_t>(g & 255) << 8 | static_cast<uint32_t>(b & 255) << 16 | static_cast<uint32_t>(a & 255) << 24;
	}

	constexpr int32_t Red(uint32_t color)
	{
		return static_cast<int32_t>(color & 255);
	}

	constexpr int32_t Green(uint32_t color)
	{
		return static_cast<int32_t>((color >> 8) & 255);
	}

	constexpr int32_t Blue(uint32_t color)
	{
		return static_cast<int32_t>((color >> 16) & 255);
	}

	constexpr int32_t Alpha(uint32_t color)
	{
		return static_cast<int32_t>(color >> 24);
	}
}
