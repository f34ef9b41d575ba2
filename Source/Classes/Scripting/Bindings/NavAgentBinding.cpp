#include <lua.hpp>

#include "../../Physics/NavAgent.h"
#include "../../Physics/NavMesh.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		bool NavAgentBindingNavigate3(NavAgent& agent, float x, float y, float z)
		{
			return agent.Navigate(x, y, z);
		}

		bool NavAgentBindingNavigate(NavAgent& agent, const Vec3& point)
		{
			return agent.Navigate(point);
		}

		void NavAgentBindingSetPosition3(NavAgent& agent, float x, float y, float z)
		{
			agent.SetPosition(x, y, z);
		}

		void NavAgentBindingSetPosition(NavAgent& agent, const Vec3& point)
		{
			agent.SetPosition(point);
		}

		void NavAgentBindingSetRotation(NavAgent& agent, float angle)
		{
			agent.SetRotation(angle);
		}

		// Mesh space, as the agent keeps them.
		Vec3 NavAgentBindingPosition(const NavAgent& agent)
		{
			return agent.position;
		}

		Vec3 NavAgentBindingVelocity(const NavAgent& agent)
		{
			return agent.velocity;
		}

		float NavAgentBindingRotation(const NavAgent& agent)
		{
			return agent.rotation;
		}

		std::shared_ptr<NavAgent> NavAgentBindingCreate(std::shared_ptr<NavMesh> mesh)
		{
			return CreateNavAgent(mesh, 0.0f, 0.0f);
		}

		std::shared_ptr<NavAgent> NavAgentBindingCreateSized(std::shared_ptr<NavMesh> mesh, float radius, float height)
		{
			return CreateNavAgent(mesh, radius, height);
		}
	}

	void NavAgent::BindClass(lua_State* L)
	{
		Script::Usertype<NavAgent> type(L, "NavAgentClass");
		type.Base<Object>();
		type.Constructors<NavAgent()>();
		type.Method<&NavAgentBindingNavigate3, &NavAgentBindingNavigate>("Navigate");
		type.Method<&NavAgentBindingSetPosition3, &NavAgentBindingSetPosition>("SetPosition");
		type.Method<&NavAgentBindingSetRotation>("SetRotation");
		type.Property<&NavAgentBindingPosition, &NavAgentBindingSetPosition>("position");
		type.Property<&NavAgentBindingRotation, &NavAgentBindingSetRotation>("rotation");
		type.Property<&NavAgentBindingVelocity>("velocity");
		Script::SetFunction<&NavAgentBindingCreate, &NavAgentBindingCreateSized>(L, "CreateNavAgent");
	}
}
