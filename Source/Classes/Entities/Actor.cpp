/*
 * Binds an entity to its components and passes updates, contacts and scene records on to them.
 * AddComponent puts a component in the base's ordered list and, for the two stock classes, in a
 * typed slot as well. Starting walks the list; updating, contacts, saving and instancing go
 * through the slots. CreateActor links actor and entity both ways, but the entity's side is weak,
 * so someone else has to hold the actor.
 */
#include "Actor.h"

#include <nlohmann/json.hpp>

#include "../Files/Print.h"
#include "CameraControls.h"
#include "EntitiesMessages.h"
#include "Entity.h"
#include "Mover.h"

// A component may outlive the actor through another holder, and its actor pointer is a plain one,
// so it has to be cleared here.
Actor::~Actor()
{
	// Only components still pointing here: one added to another actor since points there.
	for (const auto& held : components)
	{
		auto* component = dynamic_cast<Component*>(held.get());
		if (component != nullptr && component->actor == this) component->actor = nullptr;
	}
}

bool Actor::Update()
{
	// A component added since the last update is started here, before its first Update.
	Start();
	if (cameracontrols) cameracontrols->Update();
	if (mover) mover->Update();
	// Only the typed slots count: an actor holding nothing but other kinds of component answers
	// false, unlike the base.
	return cameracontrols || mover;
}

bool Actor::Load(const nlohmann::json& record)
{
	if (!record.is_object()) return true;
	const auto list = record.find("components");
	if (list == record.end() || !list->is_array()) return true;
	for (const auto& element : *list)
	{
		// A null element is an object without keys; any other kind is skipped like a wrong class.
		if (!element.is_object()) continue;
		const auto kind = element.find("class");
		if (kind == element.end() || !kind->is_string()) continue;
		std::shared_ptr<Component> made;
		if (kind->get_ref<const std::string&>() == "CameraControls")
			made = std::make_shared<CameraControls>();
		else if (kind->get_ref<const std::string&>() == "Mover")
			made = std::make_shared<Mover>();
		else
			continue;
		// The fields are read before the component is bound, so the actor never holds it half
		// loaded.
		LoadComponentProperties(made, element);
		AddComponent(made);
	}
	return true;
}

bool Actor::Save(nlohmann::json& record)
{
	// The array is made anew, so saving into a used record does not append to its old list.
	record["components"] = nlohmann::json::array();
	const auto write = [&](const std::shared_ptr<Component>& component, const char* name)
	{
		nlohmann::json item = nlohmann::json::object();
		if (!component->Save(item)) return false;
		// Written after the component's own fields, so the class name that Load goes by has the
		// last word.
		item["class"] = name;
		record["components"].push_back(std::move(item));
		return true;
	};
	if (cameracontrols && !write(cameracontrols, "CameraControls")) return false;
	if (mover && !write(mover, "Mover")) return false;
	return true;
}

void Actor::Collision(const std::shared_ptr<Orvex::Entity>& other, const Orvex::Vec3& position, const Orvex::Vec3& normal, float speed,
	const std::shared_ptr<Orvex::Object>&)
{
	Start();
	std::shared_ptr<Actor> partner;
	if (other)
	{
		const auto native = other->actor.lock();
		partner = std::dynamic_pointer_cast<Actor>(native);
		if (!partner && native)
		{
			// The other entity's own actor of another class keeps its link; this one lasts the call.
			partner = std::make_shared<Actor>();
			partner->entity = other;
		}
	}
	// Components thus get a partner even when other is null; that one has no entity. Otherwise the
	// new actor becomes the entity's own, and the weak link expires after the call unless a
	// component kept the partner.
	if (!partner) partner = CreateActor(other);
	if (cameracontrols) cameracontrols->Collision(partner, position, normal, speed);
	if (mover) mover->Collision(partner, position, normal, speed);
}

void Actor::AddComponent(const std::shared_ptr<Component>& component)
{
	if (!component) Orvex::RuntimeError(Orvex::EntitiesMessages::ComponentIsNull);
	if (entity) entity->RegisterForUpdate();
	component->entity = entity;
	component->actor = this;
	if (auto controls = std::dynamic_pointer_cast<CameraControls>(component))
		cameracontrols = std::move(controls);
	else if (auto moving = std::dynamic_pointer_cast<Mover>(component))
		mover = std::move(moving);
	// Comes last, so the component is already bound when it enters the list that Start walks.
	ActorBase::AddComponent(component);
}

void Actor::AddListener(uint64_t, Orvex::EventCallback callback)
{
	listeners[0].push_back(Listener{callback, nullptr});
}

std::shared_ptr<Actor> Actor::Instantiate()
{
	if (!entity) Orvex::RuntimeError(Orvex::EntitiesMessages::EntityIsNull);
	const std::shared_ptr<Orvex::Entity> instance = entity->Instantiate();
	instance->RegisterForUpdate();
	const std::shared_ptr<Actor> made = CreateActor(instance);
	// The copy still names the source's entity and actor until AddComponent binds it to the new
	// ones.
	if (cameracontrols) made->AddComponent(std::dynamic_pointer_cast<CameraControls>(cameracontrols->Copy()));
	if (mover) made->AddComponent(std::dynamic_pointer_cast<Mover>(mover->Copy()));
	return made;
}

void Actor::Detach()
{
	listeners.clear();
	// The entity's weak link back to this actor is not touched.
	entity.reset();
}

std::shared_ptr<Actor> CreateActor(const std::shared_ptr<Orvex::Entity>& entity)
{
	auto made = std::make_shared<Actor>();
	made->entity = entity;
	// An actor linked before is not told: it keeps its entity pointer, and only the entity's link
	// moves.
	if (entity) entity->actor = made;
	return made;
}

std::shared_ptr<Actor> GetActor(const std::shared_ptr<Orvex::Entity>& entity)
{
	if (!entity) Orvex::RuntimeError(Orvex::EntitiesMessages::EntityIsNull);
	return std::dynamic_pointer_cast<Actor>(entity->actor.lock());
}
