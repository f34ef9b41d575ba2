/*
 * Steps one world for each submitted batch and packs the outcome into a result. Settings arrive as
 * a queued command, Update passes them to the world's step, and Gather then empties the world's
 * per-thread lists into descriptions and collision records. Planar worlds are also read directly
 * from their kit by GatherPlanar. Once the base Update has succeeded, one result is queued whether
 * the step ran, failed or had no kit to run on.
 */
#include "PhysicsThreadManager.h"

#include <exception>
#include <set>
#include <string>

#include "../Files/Print.h"
#include "PhysicsDescription.h"
#include "PhysicsJoint.h"
#include "PhysicsNode.h"
#include "PhysicsThreadResult.h"
#include "PhysicsWorld.h"

namespace Orvex::Physics
{
	PhysicsThreadManager::PhysicsThreadManager()
	{
		classname = "PhysicsThreadManager";
		resultmode = WAITEDRESULTS;
	}

	PhysicsThreadManager::~PhysicsThreadManager() = default;

	void PhysicsThreadManager::BeforeCommands() {}

	void PhysicsThreadManager::AfterCommands() {}

	void PhysicsThreadManager::PostSettings(int64_t frame, int32_t frequency, int32_t threads, int32_t iterations, int32_t substeps)
	{
		// The command shares ownership of the manager, so it stays valid until it runs. The values
		// are captured by copy and reach the fields only then, in turn with the other queued
		// commands.
		auto self = std::static_pointer_cast<PhysicsThreadManager>(SharedFromThis());
		AddCommand([self, frame, frequency, threads, iterations, substeps] {
			self->frame = frame;
			self->frequency = frequency;
			self->threads = threads;
			self->iterations = iterations;
			self->substeps = substeps;
		});
	}

	bool PhysicsThreadManager::Update(bool wait)
	{
		if (!ThreadManager::Update(true)) return false;
		if (!world || world->kind == PhysicsWorld::NOKIT)
		{
			// With nothing to step, a null result still answers the batch.
			AddResult(nullptr);
			return true;
		}
		std::shared_ptr<PhysicsThreadResult> result;
		try
		{
			world->Update(iterations, substeps, threads, frequency);
			result = Gather();
		}
		catch (const std::exception& e)
		{
			// The world waits for one result per batch, so a failed step still answers, empty.
			Print(std::string(e.what()), false);
			// A failure can leave these lists full or half emptied. Without clearing them, the
			// next result would report this batch's bodies, joints and contacts again.
			for (auto& list : world->movedbodies) list.clear();
			for (auto& list : world->movedjoints) list.clear();
			for (auto& list : world->collisionlists) list.clear();
		}
		AddResult(result);
		return true;
	}

