#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Math/Vec3.h"

struct dtCrowdAgentParams;
struct lua_State;

namespace Orvex
{
	class Entity;
	class NavMesh;

	// One member of a navigation mesh's crowd: a cylinder walking to a target over the walkable
	// surface. It mirrors its crowd member's place, works out its own velocity and heading from
	// it, and moves the entities attached to it. Positions are kept in the mesh's space; the
	// setters take world-space points. Main thread only, moved by the world's update.
	class NavAgent : public Object
	{
	public:
		// -1 while out of the crowd.
		int32_t crowdindex = -1;
		uint64_t targetref = 0;
		// Units per second, from the last two positions at a fixed 60 updates a second.
		Vec3 velocity;
		// Heading about the mesh's vertical axis, degrees.
		float rotation = 0.0f;
		std::unique_ptr<dtCrowdAgentParams> params;
		bool hastarget = false;
		std::shared_ptr<NavMesh> navmesh;
		// Held weakly; each follows the agent with the offset it recorded when attached.
		std::vector<std::weak_ptr<Entity>> entities;
		Vec3 previousposition;
		Vec3 position;
		Vec3 target;

		NavAgent();
		// Leaves the crowd.
		~NavAgent() override;

		// Joins the crowd where the agent stands; false when the crowd is full.
		virtual bool AddToCrowd();
		// The crowd update's call: position, velocity and heading from the crowd member.
		virtual void Update();
		// Into the crowd, and walking again if the crowd had given up on it.
		virtual void Resume();
		virtual void UpdateEntities();
		// Only while in the crowd; the value is not kept otherwise.
		virtual void SetMaxSpeed(float speed);
		virtual void SetMaxAcceleration(float acceleration);
		// The crowd is not told.
		virtual void SetRotation(float angle);
		// Cancels the move target.
		virtual void Stop();
		virtual void SetPosition(const Vec3& position);
		virtual void SetPosition(float x, float y, float z);
		// Asks the crowd to walk to the surface nearest the point; false when no polygon lies near
		// it or the crowd refuses.
		virtual bool Navigate(const Vec3& point);
		virtual bool Navigate(float x, float y, float z);

		// "NavAgentClass" and "CreateNavAgent".
		static void BindClass(lua_State* L);
	};

	// Radius and height 0 take the mesh's agent settings. The agent joins the crowd at its first
	// Navigate or crowd update.
	std::shared_ptr<NavAgent> CreateNavAgent(const std::shared_ptr<NavMesh>& navmesh, float radius = 0.0f, float height = 0.0f);
}
