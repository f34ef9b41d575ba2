/*
 * Sets up a world, keeps its settings and answers lookups over its entities. A setting lives
 * twice: the world keeps its own copy, which the getters read at once, and a command carries the
 * value to the render or physics twin on the other thread. CreateWorld picks the physics mode
 * first and then runs Initialize, which builds the octree, connects the twins and queues the
 * default collision responses. Entities are held weakly, so lookups drop dead entries as they pass
 * and hand back strong references.
 */
#include "World.h"

#include <algorithm>
#include <utility>

#include "../Core/Clock.h"
#include "../Core/GameEngine.h"
#include "../Physics/PhysicsThreadManager.h"
#include "../Physics/PhysicsWorld.h"
#include "../Rendering/Render/RenderOctreeNode.h"
#include "../Rendering/Render/RenderWorld.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "ActorBase.h"
#include "Entity.h"
#include "OctreeNode.h"

namespace Orvex
{
	namespace
	{
		// Collision types 1 to 3 have script names (prop, scene, player); the rest are the
		// physics side's own.
		constexpr int32_t WorldDefaultResponses[][3] = {
			{2, 3, 1}, {3, 3, 1}, {1, 3, 1}, {5, 2, 1}, {5, 5, 0}, {5, 1, 1},
			{2, 1, 1}, {1, 1, 1}, {3, 4, 2}, {6, 1, 1}, {6, 2, 1}, {7, 2, 1},
		};

		// Orders the pair so that both directions share one entry: (5, 2) and (2, 5) both become
		// (2, 5).
		std::pair<int32_t, int32_t> WorldResponseKey(int32_t a, int32_t b)
		{
			return {std::min(a, b), std::max(a, b)};
		}

		template <typename Call>
		void WorldPostRender(Call&& call)
		{
			// Only looks for an engine. Without one, or without its rendering manager, the call is
			// dropped and only the world's own copy holds the value.
			Core::GameEngine* engine = FindGameEngine();
			if (engine == nullptr || !engine->renderingmanager) return;
			engine->renderingmanager->AddCommand(Core::Command(std::forward<Call>(call)));
		}
	}

	World::World()
	{
		classname = "World";
		// The result is not needed: the call makes sure an engine exists, as WorldPostRender never
		// starts one.
		GetGameEngine();
		physicsManager = std::make_shared<Physics::PhysicsThreadManager>();
		renderWorld = std::make_shared<Render::RenderWorld>();
		clock = Core::CreateClock(60);
	}

	World::~World()
	{
		// Each manager given work owes one result: left queued, the next world would take it.
		if (animationThreadsUsed > 0) World::CollectAnimation();
		if (physicsManager)
		{
			physicsManager->Finish();
			// Left on the engine's teardown list, every world's manager would live to exit.
			if (Core::GameEngine* engine = FindGameEngine())
			{
				auto& managers = engine->managers;
				// Shared pointers compare by address, so the managers of other worlds stay in the
				// list.
				managers.erase(std::remove(managers.begin(), managers.end(), std::static_pointer_cast<Core::ThreadManager>(physicsManager)), managers.end());
			}
		}
	}

	std::shared_ptr<World> CreateWorld()
	{
		GetGameEngine();
		auto world = std::make_shared<World>();
		// Must come before Initialize, which copies the mode into the physics world's kind.
		world->physicsMode = 2;
		world->SetAmbientLight(Vec3(0.25f));
		if (!world->Initialize()) return nullptr;
		return world;
	}

	bool World::Initialize()
	{
		if (Core::GameEngine* engine = GetGameEngine()) engine->managers.push_back(physicsManager);
		lightDirection = Vec3(-0.1f, -1.0f, -0.15f).Normalize();
		viewDistances[0] = 15.0f;
		viewDistances[1] = 30.0f;
		viewDistances[2] = 100.0f;
		size = 1024.0f;
		bounds.min = Vec3(-512.0f);
		bounds.max = Vec3(512.0f);
		// The floor drops to -522 while the top stays at 512. Done before Update, so that it sees
		// the final corners.
		bounds.min.y -= 10.0f;
		bounds.Update();
		// Written directly: the render thread has not seen the twin yet.
		renderWorld->world = CastTo<World>();
		octree = Core::CreateOctreeNode(bounds, 6);
		octree->world = CastTo<World>();
		// Captures the twin itself rather than the world, so the command can still run after the
		// world is gone.
		WorldPostRender([twin = renderWorld, root = octree->renderNode] { twin->SetOctree(root); });
		// The worker has not started, so its world is set directly; every later change is a command.
		auto physicsWorld = std::make_shared<Physics::PhysicsWorld>();
		physicsWorld->kind = physicsMode;
		physicsManager->world = physicsWorld;
		// Comes after the manager has its world: SetCollisionResponse posts a command only when
		// there is one.
		for (const auto& row : WorldDefaultResponses) SetCollisionResponse(row[0], row[1], row[2]);
		return true;
	}

