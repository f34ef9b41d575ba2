#include <stdexcept>

#include <lua.hpp>

#include "../../Entities/Entity.h"
#include "../../Physics/Joint.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		// Entities reach scripts as the objects they are.
		std::shared_ptr<Object> JointBindingChild(Joint& joint)
		{
			return joint.child.lock();
		}

		std::shared_ptr<Object> JointBindingParent(Joint& joint)
		{
			return joint.parent.lock();
		}

		std::shared_ptr<Entity> JointBindingEntity(const std::shared_ptr<Object>& object)
		{
			return std::dynamic_pointer_cast<Entity>(object);
		}

		void JointBindingSetLimits(Joint& joint, float low, float high)
		{
			joint.SetLimits(low, high);
		}

		Vec2 JointBindingGetLimits(Joint& joint)
		{
			return joint.GetLimits();
		}

		// Raises when the parent is nil: a hinge between two bodies needs both ends named.
		std::shared_ptr<Joint> JointBindingHinge(float x, float y, float z, float px, float py, float pz, std::shared_ptr<Object> child,
			std::shared_ptr<Object> parent)
		{
			const auto entity = JointBindingEntity(parent);
			if (!entity) throw std::runtime_error("CreateHingeJoint: parent must be an entity");
			return CreateHingeJoint(x, y, z, px, py, pz, JointBindingEntity(child), entity);
		}

		// Seven arguments: the entity hinged to the world.
		std::shared_ptr<Joint> JointBindingHingeToWorld(float x, float y, float z, float px, float py, float pz, std::shared_ptr<Object> entity)
		{
			return CreateHingeJoint(x, y, z, px, py, pz, nullptr, JointBindingEntity(entity));
		}

		std::shared_ptr<Joint> JointBindingKinematic(float x, float y, float z, std::shared_ptr<Object> entity)
		{
			return CreateKinematicJoint(x, y, z, JointBindingEntity(entity));
		}

		std::shared_ptr<Joint> JointBindingKinematicAt(const Vec3& position, std::shared_ptr<Object> entity)
		{
			return CreateKinematicJoint(position, JointBindingEntity(entity));
		}

		std::shared_ptr<Joint> JointBindingPlane(float x, float y, float z, float nx, float ny, float nz, std::shared_ptr<Object> child,
			std::shared_ptr<Object> parent)
		{
			return CreatePlaneJoint(x, y, z, nx, ny, nz, JointBindingEntity(child), JointBindingEntity(parent));
		}
	}

	void Joint::BindClass(lua_State* L)
	{
		Script::Usertype<Joint> type(L, "Joint");
		type.Base<Object>();
		// Called as a function, the type makes a bare joint: no bodies, nothing posted.
		type.Constructors<Joint()>();
		type.Method<&JointBindingGetLimits>("GetLimits");
		type.Method<&JointBindingSetLimits>("SetLimits");
		type.Property<&JointBindingChild>("child");
		type.Property<&JointBindingParent>("parent");
		Script::SetFunction<&JointBindingHinge, &JointBindingHingeToWorld>(L, "CreateHingeJoint");
		Script::SetFunction<&JointBindingKinematic, &JointBindingKinematicAt>(L, "CreateKinematicJoint");
		Script::SetFunction<&JointBindingPlane>(L, "CreatePlaneJoint");
	}
}
