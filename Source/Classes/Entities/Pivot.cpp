/*
 * Makes pivots and duplicates them. Both duplicating methods get their new entity from
 * CreatePivot, so the world's list, the octree and the render side are dealt with before any
 * property or child is copied onto it; scripts start last.
 */
#include "Pivot.h"

#include "../Core/GameEngine.h"
#include "../Rendering/Render/RenderNode.h"
#include "../Rendering/Render/RenderWorld.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "ActorBase.h"
#include "World.h"

namespace Orvex
{
	Pivot::Pivot()
	{
		classname = "Pivot";
		collisiontype = 0;
		CreateRenderNode();
	}

	Pivot::~Pivot() = default;

	std::shared_ptr<Pivot> CreatePivot(const std::shared_ptr<World>& world)
	{
		auto pivot = std::make_shared<Pivot>();
		pivot->world = world;
		if (!world) return pivot;
		world->entities.push_back(pivot);
		pivot->UpdateOctree(false);
		Core::GameEngine* engine = FindGameEngine();
		// The command holds the render node and the render world themselves, so it can run after
		// the pivot is gone.
		if (engine != nullptr && engine->renderingmanager)
			engine->renderingmanager->AddCommand(Core::Command([node = pivot->renderNode, twin = world->renderWorld] { node->SetWorld(twin); }));
		return pivot;
	}

	std::shared_ptr<Entity> Pivot::Copy(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		std::shared_ptr<Entity> made = CreatePivot(where);
		CopyProperties(made, true);
		if (recursive) CopyKids(made, 1, callStart);
		if (callStart)
		{
			// Start comes after the children are copied, so a script's Start finds the subtree in
			// place.
			made->CallFunction("Start");
			if (const auto native = made->actor.lock()) native->Start();
		}
		return made;
	}

	std::shared_ptr<Entity> Pivot::Instantiate(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		std::shared_ptr<Entity> made = CreatePivot(where);
		CopyProperties(made, false);
		if (recursive) CopyKids(made, 0, callStart);
		if (callStart) made->CallFunction("Start");
		return made;
	}
}
