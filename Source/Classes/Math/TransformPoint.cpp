/*
 * Multiplies a point by from to reach world space, then by the inverse of to; a matrix equal to
 * identity costs no product.
 */
#include "TransformPoint.h"

namespace Orvex
{
	Vec3 TransformPoint(const Vec3& point, const Mat4& from, const Mat4& to)
	{
		Vec3 world = from == IdentityMat4 ? point : from * point;
		return to == IdentityMat4 ? world : to.Inverse() * world;
	}

	dVec3 TransformPoint(const dVec3& point, const dMat4& from, const dMat4& to)
	{
		const dMat4 identity;
		const dVec3 world = from == identity ? point : from * point;
		return to == identity ? world : to.Inverse() * world;
	}
}
