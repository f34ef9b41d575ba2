/*
 * Owns the planar or spatial kit of a world, steps it and turns kit callbacks into collision
 * records. Initialize creates the kit that the kind asks for and installs the callbacks, which
 * find their nodes through the bodies' user data. A table of responses by pair of collision types
 * decides which bodies meet. Records go into one list per kit thread, so callbacks on different
 * threads do not append to the same vector. Planar lengths are multiplied by PLANARSCALE on the
 * way into the kit and divided by it on the way out.
 */
#include "PhysicsWorld.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "PhysicsJoint.h"
#include "PhysicsParticleSystem.h"
#include "PhysicsPlayer.h"

namespace Orvex::Physics
{
	using Kit = Platform::Kit3D;
	using Kit2 = Platform::Kit2D;

	PhysicsWorld::PhysicsWorld()
	{
		classname = "PhysicsWorld";
	}

	PhysicsWorld::~PhysicsWorld() = default;

	void PhysicsWorld::SetGravity(float x, float y, float z)
	{
		// Kept even while there is no kit, because Initialize reads it when it creates the planar
		// one.
		gravity = Vec3(x, y, z);
		if (kind == PLANAR && kit2d) kit2d->SetGravity(Vec2(x, y) * PLANARSCALE);
	}

	void PhysicsWorld::Clear()
	{
		// The ground node's body lives in the planar kit, so the node is released before the kit.
		ground.reset();
		kit2d.reset();
		kit3d.reset();
	}

	// Takes the position and angle exactly as the planar kit gives them; a caller that converts
	// them first would have them scaled twice.
	Mat4 PhysicsWorld::PlanarMatrix(const Vec2& position, float angle)
	{
		Mat4 matrix;
		matrix.MakeRotationZ(angle * DEGREES);
		matrix.t = Vec4(position.x / PLANARSCALE, position.y / PLANARSCALE, 0.0f, 1.0f);
		return matrix;
	}

	void PhysicsWorld::Initialize()
	{
		// One list is in use unless a spatial kit below reports more threads.
		threadcount = 1;
		if (kind == PLANAR && !kit2d)
		{
			kit2d = std::make_unique<Kit2>(Vec2(gravity.x, gravity.y) * PLANARSCALE);
			kit2d->SetFilter([this](Kit2::Body* a, Kit2::Body* b) { return Filter(a, b); });
			kit2d->SetBeginContact([this](Kit2::Body* a, Kit2::Body* b, const Kit2::Contact& contact) { BeginContact(a, b, contact); });
			kit2d->SetAllowSleeping(true);
			// A body going takes its joints with it; their peers must stop using them.
			kit2d->SetJointDestroyed([](Kit2::Joint* joint) {
				if (auto* peer = static_cast<PhysicsJoint*>(Kit2::GetJointUserData(joint))) peer->OnPlanarJointDestroyed(joint);
			});
			ground = std::make_shared<PhysicsNode>();
			// CreateBody takes no arguments, so the node must know its world beforehand.
			ground->world = std::static_pointer_cast<PhysicsWorld>(SharedFromThis());
			ground->CreateBody();
			return;
		}
		if (kind != SPATIAL || kit3d) return;
		kit3d = std::make_unique<Kit>();
		// Leaves one hardware thread free: 8 give 7. hardware_concurrency may return 0 when the
		// count is unknown, and the lower bound turns the resulting -1 into 1.
		const int hardware = std::max(int(std::thread::hardware_concurrency()) - 1, 1);
		kit3d->SetThreadCount(std::min(hardware, kit3d->GetMaxThreadCount()));
		// Read back from the kit rather than assumed, since this count decides how many lists
		// Update adds up.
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
				// MAXTHREADS is also the limit on list slots in AddCollision, so a thread numbered
				// beyond it would have its records dropped.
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
		if (kind == PLANAR && kit2d && frequency > 0)
		{
			// The planar step gets at least one iteration even when the setting is 0.
			const int count = std::max(iterations, 1);
			kit2d->Step(1.0f / float(frequency), count, count);
			kit2d->ForEachBody([](Kit2::Body* b) {
				// Copied after the step so that each node's matrix shows where its body ended up.
				if (auto* node = static_cast<PhysicsNode*>(Kit2::GetUserData(b))) node->matrix = PlanarMatrix(Kit2::GetPosition(b), Kit2::GetAngle(b));
			});
			// One pass both steps the living systems and drops the expired ones. The locked
			// pointer keeps a system alive until its step is done.
			std::erase_if(particlesystems, [&](const std::weak_ptr<PhysicsParticleSystem>& entry) {
				const auto system = entry.lock();
				if (system) system->Step(1.0f / float(frequency), count);
				return !system;
			});
		}
		if (frequency > 0)
		{
			// Character movement is tuned to 60 steps a second: 30 gives a timescale of 2, and 120
			// gives 0.5.
			const float timescale = 60.0f / float(frequency);
			std::erase_if(characters, [timescale](const std::weak_ptr<PhysicsPlayer>& entry) {
				const auto player = entry.lock();
				if (player) player->Update(timescale);
				return !player;
			});
		}
		if (kind == SPATIAL && kit3d && frequency > 0)
		{
			// The kit's settings are touched only when they differ from the current ones.
			if (iterations != kit3d->GetIterations()) kit3d->SetIterations(iterations);
			if (substeps != kit3d->GetSubsteps()) kit3d->SetSubsteps(substeps);
			++steps;
			kit3d->Step(1.0f / float(frequency));
		}
		if (!recordstats) return;
		// Covers particle systems and characters as well as the kit step. The cast truncates, so a
		// step of 0.9 ms is recorded as 0.
		stats.physicstime = int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
		if (kind == SPATIAL && kit3d)
		{
			stats.substeps = kit3d->GetSubsteps();
			stats.iterations = kit3d->GetIterations();
		}
		// The clamp keeps the loop inside the lists whatever thread count the kit reported.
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
		// A slot outside the lists drops the record instead of writing past them.
		if (slot < 0 || slot >= MAXTHREADS) return;
		collisionlists[size_t(slot)].push_back(CollisionRecord{first->entity, second->entity, position, normal, speed, face});
	}

