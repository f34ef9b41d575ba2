#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/Entities/Entity.h"
#include "Classes/Entities/OctreeNode.h"
#include "Classes/Entities/World.h"
#include "Classes/Files/Print.h"
#include "Platform/Dialogs.h"

namespace Orvex::Testing
{
	// Runtime errors print and throw without a message box; their lines stay out of the test output.
	class QuietErrors : public ::testing::Environment
	{
	public:
		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
		}
	};

	// The message a call raised through RuntimeError, or empty text when it raised nothing.
	template <typename F>
	std::string RaisedBy(F&& call)
	{
		try
		{
			call();
		}
		catch (const RuntimeErrorException& error)
		{
			return error.what();
		}
		return {};
	}

	// An entity made in a world the way the kinds' creation functions make them: linked to the
	// world and entered in its list, with the given global bounds.
	inline std::shared_ptr<Entity> MakeEntity(const std::shared_ptr<World>& world, const Aabb& box)
	{
		auto entity = std::make_shared<Entity>();
		entity->world = world;
		world->entities.push_back(entity);
		entity->bounds = box;
		entity->bounds.Update();
		return entity;
	}

	// Files a root entity in the deepest cell holding its bounds, as its own placement does.
	inline void Place(const std::shared_ptr<World>& world, const std::shared_ptr<Entity>& entity)
	{
		entity->UpdateBounds(BOUNDS_RECURSIVE);
		const auto target = world->octree->FindNode(entity->recursivebounds);
		const auto current = entity->octreeNode;
		if (target == current) return;
		if (current) current->RemoveEntity(entity);
		target->AddEntity(entity);
	}

	inline std::shared_ptr<Entity> AddEntity(const std::shared_ptr<World>& world, const Aabb& box)
	{
		auto entity = MakeEntity(world, box);
		Place(world, entity);
		return entity;
	}
}