	void World::AttachWorld(const std::shared_ptr<World>& other)
	{
		// The list owns its worlds, so a world attached to itself would never be destroyed.
		if (!other || other.get() == this) return;
		if (std::find(attachedWorlds.begin(), attachedWorlds.end(), other) != attachedWorlds.end()) return;
		attachedWorlds.push_back(other);
		WorldPostRender([twin = renderWorld, sub = other->renderWorld] { twin->AddSubWorld(sub); });
	}

	std::vector<std::shared_ptr<Entity>> World::GetEntities()
	{
		std::vector<std::shared_ptr<Entity>> result;
		result.reserve(entities.size());
		// The loop header has no increment: erase already returns the next entry.
		for (auto entry = entities.begin(); entry != entities.end();)
		{
			if (auto entity = entry->lock())
			{
				result.push_back(std::move(entity));
				++entry;
			}
			else
			{
				entry = entities.erase(entry);
			}
		}
		return result;
	}

	std::vector<std::shared_ptr<Entity>> World::GetTaggedEntities(const WString& tag)
	{
		// Runs before the lookup, so tags that a component adds while starting are found too.
		StartPendingComponents();
		std::vector<std::shared_ptr<Entity>> result;
		// Uses find, so asking for an unknown tag leaves no empty set behind.
		const auto found = tags.find(tag.Lower());
		if (found == tags.end()) return result;
		EntitySet& members = found->second;
		for (auto entry = members.begin(); entry != members.end();)
		{
			if (auto entity = entry->lock())
			{
				result.push_back(std::move(entity));
				++entry;
			}
			else
			{
				entry = members.erase(entry);
			}
		}
		return result;
	}

	void World::StartPendingComponents()
	{
		if (pendingStarts.empty()) return;
		// Walks a moved-out set, because a Start may queue further actors and must not change the
		// set being walked.
		const auto waiting = std::move(pendingStarts);
		// A moved-from set is valid but not guaranteed empty, hence the explicit clear.
		pendingStarts.clear();
		for (const auto& entry : waiting)
		{
			if (const auto actor = entry.lock()) actor->Start();
		}
	}

	void World::SetCollisionResponse(int32_t type1, int32_t type2, int32_t response)
	{
		collisionResponses[WorldResponseKey(type1, type2)] = response;
		if (const auto physicsWorld = physicsManager->world)
		{
			// The command shares ownership of the physics world, keeping it alive until the
			// command has run.
			physicsManager->AddCommand([physicsWorld, type1, type2, response] { physicsWorld->SetCollisionResponse(type1, type2, response); });
		}
	}

	int32_t World::GetCollisionResponse(int32_t type1, int32_t type2)
	{
		// A lookup never adds the pair.
		const auto found = collisionResponses.find(WorldResponseKey(type1, type2));
		return found == collisionResponses.end() ? 0 : found->second;
	}

	void World::ClearCollisionResponses()
	{
		// The defaults from Initialize go too: each pair answers 0 until it is set again.
		collisionResponses.clear();
		if (const auto physicsWorld = physicsManager->world) physicsManager->AddCommand([physicsWorld] { physicsWorld->ClearCollisionResponses(); });
	}

	void World::StartPhysics()
	{
		if (physicsStarted) return;
		const auto physicsWorld = physicsManager->world;
		if (!physicsWorld) return;
		// Set only once a physics world was found, so a call that came too early can be repeated.
		physicsStarted = true;
		physicsManager->AddCommand([physicsWorld] { physicsWorld->Initialize(); });
	}

	void World::SetGravity(float x, float y, float z)
	{
		gravity = Vec3(x, y, z);
		// Queues the physics world's Initialize ahead of the gravity command below.
		StartPhysics();
		if (const auto physicsWorld = physicsManager->world) physicsManager->AddCommand([physicsWorld, x, y, z] { physicsWorld->SetGravity(x, y, z); });
	}

	Vec3 World::GetGravity() const
	{
		// May be ahead of the physics thread, which learns the value when its command runs.
		return gravity;
	}

	void World::SetAmbientLight(const Vec3& color)
	{
		// An unchanged colour posts no command.
		if (color == ambientLight) return;
		ambientLight = color;
		WorldPostRender([twin = renderWorld, color] { twin->SetAmbientLight(color); });
	}

	void World::SetAmbientLight(float r, float g, float b)
	{
		SetAmbientLight(Vec3(r, g, b));
	}

	Vec3 World::GetAmbientLight() const
	{
		return ambientLight;
	}

	uint64_t World::GetTime() const
	{
		return clock->GetTime();
	}

	void World::Pause()
	{
		// HandOffAnimation checks this clock as well and gives out no work while it is paused.
		clock->Pause();
	}

	void World::Resume()
	{
		clock->Resume();
	}
}
