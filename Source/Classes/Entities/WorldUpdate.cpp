/*
 * Runs one step of a world on the main thread. Physics works one step behind: an update waits for
 * the step posted by the previous one, posts the next, and only then applies the finished result
 * to entities and joints. Navigation and entity hooks come before that exchange; script and actor
 * updates come after it and so see the new positions. Animation is collected next, and the clock
 * moves on last.
 */
#include <memory>

#include "../Core/Clock.h"
#include "../Assets/Material.h"
#include "../Assets/Sound.h"
#include "../Assets/Speaker.h"
#include "../Files/Print.h"
#include "../Models/Lod.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "../Physics/Collision.h"
#include "../Physics/Joint.h"
#include "../Physics/NavMesh.h"
#include "../Physics/PhysicsDescription.h"
#include "../Physics/PhysicsNode.h"
#include "../Physics/PhysicsThreadManager.h"
#include "../Physics/PhysicsThreadResult.h"
#include "../Scripting/ScriptState.h"
#include "ActorBase.h"
#include "EntitiesMessages.h"
#include "Entity.h"
#include "../SceneObjects/Terrain.h"
#include "World.h"

namespace Orvex
{
	namespace
	{
		// Sets the entity's global matrix without the move travelling back to its body.
		void WorldUpdatePlaceFromBody(Entity& entity, const Mat4& matrix)
		{
			// With the node taken out, SetMatrix finds no body on the entity to pass the move to.
			// It must be put back afterwards, or the entity would lose its body.
			auto node = std::move(entity.physicsNode);
			entity.SetMatrix(matrix, true);
			entity.physicsNode = std::move(node);
		}

		// A model that asks for it answers for a contact's material: that of its level-0 mesh whose
		// 1-based number the touched face carries. Other entities, and models whose first level has
		// fewer meshes, do not answer.
		bool WorldUpdateContactMaterial(const std::shared_ptr<Entity>& entity, int32_t surface, std::shared_ptr<Object>& material)
		{
			const auto model = std::dynamic_pointer_cast<Model>(entity);
			if (!model || !model->meshcollisionmaterials || model->lods.empty() || !model->lods[0]) return false;
			const auto& meshes = model->lods[0]->meshes;
			// The number must be at least 1, which the caller checks: 0 would wrap in the
			// subtraction below. With three meshes, 3 picks the last one and 4 gets no answer.
			if (meshes.size() < std::size_t(surface)) return false;
			const auto& mesh = meshes[std::size_t(surface) - 1];
			// An empty mesh entry still counts as an answer, with a null material, so the other
			// entity is not asked.
			material = mesh ? mesh->material : nullptr;
			return true;
		}
	}

	void World::Update(int32_t frequency, int32_t threads, int32_t iterations, int32_t substeps)
	{
		ClearKeepAlive();
		if (!deferredRefresh.empty())
		{
			// Taken out first: a terrain edited by another's pass waits for the next update.
			const EntitySet terrains = std::move(deferredRefresh);
			deferredRefresh.clear();
			for (const auto& entry : terrains)
			{
				if (const auto terrain = std::dynamic_pointer_cast<Terrain>(entry.lock())) terrain->UpdatePhysics();
			}
		}
		StartPendingComponents();
		FlushScriptPrints();
		if (threads < 0) RuntimeError(EntitiesMessages::UpdateThreads);
		if (iterations < 0) RuntimeError(EntitiesMessages::UpdateIterations);
		if (substeps < 1) RuntimeError(EntitiesMessages::UpdateSubsteps);
		if (frequency < 1) RuntimeError(EntitiesMessages::UpdateFrequency);
		// A paused world has still refreshed its terrains, started pending components and flushed
		// script prints. A physics step in flight stays so, and its result is taken by the first
		// update after the pause.
		if (clock->GetPaused()) return;
		UpdateNavigation(frequency);
		CallEntityHooks();
		UpdateSoundListener(*this);
		StartPhysics();
		// Cleared even when no result arrives, so the list never carries contacts over from an
		// earlier step.
		collisions.clear();

		std::shared_ptr<Physics::PhysicsThreadResult> result;
		if (physicsManager && physicsManager->world)
		{
			// The first update has nothing to wait for and applies no result. The second waits for
			// step 1, posts step 2, then applies step 1.
			if (physicsInFlight) result = std::dynamic_pointer_cast<Physics::PhysicsThreadResult>(physicsManager->WaitResult());
			physicsInFlight = true;
			++physicsSteps;
			physicsManager->PostSettings(int64_t(physicsSteps), frequency, threads, iterations, substeps);
			physicsManager->Submit();
		}
		if (result) ApplyPhysicsResult(*result);

		for (auto it = scriptUpdate.begin(); it != scriptUpdate.end();)
		{
			const auto entity = it->lock();
			bool keep = false;
			if (entity)
			{
				keep = entity->CallFunction("Update");
				// The actor stands on the left of the || so that it runs even when the script
				// function already asked to be kept. An entity leaves the set once neither does,
				// or when it is gone.
				if (const auto actor = entity->actor.lock()) keep = actor->Update() || keep;
			}
			it = keep ? std::next(it) : scriptUpdate.erase(it);
		}
		CollectAnimation();
		clock->Update(frequency);
	}

