/*
 * Gives scripts the global functions that carry points, window coordinates, vectors, normals,
 * rotations, planes and boxes from one space to another. The wrappers have exact argument lists,
 * pack loose numbers into the math type where needed, and hand over to the engine function for
 * that kind of value. Except for window coordinates, every name has forms taking two entities and
 * forms taking two matrices. BindTransformFunctions groups the wrappers of one kind as overloads
 * of one script name.
 */
#include "../../Entities/Entity.h"
#include "../../Entities/EntityTransformFunctions.h"
#include "../../Window/Window.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex::Script
{
	// Named, so the helpers below cannot meet another binding's in a unity build.
	namespace TransformFunctionsBinding
	{
		using EntityRef = std::shared_ptr<Entity>;
		using ObjectRef = std::shared_ptr<Object>;

		// An object of another class stands for world space or the screen, as nil does.
		EntityRef AsEntity(const ObjectRef& object)
		{
			// The cast gives null both for a null object and for an object that is no entity, and
			// callers pass that null on as the space.
			return std::dynamic_pointer_cast<Entity>(object);
		}

		std::shared_ptr<Window> AsWindow(const ObjectRef& object)
		{
			return std::dynamic_pointer_cast<Window>(object);
		}

		Vec3 PointVec(const Vec3& p, EntityRef from, EntityRef to)
		{
			return TransformPoint(p, from, to);
		}

		Vec3 PointXYZ(float x, float y, float z, EntityRef from, EntityRef to)
		{
			return TransformPoint(Vec3(x, y, z), from, to);
		}

		Vec3 PointMatVec(const Vec3& p, const Mat4& from, const Mat4& to)
		{
			return TransformPoint(p, from, to);
		}

		Vec3 PointMatXYZ(float x, float y, float z, const Mat4& from, const Mat4& to)
		{
			return TransformPoint(Vec3(x, y, z), from, to);
		}

		// Both ends arrive as plain objects and go through AsWindow, so each may be a window or
		// null independently of the other.
		iVec2 CoordVec(const iVec2& p, ObjectRef from, ObjectRef to)
		{
			return TransformCoord(p, AsWindow(from), AsWindow(to));
		}

		iVec2 CoordXY(int32_t x, int32_t y, ObjectRef from, ObjectRef to)
		{
			return TransformCoord(x, y, AsWindow(from), AsWindow(to));
		}

		// Unlike the point forms, which take entities directly, the ends arrive as plain objects
		// here and AsEntity narrows them.
		Vec3 VectorVec(const Vec3& v, ObjectRef from, ObjectRef to)
		{
			return TransformVector(v, AsEntity(from), AsEntity(to));
		}

		Vec3 VectorXYZ(float x, float y, float z, ObjectRef from, ObjectRef to)
		{
			return TransformVector(Vec3(x, y, z), AsEntity(from), AsEntity(to));
		}

		Vec3 VectorMatVec(const Vec3& v, const Mat4& from, const Mat4& to)
		{
			return TransformVector(v, from, to);
		}

		Vec3 VectorMatXYZ(float x, float y, float z, const Mat4& from, const Mat4& to)
		{
			return TransformVector(Vec3(x, y, z), from, to);
		}

		// Scripts always divide by the length, so a zero normal gives components that are not numbers.
		Vec3 NormalVec(const Vec3& n, EntityRef from, EntityRef to)
		{
			const Vec3 v = TransformVector(n, from, to);
			// A transformed vector of (0, 3, 4) has length 5 and comes back as (0, 0.6, 0.8), so
			// scaling in the entities does not reach the result's length.
			return v / v.Length();
		}

		// Goes through NormalVec so that loose numbers are normalised by the same division.
		Vec3 NormalXYZ(float x, float y, float z, EntityRef from, EntityRef to)
		{
			return NormalVec(Vec3(x, y, z), from, to);
		}

		// The matrix forms use TransformNormal and do no division here, so entity and matrix forms
		// reach their result by different routes.
		Vec3 NormalMatVec(const Vec3& n, const Mat4& from, const Mat4& to)
		{
			return TransformNormal(n, from, to);
		}

		Vec3 NormalMatXYZ(float x, float y, float z, const Mat4& from, const Mat4& to)
		{
			return TransformNormal(Vec3(x, y, z), from, to);
		}

		Vec3 RotationEuler(const Vec3& r, EntityRef from, EntityRef to)
		{
			return TransformRotation(r, from, to);
		}

		// A quaternion goes in and a quaternion comes out; the forms taking three angles return a
		// Vec3.
		Quat RotationQuat(const Quat& q, EntityRef from, EntityRef to)
		{
			return TransformRotation(q, from, to);
		}

		Vec3 RotationXYZ(float x, float y, float z, EntityRef from, EntityRef to)
		{
			return TransformRotation(Vec3(x, y, z), from, to);
		}

		Vec3 RotationMatEuler(const Vec3& r, const Mat4& from, const Mat4& to)
		{
			return TransformRotation(r, from, to);
		}

		Quat RotationMatQuat(const Quat& q, const Mat4& from, const Mat4& to)
		{
			return TransformRotation(q, from, to);
		}

		Vec3 RotationMatXYZ(float x, float y, float z, const Mat4& from, const Mat4& to)
		{
			return TransformRotation(Vec3(x, y, z), from, to);
		}

		Plane PlaneValue(const Plane& p, EntityRef from, EntityRef to)
		{
			return TransformPlane(p, from, to);
		}

		Plane PlaneABCD(float a, float b, float c, float d, EntityRef from, EntityRef to)
		{
			return TransformPlane(Plane(a, b, c, d), from, to);
		}

		Plane PlaneMatValue(const Plane& p, const Mat4& from, const Mat4& to)
		{
			return TransformPlane(p, from, to);
		}

		Plane PlaneMatABCD(float a, float b, float c, float d, const Mat4& from, const Mat4& to)
		{
			return TransformPlane(Plane(a, b, c, d), from, to);
		}

		// The precise flag is passed through as given; neither box form supplies a default for it.
		Aabb BoxEntities(const Aabb& box, EntityRef from, EntityRef to, bool precise)
		{
			return TransformAABB(box, from, to, precise);
		}

		Aabb BoxMatrices(const Aabb& box, const Mat4& from, const Mat4& to, bool precise)
		{
			return TransformAABB(box, from, to, precise);
		}
	}

	void BindTransformFunctions(lua_State* L)
	{
		using namespace TransformFunctionsBinding;
		// The entity forms take nil for world space, so each name needs them once before its matrix forms.
		SetFunction<&PointVec, &PointXYZ, &PointMatVec, &PointMatXYZ>(L, "TransformPoint");
		SetFunction<&CoordVec, &CoordXY>(L, "TransformCoord");
		SetFunction<&VectorVec, &VectorXYZ, &VectorMatVec, &VectorMatXYZ>(L, "TransformVector");
		SetFunction<&NormalVec, &NormalXYZ, &NormalMatVec, &NormalMatXYZ>(L, "TransformNormal");
		SetFunction<&RotationEuler, &RotationQuat, &RotationXYZ, &RotationMatEuler, &RotationMatQuat, &RotationMatXYZ>(L, "TransformRotation");
		SetFunction<&PlaneValue, &PlaneABCD, &PlaneMatValue, &PlaneMatABCD>(L, "TransformPlane");
		SetFunction<&BoxEntities, &BoxMatrices>(L, "TransformAABB");
	}
}
