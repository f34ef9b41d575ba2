/*
 * Keeps an agent in step with its member in a Detour crowd. The agent holds its NavMesh strongly
 * while the mesh lists it weakly, so the crowd outlives the agents in it. The mesh steps the crowd
 * and then calls Update, which reads the member's place, derives velocity and heading, and moves
 * the attached entities. Commands go the other way, from Navigate, Stop and the setters to the
 * crowd. A crowdindex other than -1 implies a mesh with a crowd, which the methods rely on when
 * they use both unchecked.
 */
#include "NavAgent.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

#include "../Entities/Entity.h"
#include "../Math/MathFunctions.h"
#include "../Math/TransformFunctions.h"
#include "NavMesh.h"

namespace Orvex
{
	NavAgent::NavAgent() : params(std::make_unique<dtCrowdAgentParams>())
	{
		classname = "NavAgent";
		*params = dtCrowdAgentParams();
	}

	NavAgent::~NavAgent()
	{
		if (crowdindex != -1 && navmesh && navmesh->crowd != nullptr) navmesh->crowd->removeAgent(crowdindex);
	}

	std::shared_ptr<NavAgent> CreateNavAgent(const std::shared_ptr<NavMesh>& navmesh, float radius, float height)
	{
		auto agent = std::make_shared<NavAgent>();
		agent->navmesh = navmesh;
		dtCrowdAgentParams& p = *agent->params;
		p = dtCrowdAgentParams();
		p.radius = radius;
		p.height = height;
		if (navmesh)
		{
			if (p.radius == 0.0f) p.radius = navmesh->agentradius;
			if (p.height == 0.0f) p.height = navmesh->agentheight;
		}
		p.maxAcceleration = 16.0f;
		p.maxSpeed = 3.5f;
		p.updateFlags = DT_CROWD_ANTICIPATE_TURNS;
		// Only listed here, not yet in the crowd: the list is what brings the agent its Update
		// calls.
		if (navmesh) navmesh->agents.push_back(agent);
		return agent;
	}

	bool NavAgent::AddToCrowd()
	{
		if (crowdindex != -1) return true;
		if (!navmesh || navmesh->crowd == nullptr) return false;
		// The ranges follow the radius: 0.5 gives a query range of 6, an optimization range of 15
		// and a weight of 0.25.
		params->collisionQueryRange = params->radius * 12.0f;
		params->pathOptimizationRange = params->radius * 30.0f;
		params->separationWeight = params->radius * params->radius;
		previousposition = position;
		// The crowd reads three floats from &position.x, so x, y and z must lie next to each other
		// in Vec3. It answers -1 when it has no free place.
		crowdindex = navmesh->crowd->addAgent(&position.x, params.get());
		return crowdindex != -1;
	}

	void NavAgent::Update()
	{
		if (crowdindex == -1)
		{
			// The first call only joins; there is no crowd movement to read until the next one.
			AddToCrowd();
			return;
		}
		const dtCrowdAgent* member = navmesh->crowd->getAgent(crowdindex);
		position = Vec3(member->npos[0], member->npos[1], member->npos[2]);
		// A fixed factor: at another update rate the figure is off by that ratio.
		velocity = (position - previousposition) * 60.0f;
		previousposition = position;
		// Below this speed the heading is kept, as the direction of a tiny movement says little.
		// At the factor of 60 the limit is about 0.004 units per update.
		if (velocity.Length() > 0.25f)
		{
			const Vec3 d = velocity.Normalize();
			// Taken from x over z, so moving along +z is 0 degrees and along +x is 90.
			const float heading = float(std::atan2(double(d.x), double(d.z)) * 57.29578);
			rotation = MixAngle(heading, rotation, 0.05f);
		}
		UpdateEntities();
	}

	void NavAgent::UpdateEntities()
	{
		for (auto it = entities.begin(); it != entities.end();)
		{
			const auto entity = it->lock();
			if (!entity)
			{
				it = entities.erase(it);
				continue;
			}
			const Mat4& offset = entity->agentOffset;
			const Mat4 placement = navmesh ? navmesh->matrix : Mat4();
			// The offset's position is added after the change into world space, so it is measured
			// along the world's axes.
			const Vec3 p = TransformPoint(position, placement, Mat4()) + offset.GetPosition();
			entity->SetPosition(p, true);
			const Quat q = TransformRotation(Quat(Vec3(0.0f, rotation, 0.0f)), placement, Mat4());
			entity->SetRotation(q * offset.GetQuaternion(), true);
			++it;
		}
	}

