#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "ComponentBase.h"

namespace Orvex
{
	class Entity;
	struct Vec3;
}

class Actor;

// The base of a project's native components: held by one actor, which it reaches by a plain
// pointer (the actor owns it), and driving the actor's entity.
class Component : public Orvex::ComponentBase
{
public:
	std::shared_ptr<Orvex::Entity> entity;
	// Cleared by the actor when it goes.
	Actor* actor = nullptr;

	// A contact of the entity with the other entity's actor.
	virtual void Collision(const std::shared_ptr<Actor>& other, const Orvex::Vec3& position, const Orvex::Vec3& normal, float speed);
	// Once per world update.
	virtual void Update();
	// The component's fields from and to its record in a scene file.
	virtual bool Load(const nlohmann::json& record);
	virtual bool Save(nlohmann::json& record);
	virtual std::shared_ptr<Component> Copy();
};

// A new component of the stock class of component (CameraControls, Mover) with every field copied;
// null for any other class.
std::shared_ptr<Component> CopyComponent(const std::shared_ptr<Component>& component);
// The stock classes' fields from and to a record. A missing key, or one of another type, leaves its
// field as it is. Other classes have nothing to read or write; both answer true.
bool LoadComponentProperties(const std::shared_ptr<Component>& component, const nlohmann::json& record);
bool SaveComponentProperties(const std::shared_ptr<Component>& component, nlohmann::json& record);
