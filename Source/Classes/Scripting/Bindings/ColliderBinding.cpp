/*
 * Gives Lua scripts the Collider class and the global functions that create colliders from shapes,
 * meshes and models or load them from a path. A C++ function pointer carries neither default
 * arguments nor an overload set, so for each argument list a script may use there is a small
 * function here with exactly that signature. Collider::BindClass groups these functions under one
 * Lua name per shape or task, and a call runs from that name through the adapter to the engine's
 * Create or Load function. The adapters keep no state and pass their arguments on unchecked.
 */
#include <lua.hpp>

#include "../../Models/Mesh.h"
#include "../../Models/Model.h"
#include "../../Physics/Collider.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		// Script forms fill what they leave out with 0.
		std::shared_ptr<Collider> ColliderBindingBox3(float w, float h, float d)
		{
			return CreateBoxCollider(w, h, d);
		}

		std::shared_ptr<Collider> ColliderBindingBox6(float w, float h, float d, float x, float y, float z)
		{
			return CreateBoxCollider(w, h, d, x, y, z);
		}

		std::shared_ptr<Collider> ColliderBindingBox9(float w, float h, float d, float x, float y, float z, float pitch, float yaw, float roll)
		{
			return CreateBoxCollider(w, h, d, x, y, z, pitch, yaw, roll);
		}

		std::shared_ptr<Collider> ColliderBindingBoxSize(const Vec3& size)
		{
			return CreateBoxCollider(size);
		}

		std::shared_ptr<Collider> ColliderBindingBoxOffset(const Vec3& size, const Vec3& offset)
		{
			return CreateBoxCollider(size, offset);
		}

		std::shared_ptr<Collider> ColliderBindingBoxRotation(const Vec3& size, const Vec3& offset, const Vec3& rotation)
		{
			return CreateBoxCollider(size, offset, rotation);
		}

		// Builds the five script forms once for shapes that are made from a radius and a height.
		// Make is a template argument, not a member, so Two, Five and the others stay plain static
		// functions whose addresses can be registered, with a separate set for each Make.
		// Offset(1, 2, {0, 3, 0}), for instance, becomes Make(1, 2, 0, 3, 0, 0, 0, 0).
		template <std::shared_ptr<Collider> (*Make)(float, float, float, float, float, float, float, float)>
		struct ColliderBindingRound
		{
			static std::shared_ptr<Collider> Two(float radius, float height) { return Make(radius, height, 0, 0, 0, 0, 0, 0); }
			static std::shared_ptr<Collider> Five(float radius, float height, float x, float y, float z) { return Make(radius, height, x, y, z, 0, 0, 0); }
			static std::shared_ptr<Collider> Eight(float radius, float height, float x, float y, float z, float pitch, float yaw, float roll)
			{
				return Make(radius, height, x, y, z, pitch, yaw, roll);
			}
			static std::shared_ptr<Collider> Offset(float radius, float height, const Vec3& offset)
			{
				return Make(radius, height, offset.x, offset.y, offset.z, 0, 0, 0);
			}
			static std::shared_ptr<Collider> Rotation(float radius, float height, const Vec3& offset, const Vec3& rotation)
			{
				// A rotation vector is read as x for pitch, y for yaw and z for roll, matching the
				// order of Eight.
				return Make(radius, height, offset.x, offset.y, offset.z, rotation.x, rotation.y, rotation.z);
			}
		};

		// Fixes the exact eight-float signature that the Make parameter of ColliderBindingRound
		// asks for; the cone below needs the same.
		std::shared_ptr<Collider> ColliderBindingCylinder(float r, float h, float x, float y, float z, float pitch, float yaw, float roll)
		{
			return CreateCylinderCollider(r, h, x, y, z, pitch, yaw, roll);
		}

		std::shared_ptr<Collider> ColliderBindingCone(float r, float h, float x, float y, float z, float pitch, float yaw, float roll)
		{
			return CreateConeCollider(r, h, x, y, z, pitch, yaw, roll);
		}

		using ColliderBindingCylinders = ColliderBindingRound<&ColliderBindingCylinder>;
		using ColliderBindingCones = ColliderBindingRound<&ColliderBindingCone>;

		std::shared_ptr<Collider> ColliderBindingSphere1(float radius)
		{
			return CreateSphereCollider(radius);
		}

		std::shared_ptr<Collider> ColliderBindingSphere4(float radius, float x, float y, float z)
		{
			return CreateSphereCollider(radius, x, y, z);
		}

		std::shared_ptr<Collider> ColliderBindingSphereOffset(float radius, const Vec3& offset)
		{
			return CreateSphereCollider(radius, offset);
		}

		std::shared_ptr<Collider> ColliderBindingHullMesh(std::shared_ptr<Mesh> mesh)
		{
			return CreateConvexHullCollider(mesh);
		}

		std::shared_ptr<Collider> ColliderBindingHullModel(std::shared_ptr<Model> model)
		{
			return CreateConvexHullCollider(model);
		}
	}

	namespace
	{
		std::shared_ptr<Collider> ColliderBindingLoad2(const WString& path, int32_t flags)
		{
			return LoadCollider(path, flags);
		}

		// Leaves the flags to the default of LoadCollider instead of naming a number here.
		std::shared_ptr<Collider> ColliderBindingLoad1(const WString& path)
		{
			return LoadCollider(path);
		}
	}

	void Collider::BindClass(lua_State* L)
	{
		Script::Usertype<Collider> type(L, "Collider");
		type.Base<Asset>().Base<Object>();
		type.Constructors<Collider()>();
		// Box3 and BoxRotation both take three arguments, so the argument types, numbers against
		// vectors, tell them apart and not the count alone.
		Script::SetFunction<&ColliderBindingBox9, &ColliderBindingBox6, &ColliderBindingBox3, &ColliderBindingBoxRotation, &ColliderBindingBoxOffset,
			&ColliderBindingBoxSize>(L, "CreateBoxCollider");
		Script::SetFunction<&ColliderBindingCylinders::Eight, &ColliderBindingCylinders::Five, &ColliderBindingCylinders::Two,
			&ColliderBindingCylinders::Rotation, &ColliderBindingCylinders::Offset>(L, "CreateCylinderCollider");
		Script::SetFunction<&ColliderBindingCones::Eight, &ColliderBindingCones::Five, &ColliderBindingCones::Two, &ColliderBindingCones::Rotation,
			&ColliderBindingCones::Offset>(L, "CreateConeCollider");
		Script::SetFunction<&ColliderBindingSphere4, &ColliderBindingSphere1, &ColliderBindingSphereOffset>(L, "CreateSphereCollider");
		Script::SetFunction<&ColliderBindingHullMesh, &ColliderBindingHullModel>(L, "CreateConvexHullCollider");
		Script::SetFunction<&ColliderBindingLoad2, &ColliderBindingLoad1>(L, "LoadCollider");
	}
}