	void PhysicsThreadManager::GatherPlanar(PhysicsThreadResult& result)
	{
		using Kit2 = Platform::Kit2D;
		// The planar kit says which bodies are awake, so those are the moving ones.
		world->kit2d->ForEachBody([&](Kit2::Body* b) {
			const auto* node = static_cast<const PhysicsNode*>(Kit2::GetUserData(b));
			if (!node || !Kit2::IsAwake(b)) return;
			auto description = std::make_shared<PhysicsBodyDescription>();
			description->entity = node->entity;
			description->position = Kit2::GetPosition(b) / PhysicsWorld::PLANARSCALE;
			description->rotation = Kit2::GetAngle(b) * PhysicsWorld::DEGREES;
			description->matrix = PhysicsWorld::PlanarMatrix(Kit2::GetPosition(b), Kit2::GetAngle(b));
			// Velocity is a length per second, so it is divided by the planar scale just as the
			// position is; the angular speed below needs only the change to degrees.
			const Vec2 velocity = Kit2::GetVelocity(b) / PhysicsWorld::PLANARSCALE;
			description->velocity = Vec3(velocity.x, velocity.y, 0.0f);
			description->omega = Vec3(0.0f, 0.0f, Kit2::GetOmega(b) * PhysicsWorld::DEGREES);
			description->crouched = node->GetCrouched();
			result.descriptions.push_back(std::move(description));
		});
		world->kit2d->ForEachContact([&](Kit2::Body* a, Kit2::Body* b, const Kit2::Contact& contact) {
			// Counted before the reporting check, so the figure includes contacts that produce no
			// record.
			++world->stats.collisions;
			const auto* first = static_cast<const PhysicsNode*>(Kit2::GetUserData(a));
			const auto* second = static_cast<const PhysicsNode*>(Kit2::GetUserData(b));
			if (!first || !second || !(first->collisionreporting || second->collisionreporting)) return;
			// The point is scaled back to world units while the normal, a direction, is not. Slot
			// 0 is emptied later in the same Gather, so these records join this result.
			world->AddCollision(first, second, Vec3(contact.point.x, contact.point.y, 0.0f) / PhysicsWorld::PLANARSCALE,
				Vec3(contact.normal.x, contact.normal.y, 0.0f), 0.0f, 0, 0);
		});
		// Each joint once, by its main constraint: the angle between its two bodies.
		world->kit2d->ForEachJoint([&](Kit2::Joint* joint) {
			auto* peer = static_cast<PhysicsJoint*>(Kit2::GetJointUserData(joint));
			// A peer can be met through a constraint other than its main one; skipping those
			// avoids a second description.
			if (!peer || peer->primary != joint) return;
			// Bodies A and B turned by 30 and 50 degrees report 20.
			peer->reported = (Kit2::GetAngle(Kit2::GetJointBodyB(joint)) - Kit2::GetAngle(Kit2::GetJointBodyA(joint))) * PhysicsWorld::DEGREES;
			auto description = std::make_shared<PhysicsJointDescription>();
			description->joint = peer->joint;
			description->value = peer->reported;
			result.descriptions.push_back(std::move(description));
		});
	}

	std::shared_ptr<PhysicsThreadResult> PhysicsThreadManager::Gather()
	{
		auto result = std::make_shared<PhysicsThreadResult>();
		result->frame = frame;
		// Must come before the collision lists are drained below, because it adds records to them.
		if (world->kind == PhysicsWorld::PLANAR && world->kit2d) GatherPlanar(*result);
		// Several kit threads may have moved one body: each node is described once.
		std::set<PhysicsNode*> moved;
		for (auto& list : world->movedbodies)
		{
			// The set orders nodes by address, so the order of the descriptions can differ between
			// runs.
			moved.insert(list.begin(), list.end());
			list.clear();
		}
		// The world's Update has already added up raw list sizes, which count a body once for each
		// list it is in. Starting again from zero counts it once: a body moved by two threads adds
		// 1 here, not 2.
		world->stats.activebodies = 0;
		for (PhysicsNode* node : moved)
		{
			if (world->recordstats) ++world->stats.activebodies;
			auto description = std::make_shared<PhysicsBodyDescription>();
			description->entity = node->entity;
			description->matrix = node->matrix;
			// These getters are virtual, so a character answers with its controller's own velocity
			// and state.
			description->velocity = node->GetVelocity();
			description->omega = node->GetOmega();
			description->airborne = node->GetAirborne();
			description->crouched = node->GetCrouched();
			result->descriptions.push_back(std::move(description));
		}
		world->stats.activejoints = 0;
		for (auto& joints : world->movedjoints)
		{
			// Joints are not merged as bodies are: each entry in a list yields its own
			// description.
			for (PhysicsJoint* joint : joints)
			{
				if (world->recordstats) ++world->stats.activejoints;
				auto description = std::make_shared<PhysicsJointDescription>();
				description->joint = joint->joint;
				description->value = joint->GetPose();
				result->descriptions.push_back(std::move(description));
			}
			joints.clear();
		}
		for (auto& list : world->collisionlists)
		{
			result->collisions.insert(result->collisions.end(), list.begin(), list.end());
			list.clear();
		}
		// Copied last, so that the result carries the body and joint counts corrected above.
		result->stats = world->stats;
		return result;
	}
}
