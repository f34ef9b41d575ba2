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
			const std::shared_ptr<ComponentBase> component = components[i];
			if (component->started) continue;
			component->started = true;
			component->Start();
		}
	}

	bool ActorBase::Update()
	{
		// Components have no per-update work of their own yet; holding any keeps the actor listed.
		return !components.empty();
	}
}
