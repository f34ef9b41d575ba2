#pragma once

#include "Aabb.h"
#include "TransformPoint.h"
#include "dAabb.h"
#include "dPlane.h"

namespace Orvex
{
	// Values carried out of the space of from, through world space, into the space of to; an
	// identity matrix is world space. Single-precision forms compute in single precision.

	Vec3 TransformPoint(float x, float y, float z, const Mat4& from, const Mat4& to);
	dVec3 TransformPoint(double x, double y, double z, const dMat4& from, const dMat4& to);

	// Directions: translations take no part, scales do (a vector out of a space scaled by 2 doubles).
	Vec3 TransformVector(const Vec3& vector, const Mat4& from, const Mat4& to);
	Vec3 TransformVector(float x, float y, float z, const Mat4& from, const Mat4& to);
	dVec3 TransformVector(const dVec3& vector, const dMat4& from, const dMat4& to);
	dVec3 TransformVector(double x, double y, double z, const dMat4& from, const dMat4& to);

	// TransformVector made unit length by dividing by its length: a zero result has components that
	// are not numbers.
	Vec3 TransformNormal(const Vec3& normal, const Mat4& from, const Mat4& to);
	Vec3 TransformNormal(float x, float y, float z, const Mat4& from, const Mat4& to);

	// The Euler forms take and give (pitch, yaw, roll) in degrees.
	Quat TransformRotation(const Quat& rotation, const Mat4& from, const Mat4& to);
	Vec3 TransformRotation(const Vec3& rotation, const Mat4& from, const Mat4& to);
	Vec3 TransformRotation(float pitch, float yaw, float roll, const Mat4& from, const Mat4& to);
	dQuat TransformRotation(const dQuat& rotation, const dMat4& from, const dMat4& to);
	dVec3 TransformRotation(const dVec3& rotation, const dMat4& from, const dMat4& to);
	dVec3 TransformRotation(double pitch, double yaw, double roll, const dMat4& from, const dMat4& to);

	// The result has a unit normal and holds the carried points of the plane, under non-uniform
	// scales too (its normal goes through the inverse transpose).
	Plane TransformPlane(const Plane& plane, const Mat4& from, const Mat4& to);
	Plane TransformPlane(float a, float b, float c, float d, const Mat4& from, const Mat4& to);
	dPlane TransformPlane(const dPlane& plane, const dMat4& from, const dMat4& to);
	dPlane TransformPlane(double a, double b, double c, double d, const dMat4& from, const dMat4& to);

	// Precise: the box of the eight carried corners. Otherwise a cube around the carried centre
	// that holds the box, for one point's work: the box's half diagonal scaled by from, divided by
	// the smallest scale of to.
	Aabb TransformAABB(const Aabb& box, const Mat4& from, const Mat4& to, bool precise);
	// The precise box's corners alone, for a caller that widens them before the box works out its
	// centre, size and radius (Aabb::Update).
	void TransformAABBCorners(const Aabb& box, const Mat4& from, const Mat4& to, Vec3& min, Vec3& max);
	dAabb TransformAABB(const dAabb& box, const dMat4& from, const dMat4& to, bool precise);
}
