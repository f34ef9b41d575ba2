/*
 * Holds the one shared actor factory, which starts as a FinalActorFactory and can be replaced
 * through SetActorFactory.
 */
#include "FinalActorFactory.h"

#include "Actor.h"

std::shared_ptr<Orvex::ActorBase> FinalActorFactory::CreateActor()
{
	return std::make_shared<Actor>();
}

namespace Orvex::Core
{
	namespace
	{
		std::shared_ptr<ActorFactory>& ActorFactoryInstance()
		{
			static std::shared_ptr<ActorFactory> factory = std::make_shared<FinalActorFactory>();
			return factory;
		}
	}

	std::shared_ptr<ActorBase> ActorFactory::CreateActor()
	{
		return nullptr;
	}

	ActorFactory* GetActorFactory()
	{
		// The pointer is borrowed: a later SetActorFactory can destroy the object behind it.
		return ActorFactoryInstance().get();
	}

	void SetActorFactory(std::shared_ptr<ActorFactory> factory)
	{
		ActorFactoryInstance() = std::move(factory);
	}
}
