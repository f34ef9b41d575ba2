#pragma once

#include <cstdint>

#include "../Math/Mat4.h"

namespace Orvex
{
	// The 16-byte record a skinned vertex reads per bone: eight half floats, the translation of the
	// skinning matrix (x, y, z), its scale, then its rotation quaternion (x, y, z, w).
	namespace BoneRecord
	{
		inline constexpr int32_t VALUES = 8;
		inline constexpr uint16_t HALFZERO = 0x0000;
		inline constexpr uint16_t HALFONE = 0x3C00;

		uint16_t ToHalf(float value);
		float FromHalf(uint16_t value);
		// The mean of the lengths of the three axis rows: a uniform scale's factor.
		float MeanScale(const Mat4& matrix);
		// The record of the skinning matrix with that scale.
		void Write(uint16_t* record, const Mat4& skin, float scale);
		// What an empty bone slot holds: no move, scale 1, no turn.
		void WriteEmpty(uint16_t* record);
	}
}
