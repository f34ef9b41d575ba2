#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/Entity.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/OctreeNode.h"
#include "Classes/Entities/World.h"
#include "Classes/Files/Print.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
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

	// A world whose render and culling batches run on the test's thread (RunRender), so what an
	// entity posted is read off its render node and culling twin.
	class RenderedWorldTest : public ::testing::Test
	{
	protected:
		Core::GameEngine* engine = nullptr;
		std::shared_ptr<World> world;

		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
			engine = GetGameEngine();
			engine->renderingmanager->singlethreaded = true;
			engine->cullingmanager->singlethreaded = true;
			world = CreateWorld();
		}

		void RunRender()
		{
			engine->renderingmanager->Submit();
			engine->cullingmanager->Submit();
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
	// world, entered in its list and queued for placement, with the given global bounds.
	inline std::shared_ptr<Entity> MakeEntity(const std::shared_ptr<World>& world, const Aabb& box)
	{
		auto entity = std::make_shared<Pivot>();
		entity->world = world;
		world->entities.push_back(entity);
		entity->bounds = box;
		entity->bounds.Update();
		entity->UpdateOctree(false);
		return entity;
	}

	// The placement the world's flush gives a queued root.
	inline void Place(const std::shared_ptr<Entity>& entity)
	{
		entity->UpdateOctree(true);
	}

	inline std::shared_ptr<Entity> AddEntity(const std::shared_ptr<World>& world, const Aabb& box)
	{
		auto entity = MakeEntity(world, box);
		Place(entity);
		return entity;
	}
}
