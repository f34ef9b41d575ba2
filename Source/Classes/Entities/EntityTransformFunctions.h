#pragma once

#include <memory>

#include "../Math/TransformFunctions.h"

namespace Orvex
{
	class Entity;

	// The transform functions between entity spaces: an entity's space is its global matrix as it
	// is at the call, and a null entity is world space.

	Vec3 TransformPoint(const Vec3& point, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	Vec3 TransformPoint(float x, float y, float z, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	Vec3 TransformVector(const Vec3& vector, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	Vec3 TransformVector(float x, float y, float z, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	// Unit length, and (0, 0, 0) where the carried vector is zero.
	Vec3 TransformNormal(const Vec3& normal, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	Vec3 TransformNormal(float x, float y, float z, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	Quat TransformRotation(const Quat& rotation, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	Vec3 TransformRotation(const Vec3& rotation, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	Vec3 TransformRotation(float pitch, float yaw, float roll, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	Plane TransformPlane(const Plane& plane, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	Plane TransformPlane(float a, float b, float c, float d, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	// Computed in double precision from the entities' widened matrices.
	dPlane TransformPlane(const dPlane& plane, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	dPlane TransformPlane(double a, double b, double c, double d, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to);
	// Two null entities give the box back unchanged in either mode.
	Aabb TransformAABB(const Aabb& box, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to, bool precise);
}
