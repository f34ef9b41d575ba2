/*
 * Carries an entity's actor to and from its scene record. Loading reuses a live actor or asks the
 * factory for one, then lets the actor read its part.
 */
#include "ActorRecord.h"

#include <nlohmann/json.hpp>

#include "ActorBase.h"
#include "ActorFactory.h"
#include "Entity.h"

namespace Orvex
{
	bool LoadEntityActor(const std::shared_ptr<Entity>& entity, const nlohmann::json& record, std::vector<std::shared_ptr<ActorBase>>& actors)
	{
		if (!entity || !record.is_object()) return true;
		const auto data = record.find("actor");
		if (data == record.end() || !data->is_object()) return true;
		std::shared_ptr<ActorBase> actor = entity->actor.lock();
		if (!actor)
		{
			Core::ActorFactory* factory = Core::GetActorFactory();
			if (factory != nullptr) actor = factory->CreateActor();
			if (!actor) return true;
			// Linked before Load, because components added there take over the actor's entity at
			// that moment.
			actor->entity = entity;
			entity->actor = actor;
			actors.push_back(actor);
		}
		return actor->Load(*data);
	}

	bool SaveEntityActor(const Entity& entity, nlohmann::json& record)
	{
		const std::shared_ptr<ActorBase> actor = entity.actor.lock();
		if (!actor) return true;
		record["actor"] = nlohmann::json::object();
		return actor->Save(record["actor"]);
	}
}
