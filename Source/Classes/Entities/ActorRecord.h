#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace Orvex
{
	class ActorBase;
	class Entity;

	// The "actor" object of an entity's scene record: the entity's actor (made by the actor factory
	// when it has none, bound both ways and appended to actors, which keep it alive) loads it.
	// True without such an object; false when the actor refuses it.
	bool LoadEntityActor(const std::shared_ptr<Entity>& entity, const nlohmann::json& record, std::vector<std::shared_ptr<ActorBase>>& actors);
	// Writes the entity's actor, when it has one, as "actor"; false when the actor refuses.
	bool SaveEntityActor(const Entity& entity, nlohmann::json& record);
}
