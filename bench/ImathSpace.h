// The random placements the benches racing Imath share: one matrix in our form and the same values in
// Imath's, so both sides of a comparison work on identical data.
#pragma once

#include <ImathMatrix.h>

#include <random>
#include <utility>

#include "Classes/Math/Mat4.h"

namespace OrvexBench
{
	inline std::pair<Orvex::Mat4, Imath::M44f> RandomImathSpace(std::mt19937& generator)
	{
		std::uniform_real_distribution<float> angle(-180, 180), offset(-10, 10), scale(0.5f, 2);
		const Orvex::Mat4 m(Orvex::Vec3(offset(generator), offset(generator), offset(generator)),
			Orvex::Vec3(angle(generator), angle(generator), angle(generator)), Orvex::Vec3(scale(generator), scale(generator), scale(generator)));
		Imath::M44f r;
		for (int row = 0; row < 4; ++row)
		{
			for (int column = 0; column < 4; ++column) r[row][column] = m[row][column];
		}
		return {m, r};
	}
}
