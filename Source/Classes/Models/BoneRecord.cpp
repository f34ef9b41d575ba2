/*
 * Packs a bone's skinning matrix into half floats, with the scale passed in separately from the
 * matrix.
 */
#include "BoneRecord.h"

#include <Imath/half.h>

namespace Orvex::BoneRecord
{
	uint16_t ToHalf(float value)
	{
		// Rounds to the nearest half; magnitudes of 65520 or more become infinity, which limits
		// how far a translation can reach.
		return Imath::half(value).bits();
	}

	float FromHalf(uint16_t value)
	{
		Imath::half half;
		half.setBits(value);
		return float(half);
	}

	float MeanScale(const Mat4& matrix)
	{
		// Row lengths 1, 2 and 3 give about 2.
		constexpr float third = 0.33333334f;
		return matrix.i.xyz().Length() * third + matrix.j.xyz().Length() * third + matrix.k.xyz().Length() * third;
	}

	void Write(uint16_t* record, const Mat4& skin, float scale)
	{
		const Quat rotation = skin.GetQuaternion();
		record[0] = ToHalf(skin.t.x);
		record[1] = ToHalf(skin.t.y);
		record[2] = ToHalf(skin.t.z);
		record[3] = ToHalf(scale);
		record[4] = ToHalf(rotation.x);
		record[5] = ToHalf(rotation.y);
		record[6] = ToHalf(rotation.z);
		record[7] = ToHalf(rotation.w);
	}

	void WriteEmpty(uint16_t* record)
	{
		// HALFONE is the bit pattern of 1.0, so the quaternion reads (0, 0, 0, 1).
		record[0] = record[1] = record[2] = HALFZERO;
		record[3] = HALFONE;
		record[4] = record[5] = record[6] = HALFZERO;
		record[7] = HALFONE;
	}
}
