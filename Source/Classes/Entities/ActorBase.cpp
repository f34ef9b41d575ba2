/*
 * Keeps an actor's ordered component list and starts each component once. Adding one queues the
 * actor in its entity's world, and Start may be called repeatedly because marked components are
 * skipped. Records and contacts do nothing here.
 */
#include "ActorBase.h"

#include "ComponentBase.h"
#include "Entity.h"
#include "World.h"

namespace Orvex
{
	void ComponentBase::Start()
	{
		started = true;
	}

	void ActorBase::AddComponent(const std::shared_ptr<ComponentBase>& component)
	{
		components.push_back(component);
		if (!entity) return;
		// Components hear of the entity's collisions.
		entity->SetCollisionReporting(true);
		if (const auto owner = entity->GetWorld()) owner->pendingStarts.insert(CastTo<ActorBase>());
	}

	void ActorBase::Start()
	{
		// By index: a component's Start may add further components, which the walk then reaches.
		for (std::size_t i = 0; i < components.size(); ++i)
		{
			// Held by value: a component's Start may grow the vector and move its elements.
			const std::shared_ptr<ComponentBase> component = components[i];
			if (component->started) continue;
			// Marked before the call, so a nested Start on this actor cannot start it twice, even
			// if its override never calls the base.
			component->started = true;
			component->Start();
		}
	}

	bool ActorBase::Update()
	{
		return !components.empty();
	}

	bool ActorBase::Load(const nlohmann::json&)
	{
		return true;
	}

	bool ActorBase::Save(nlohmann::json&)
	{
		return true;
	}

	void ActorBase::Collision(const std::shared_ptr<Entity>&, const Vec3&, const Vec3&, float, const std::shared_ptr<Object>&) {}

	void ActorBase::SetPosition(float x, float y, float z, bool global)
	{
		if (entity) entity->SetPosition(x, y, z, global);
	}

	void ActorBase::SetRotation(float x, float y, float z, bool global)
	{
		if (entity) entity->SetRotation(x, y, z, global);
	}

	void ActorBase::SetScale(float x, float y, float z)
	{
		if (entity) entity->SetScale(x, y, z);
	}
}
