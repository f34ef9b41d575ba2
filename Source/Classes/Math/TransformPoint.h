#pragma once

#include "dMat4.h"

namespace Orvex
{
	// A point carried through world space: out of the space of from, into the space of to.
	Vec3 TransformPoint(const Vec3& point, const Mat4& from, const Mat4& to);
	dVec3 TransformPoint(const dVec3& point, const dMat4& from, const dMat4& to);
}