	void World::ApplyPhysicsResult(const Physics::PhysicsThreadResult& result)
	{
		physicsstats = result.stats;
		for (const auto& record : result.collisions)
		{
			const auto first = record.first.lock();
			const auto second = record.second.lock();
			if (!first || !second) continue;
			auto collision = std::make_shared<Collision>();
			collision->entities[0] = first;
			collision->entities[1] = second;
			collision->position = record.position;
			collision->normal = record.normal;
			collisions.push_back(collision);
			std::shared_ptr<Object> material;
			if (record.face >= 1)
			{
				// The second entity is asked only if the first does not answer; if neither does,
				// the material stays null.
				if (!WorldUpdateContactMaterial(first, record.face, material)) WorldUpdateContactMaterial(second, record.face, material);
			}
			// Both sides get the same normal, not turned round for the second.
			first->ReportCollision(second, record.position, record.normal, record.speed, material);
			second->ReportCollision(first, record.position, record.normal, record.speed, material);
		}
		// Compared with each entity's stamp below: a result of step 11 is skipped for an entity
		// stamped 12 and applied to one stamped 11.
		const uint64_t step = uint64_t(result.frame);
		for (const auto& description : result.descriptions)
		{
			const auto body = std::dynamic_pointer_cast<Physics::PhysicsBodyDescription>(description);
			if (!body)
			{
				const auto moved = std::dynamic_pointer_cast<Physics::PhysicsJointDescription>(description);
				if (const auto joint = moved ? moved->joint.lock() : nullptr) joint->pose = moved->value;
				continue;
			}
			const auto entity = body->entity.lock();
			// A step older than the program's last move of the entity would move it back.
			if (!entity || step < entity->physicsStamp) continue;
			if (physicsMode == 1)
			{
				Mat4 matrix = body->matrix;
				// In this mode bodies move in the XY plane, so the entity keeps its own depth, and
				// only the turn about z is taken over.
				matrix.t.z = entity->GetPosition(true).z;
				WorldUpdatePlaceFromBody(*entity, matrix);
				entity->m_velocity = body->velocity;
				entity->m_omega = Vec3(0.0f, 0.0f, body->omega.z);
				// Setting the rotation would also reach the body, so the node is lifted out a
				// second time.
				auto node = std::move(entity->physicsNode);
				entity->SetRotation(Vec3(0.0f, 0.0f, body->rotation), true);
				entity->physicsNode = std::move(node);
				continue;
			}
			if (entity->physicsMode == 0 || entity->mass == 0.0f) continue;
			// Read before the entity is placed. The global matrix is replaced whole, so the scale
			// has to be put into its axes first: with scale.x = 2, an i axis of (1, 0, 0) becomes
			// (2, 0, 0).
			const Vec3 scale = entity->GetScale(true);
			Mat4 matrix = body->matrix;
			matrix.i = matrix.i * scale.x;
			matrix.j = matrix.j * scale.y;
			matrix.k = matrix.k * scale.z;
			WorldUpdatePlaceFromBody(*entity, matrix);
			entity->m_velocity = body->velocity;
			// Speakers on a moving body are heard with its motion (the Doppler shift).
			for (const auto& speaker : entity->speakers) speaker->SetVelocity(body->velocity);
			entity->m_omega = body->omega;
			entity->airborne = body->airborne;
			entity->crouched = body->crouched;
			entity->UpdateSpeakers();
		}
	}

	void World::UpdateNavigation(int32_t frequency)
	{
		std::erase_if(navMeshes, [](const std::weak_ptr<NavMesh>& entry) { return entry.expired(); });
		// Moved obstacles invalidate their areas before the meshes update below, so the same step
		// can take the change in. Only the present global bounds are passed on.
		navObstaclesMoved.Drain([this](Entity& entity) {
			if (!entity.navigationMode) return;
			const Aabb box = entity.GetBounds(BOUNDS_GLOBAL);
			for (const auto& held : navMeshes)
			{
				if (const auto mesh = held.lock()) mesh->InvalidateArea(box);
			}
		});
		// A copy: a mesh's update may make or drop meshes through the entities it moves.
		const std::vector<std::weak_ptr<NavMesh>> meshes = navMeshes;
		for (const auto& held : meshes)
		{
			if (const auto mesh = held.lock()) mesh->Update(frequency);
		}
	}

	void World::CallEntityHooks()
	{
		for (const auto& entry : entityHooks)
		{
			// Entries whose entity is gone are skipped here, not removed.
			if (const auto entity = entry.lock()) entity->UpdateHook();
		}
	}
}
