#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "../Window/Event.h"
#include "ActorBase.h"

class CameraControls;
class Component;
class Mover;

// The project's actor: components in the order added, the last CameraControls and Mover also
// held by type so that each update reaches them directly.
class Actor : public Orvex::ActorBase
{
public:
	struct Listener
	{
		Orvex::EventCallback callback = nullptr;
		std::shared_ptr<Orvex::Object> extra;
	};

	std::shared_ptr<CameraControls> cameracontrols;
	std::shared_ptr<Mover> mover;
	std::map<uint64_t, std::vector<Listener>> listeners;

	~Actor() override;

	// Starts what is not started, then updates the stock components; false without any.
	bool Update() override;
	// Adds the stock components of the record's "components"; anything else there is skipped.
	bool Load(const nlohmann::json& record) override;
	// Writes "components": the CameraControls, then the Mover.
	bool Save(nlohmann::json& record) override;
	// Starts what is not started, then tells the stock components, with the other entity's actor
	// (one made for the call when it has none).
	void Collision(const std::shared_ptr<Orvex::Entity>& other, const Orvex::Vec3& position, const Orvex::Vec3& normal, float speed,
		const std::shared_ptr<Orvex::Object>& extra) override;
	// "Component is NULL" for null. Binds the component to this actor and its entity, keeps a
	// CameraControls or Mover as the typed one, and queues it to be started.
	virtual void AddComponent(const std::shared_ptr<Component>& component);
	// Files the callback under key 0 whatever the key; nothing dispatches them.
	virtual void AddListener(uint64_t key, Orvex::EventCallback callback);
	// An instance of the entity in its world with an actor of its own holding copies of the stock
	// components.
	virtual std::shared_ptr<Actor> Instantiate();
	// Forgets the listeners and lets go of the entity; components keep theirs.
	virtual void Detach();
};

// A new actor bound to the entity both ways (none when entity is null).
std::shared_ptr<Actor> CreateActor(const std::shared_ptr<Orvex::Entity>& entity);
// The entity's live actor when it is an Actor; "Entity must not be NULL" for null.
std::shared_ptr<Actor> GetActor(const std::shared_ptr<Orvex::Entity>& entity);
