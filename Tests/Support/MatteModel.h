#pragma once

#include <memory>

#include <Orvex.h>
#include <Classes/Assets/Material.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Models/Model.h>

namespace OrvexTest
{
	// Every mesh material of a model and its kids made non-metallic, so an ambient light alone
	// shows their base colour (model files often leave metalness at its default of 1).
	inline void MakeMatte(const std::shared_ptr<Orvex::Entity>& entity)
	{
		if (const auto model = std::dynamic_pointer_cast<Orvex::Model>(entity))
		{
			for (const auto& lod : model->lods)
			{
				for (const auto& mesh : lod->meshes)
				{
					if (const auto material = mesh->GetMaterial()) material->SetMetalness(0.0f);
				}
			}
		}
		for (const auto& kid : entity->kids) MakeMatte(kid);
	}
}
