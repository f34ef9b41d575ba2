#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "../Core/Object.h"

namespace Orvex
{
	class ComponentBase;
	class Entity;
	struct Vec3;

	// The native behaviour of one entity: an ordered list of components, started by the world
	// before anything can see them. The actor holds its entity; the entity refers back weakly.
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
		// The per-update work of the components; false when the actor has none to update. Here any
		// component counts as work.
		virtual bool Update();
		// The actor's record of a scene file ({"components": [...]}); the base has nothing to read
		// or write.
		virtual bool Load(const nlohmann::json& record);
		virtual bool Save(nlohmann::json& record);
		// A contact the entity reported, before its script hears of it; material may be null.
		virtual void Collision(const std::shared_ptr<Entity>& other, const Vec3& position, const Vec3& normal, float speed,
			const std::shared_ptr<Object>& material);
		// Forwarded to the entity.
		virtual void SetPosition(float x, float y, float z, bool global = false);
		virtual void SetRotation(float x, float y, float z, bool global = false);
		virtual void SetScale(float x, float y, float z);
	};
}
