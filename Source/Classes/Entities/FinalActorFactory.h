#pragma once

#include "ActorFactory.h"

// The project's factory: every actor a scene load makes is an Actor.
class FinalActorFactory : public Orvex::Core::ActorFactory
{
public:
	std::shared_ptr<Orvex::ActorBase> CreateActor() override;
};
