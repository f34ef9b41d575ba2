#include <nlohmann/json.hpp>

#include "Entity.h"
#include "Scene.h"
#include "World.h"

namespace Orvex
{
	bool World::Save(const WString& path, int32_t flags)
	{
		auto scene = std::make_shared<Scene>();
		for (const auto& entity : GetEntities())
		{
			if (!entity->GetParent()) scene->entities.push_back(entity);
		}
		// Written for other tools; the scene reader does not read it back.
		(*scene->document)["worldSettings"] = {{"gravity", {gravity.x, gravity.y, gravity.z}}};
		return scene->Save(path, flags);
	}
}