	void PhysicsWorld::SetCollisionResponse(int32_t a, int32_t b, int32_t response)
	{
		// The smaller type goes first in the key, so the order of the arguments does not matter:
		// (5, 2) and (2, 5) both store under {2, 5}.
		responses[{std::min(a, b), std::max(a, b)}] = response;
	}

	int32_t PhysicsWorld::GetCollisionResponse(int32_t a, int32_t b) const
	{
		const auto found = responses.find({std::min(a, b), std::max(a, b)});
		// A pair that was never set reads as 0, which Overlap and Filter both refuse, so types
		// pass through each other until a response is given.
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

	// Runs on kit threads and returns whether the pair should collide. The thread number picks the
	// record list, so it must be passed on unchanged.
	bool PhysicsWorld::Overlap(Kit::Body* a, Kit::Body* b, int thread)
	{
		auto* first = static_cast<PhysicsNode*>(Kit::GetUserData(a));
		auto* second = static_cast<PhysicsNode*>(Kit::GetUserData(b));
		if (!first || !second) return false;
		const int32_t response = GetCollisionResponse(first->collisiontype, second->collisiontype);
		if (response == 0) return false;
		if (response == RESPONSE_REPORT)
		{
			// No contact has been worked out at this stage, so the record has zero position,
			// normal and speed. It is made whatever the nodes' collisionreporting flags say.
			AddCollision(first, second, Vec3(), Vec3(), 0.0f, 0, thread);
			return false;
		}
		// A body touching a resting controller wakes it for the next step.
		for (PhysicsNode* node : {first, second})
		{
			// The cast below is valid only for characters, so this check has to come first.
			if (!node->IsCharacter()) continue;
			auto* player = static_cast<PhysicsPlayer*>(node);
			// Several kit threads may find bodies touching the same controller at once, so the
			// flag is written inside the kit's critical section.
			kit3d->Critical(thread, [player] { player->settled = false; });
		}
		return true;
	}

	bool PhysicsWorld::Filter(Kit2::Body* a, Kit2::Body* b)
	{
		const auto* first = static_cast<const PhysicsNode*>(Kit2::GetUserData(a));
		const auto* second = static_cast<const PhysicsNode*>(Kit2::GetUserData(b));
		if (!first || !second) return false;
		const int32_t response = GetCollisionResponse(first->collisiontype, second->collisiontype);
		// Returning here leaves the sensor flags of both bodies as they were.
		if (response == 0) return false;
		Kit2::SetSensor(a, response == RESPONSE_SENSOR);
		Kit2::SetSensor(b, response == RESPONSE_SENSOR);
		return true;
	}

	void PhysicsWorld::BeginContact(Kit2::Body* a, Kit2::Body* b, const Kit2::Contact& contact)
	{
		// Counts each contact that begins, including those the check below keeps out of the
		// records.
		++stats.collisions;
		const auto* first = static_cast<const PhysicsNode*>(Kit2::GetUserData(a));
		const auto* second = static_cast<const PhysicsNode*>(Kit2::GetUserData(b));
		if (!first || !second || !(first->collisionreporting || second->collisionreporting)) return;
		AddCollision(first, second, Vec3(contact.point.x, contact.point.y, 0.0f) / PLANARSCALE, Vec3(contact.normal.x, contact.normal.y, 0.0f),
			contact.tangentSpeed, 0, 0);
	}

	void PhysicsWorld::ProcessContact(Kit::Body* a, Kit::Body* b, Kit::Contact& contact, int thread)
	{
		const auto* first = static_cast<const PhysicsNode*>(Kit::GetUserData(a));
		const auto* second = static_cast<const PhysicsNode*>(Kit::GetUserData(b));
		if (!first || !second) return;
		// The lower value of the two bodies wins: elasticities of 0.2 and 0.8 give 0.2, so one
		// dull or slippery body is enough to make the whole contact so.
		contact.SetElasticity(std::min(first->elasticity, second->elasticity));
		contact.SetFriction(std::min(first->staticfriction, second->staticfriction), std::min(first->kineticfriction, second->kineticfriction));
		// One reporting body is enough to record the contact for the pair.
		if (first->collisionreporting || second->collisionreporting)
		{
			AddCollision(first, second, contact.position, contact.normal, contact.normalSpeed, contact.face, thread);
		}
	}
}