	void NavAgent::Resume()
	{
		AddToCrowd();
		if (crowdindex == -1) return;
		dtCrowdAgent* member = navmesh->crowd->getEditableAgent(crowdindex);
		// The crowd passes over members in the invalid state, so a target alone would not get such
		// an agent moving.
		if (member != nullptr && member->state == DT_CROWDAGENT_STATE_INVALID) member->state = DT_CROWDAGENT_STATE_WALKING;
	}

	void NavAgent::Stop()
	{
		if (crowdindex != -1) navmesh->crowd->resetMoveTarget(crowdindex);
	}

	void NavAgent::SetMaxSpeed(float speed)
	{
		if (crowdindex == -1) return;
		params->maxSpeed = speed;
		navmesh->crowd->updateAgentParameters(crowdindex, params.get());
	}

	void NavAgent::SetMaxAcceleration(float acceleration)
	{
		if (crowdindex == -1) return;
		params->maxAcceleration = acceleration;
		navmesh->crowd->updateAgentParameters(crowdindex, params.get());
	}

	void NavAgent::SetRotation(float angle)
	{
		rotation = angle;
		UpdateEntities();
	}

	void NavAgent::SetPosition(const Vec3& point)
	{
		SetPosition(point.x, point.y, point.z);
	}

	void NavAgent::SetPosition(float x, float y, float z)
	{
		Stop();
		// From world space into the mesh's, where the crowd and the stored positions live.
		const Vec3 p = TransformPoint(Vec3(x, y, z), Mat4(), navmesh ? navmesh->matrix : Mat4());
		if (crowdindex != -1)
		{
			dtCrowdAgent* member = navmesh->crowd->getEditableAgent(crowdindex);
			const Vec3 at(member->npos[0], member->npos[1], member->npos[2]);
			const Vec3 d = at - p;
			if (std::abs(d.x) >= 0.001f || std::abs(d.y) >= 0.001f || std::abs(d.z) >= 0.001f)
			{
				// Both are set so that the jump is not taken for movement: 10 units in one update
				// would read as a velocity of 600.
				position = previousposition = p;
				navmesh->crowd->removeAgent(crowdindex);
				// Has to be -1 before AddToCrowd, which otherwise takes the agent for a member and
				// returns at once. Joining anew lets the crowd find the polygon under the new
				// place.
				crowdindex = -1;
				AddToCrowd();
				UpdateEntities();
				return;
			}
			// For a shift below 0.001 on every axis the member stays and is only set down and
			// halted.
			std::copy_n(&p.x, 3, member->npos);
			std::copy_n(&p.x, 3, member->targetPos);
			std::fill_n(member->dvel, 3, 0.0f);
			std::fill_n(member->nvel, 3, 0.0f);
			std::fill_n(member->vel, 3, 0.0f);
			Resume();
		}
		position = previousposition = p;
		UpdateEntities();
	}

	bool NavAgent::Navigate(const Vec3& point)
	{
		return Navigate(point.x, point.y, point.z);
	}

	bool NavAgent::Navigate(float x, float y, float z)
	{
		if (!AddToCrowd()) return false;
		const Vec3 p = TransformPoint(Vec3(x, y, z), Mat4(), navmesh->matrix);
		Resume();
		dtQueryFilter filter;
		// The same flag NavMesh's own queries ask for, so agents and plotted paths use the same
		// polygons.
		filter.setIncludeFlags(1);
		const double radius = double(std::max(params->radius, navmesh->agentradius));
		const double height = double(std::max(navmesh->agentheight, params->height));
		// How far from the point a polygon may lie on each side: a radius of 0.5 searches 1.005
		// units sideways.
		const float extents[3] = {float(radius * 2.01), float(height * 2.01), float(radius * 2.01)};
		hastarget = false;
		dtPolyRef ref = 0;
		float nearest[3];
		// Detour reports success even when the box holds no polygon; only a ref of 0 shows it.
		if (navmesh->query == nullptr || dtStatusFailed(navmesh->query->findNearestPoly(&p.x, extents, &filter, &ref, nearest)) || ref == 0) return false;
		targetref = ref;
		if (!navmesh->crowd->requestMoveTarget(crowdindex, ref, nearest)) return false;
		target = Vec3(nearest[0], nearest[1], nearest[2]);
		hastarget = true;
		return true;
	}
}
