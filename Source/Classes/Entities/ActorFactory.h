#pragma once

#include <memory>

namespace Orvex
{
	class ActorBase;

	namespace Core
	{
		// Makes the actors a scene load gives its entities.
		class ActorFactory
		{
		public:
			virtual ~ActorFactory() = default;
			// A new actor without entity or components; the base makes none.
			virtual std::shared_ptr<ActorBase> CreateActor();
		};

		// The factory scene loads use: the project's own, made on first use (a static library keeps
		// no initialiser of a file nothing refers to, so it is not made at start-up), unless a game
		// set another. Null when a game set none.
		ActorFactory* GetActorFactory();
		void SetActorFactory(std::shared_ptr<ActorFactory> factory);
	}
}
