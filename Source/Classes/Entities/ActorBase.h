#pragma once

#include <memory>
#include <vector>

#include "../Core/Object.h"

namespace Orvex
{
	class ComponentBase;
	class Entity;

	// The native behaviour of one entity: an ordered list of components, started by the world
	// before anything can see them.
	class ActorBase : public Object
	{
	public:
		std::vector<std::shared_ptr<ComponentBase>> components;
		std::shared_ptr<Entity> entity;

		// Appends the component (no check for one already there), turns on the entity's collision
		// reports and, when the entity is in a world, queues this actor there to be started.
		virtual void AddComponent(const std::shared_ptr<ComponentBase>& component);
		// Starts, once each, the components not started yet, including those added meanwhile.
		virtual void Start();
		// The per-update work of the components; false when the actor has none to update.
		virtual bool Update();
	};
}
