#include "PhysicsWorld.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "PhysicsNode.h"

namespace Orvex::Physics
{
	using Kit = Platform::Kit3D;

	PhysicsWorld::PhysicsWorld()
	{
		classname = "PhysicsWorld";
	}

	PhysicsWorld::~PhysicsWorld() = default;

	void PhysicsWorld::SetGravity(float x, float y, float z)
	{
		gravity = Vec3(x, y, z);
	}

	void PhysicsWorld::Clear()
	{
		kit3d.reset();
	}

	void PhysicsWorld::Initialize()
	{
		threadcount = 1;
		if (kind != SPATIAL || kit3d) return;
		kit3d = std::make_unique<Kit>();
		const int hardware = std::max(int(std::thread::hardware_concurrency()) - 1, 1);
		kit3d->SetThreadCount(std::min(hardware, kit3d->GetMaxThreadCount()));
		threadcount = kit3d->GetThreadCount();
		kit3d->SetOverlapCallback([this](Kit::Body* a, Kit::Body* b, int thread) { return Overlap(a, b, thread); });
		kit3d->SetContactCallback([this](Kit::Body* a, Kit::Body* b, Kit::Contact& contact, int thread) { ProcessContact(a, b, contact, thread); });
	}

	void PhysicsWorld::Update(int32_t iterations, int32_t substeps, int32_t threads, int32_t frequency)
	{
		stats.Clear();
		if (kind == SPATIAL && kit3d)
		{
			if (threads > 0)
			{
				const int wanted = std::min({threads, kit3d->GetMaxThreadCount(), MAXTHREADS});
				if (wanted != kit3d->GetThreadCount())
				{
					kit3d->SetThreadCount(wanted);
					threadcount = kit3d->GetThreadCount();
				}
			}
			stats.threads = kit3d->GetThreadCount();
		}
		const auto start = std::chrono::steady_clock::now();
		if (kind == SPATIAL && kit3d && frequency > 0)
		{
			if (iterations != kit3d->GetIterations()) kit3d->SetIterations(iterations);
			if (substeps != kit3d->GetSubsteps()) kit3d->SetSubsteps(substeps);
			kit3d->Step(1.0f / float(frequency));
		}
		if (!recordstats) return;
		stats.physicstime = int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
		if (kind == SPATIAL && kit3d)
		{
			stats.substeps = kit3d->GetSubsteps();
			stats.iterations = kit3d->GetIterations();
		}
		const size_t used = size_t(std::clamp(threadcount, 1, MAXTHREADS));
		for (size_t n = 0; n < used; ++n)
		{
			stats.activebodies += int32_t(movedbodies[n].size());
			stats.collisions += int32_t(collisionlists[n].size());
		}
	}

	void PhysicsWorld::AddCollision(const PhysicsNode* first, const PhysicsNode* second, const Vec3& position, const Vec3& normal, float speed, int32_t face,
		int32_t slot)
	{
		if (slot < 0 || slot >= MAXTHREADS) return;
		collisionlists[size_t(slot)].push_back(CollisionRecord{first->entity, second->entity, position, normal, speed, face});
	}

	void PhysicsWorld::SetCollisionResponse(int32_t a, int32_t b, int32_t response)
	{
		responses[{std::min(a, b), std::max(a, b)}] = response;
	}

	int32_t PhysicsWorld::GetCollisionResponse(int32_t a, int32_t b) const
	{
		const auto found = responses.find({std::min(a, b), std::max(a, b)});
		return found == responses.end() ? 0 : found->second;
	}

	void PhysicsWorld::ClearCollisionResponses()
	{
		responses.clear();
	}

	void PhysicsWorld::RecordStats(bool on)
	{
		recordstats = on;
	}

	bool PhysicsWorld::Overlap(Kit::Body* a, Kit::Body* b, int thread)
	{
		const auto* first = static_cast<const PhysicsNode*>(Kit::GetUserData(a));
		const auto* second = static_cast<const PhysicsNode*>(Kit::GetUserData(b));
		if (!first || !second) return false;
		const int32_t response = GetCollisionResponse(first->collisiontype, second->collisiontype);
		if (response == 0) return false;
		if (response == RESPONSE_REPORT)
		{
			AddCollision(first, second, Vec3(), Vec3(), 0.0f, 0, thread);
			return false;
		}
		return true;
	}

	void PhysicsWorld::ProcessContact(Kit::Body* a, Kit::Body* b, Kit::Contact& contact, int thread)
	{
		const auto* first = static_cast<const PhysicsNode*>(Kit::GetUserData(a));
		const auto* second = static_cast<const PhysicsNode*>(Kit::GetUserData(b));
		if (!first || !second) return;
		contact.SetElasticity(std::min(first->elasticity, second->elasticity));
		contact.SetFriction(std::min(first->staticfriction, second->staticfriction), std::min(first->kineticfriction, second->kineticfriction));
		if (first->collisionreporting || second->collisionreporting)
		{
			AddCollision(first, second, contact.position, contact.normal, contact.normalSpeed, contact.face, thread);
		}
	}
}
