/*
 * Carries points, vectors, normals, rotations, planes and boxes from one entity's space to
 * another's by turning both entities into matrices and handing those to the matrix overloads of
 * the same name. SpaceOf is where a null entity becomes the identity, so the functions after it
 * need no null handling of their own. Nothing is cached here: each conversion asks the entities
 * for their matrices again.
 */
#include "EntityTransformFunctions.h"

#include "Entity.h"

namespace Orvex
{
	namespace
	{
		// Returns the matrix by value, so the result stays usable whatever happens to the entity
		// afterwards.
		Mat4 SpaceOf(const std::shared_ptr<Entity>& entity)
		{
			return entity ? entity->GetMatrix(true) : IdentityMat4;
		}
	}

	Vec3 TransformPoint(const Vec3& point, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		return TransformPoint(point, SpaceOf(from), SpaceOf(to));
	}

	Vec3 TransformPoint(float x, float y, float z, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		return TransformPoint(Vec3(x, y, z), SpaceOf(from), SpaceOf(to));
	}

	Vec3 TransformVector(const Vec3& vector, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		return TransformVector(vector, SpaceOf(from), SpaceOf(to));
	}

	Vec3 TransformVector(float x, float y, float z, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		return TransformVector(Vec3(x, y, z), SpaceOf(from), SpaceOf(to));
	}

	Vec3 TransformNormal(const Vec3& normal, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		// Normalized last, because scale in either matrix changes the length: a carried vector (0,
		// 0, 2) comes back as (0, 0, 1).
		return TransformVector(normal, SpaceOf(from), SpaceOf(to)).Normalize();
	}

	Vec3 TransformNormal(float x, float y, float z, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		// Goes through the entity overload so that the normalizing happens there; the matrices
		// alone would leave the length scaled.
		return TransformNormal(Vec3(x, y, z), from, to);
	}

	Quat TransformRotation(const Quat& rotation, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		return TransformRotation(rotation, SpaceOf(from), SpaceOf(to));
	}

	Vec3 TransformRotation(const Vec3& rotation, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		return TransformRotation(rotation, SpaceOf(from), SpaceOf(to));
	}

	Vec3 TransformRotation(float pitch, float yaw, float roll, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		return TransformRotation(Vec3(pitch, yaw, roll), SpaceOf(from), SpaceOf(to));
	}

	Plane TransformPlane(const Plane& plane, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		return TransformPlane(plane, SpaceOf(from), SpaceOf(to));
	}

	Plane TransformPlane(float a, float b, float c, float d, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		return TransformPlane(Plane(a, b, c, d), SpaceOf(from), SpaceOf(to));
	}

	dPlane TransformPlane(const dPlane& plane, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		// Widening keeps the plane's double coefficients through the arithmetic, but adds no
		// precision to the matrices themselves.
		return TransformPlane(plane, dMat4(SpaceOf(from)), dMat4(SpaceOf(to)));
	}

	dPlane TransformPlane(double a, double b, double c, double d, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to)
	{
		return TransformPlane(dPlane(a, b, c, d), from, to);
	}

	Aabb TransformAABB(const Aabb& box, const std::shared_ptr<Entity>& from, const std::shared_ptr<Entity>& to, bool precise)
	{
		// Only a pair of nulls leaves early; one entity passed as both from and to still goes
		// through the matrices.
		if (!from && !to) return box;
		return TransformAABB(box, SpaceOf(from), SpaceOf(to), precise);
	}
}
