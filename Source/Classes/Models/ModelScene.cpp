#include <nlohmann/json.hpp>

#include "../Assets/Material.h"
#include "../Entities/Scene.h"
#include "../Entities/SceneFormat.h"
#include "../Files/SaveFlags.h"
#include "Lod.h"
#include "LoadModel.h"
#include "Mesh.h"
#include "Model.h"
#include "ModelBase.h"

namespace Orvex
{
	bool Model::Save(nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags)
	{
		using Json = nlohmann::json;
		if (!record.is_object()) record = Json::object();
		Json& object = record["model"];
		if (!object.is_object()) object = Json::object();
		if (base) Core::SceneWritePath(object["path"], base->path);
		// The root of a loaded model is an asset node too, but it has the asset.
		object["isLimb"] = isAssetNode && !base;
		// A file model's meshes come back with its file; a limb's with its root's.
		const bool references = base || isAssetNode || (flags & SAVE_SKIP_MESHES) != 0;
		if (!lods.empty())
		{
			Json& levels = object["lods"];
			levels = Json::array();
			for (const auto& lod : lods)
			{
				Json level = Json::object();
				if (lod && !lod->meshes.empty())
				{
					Json& list = level["meshes"];
					list = Json::array();
					for (const auto& mesh : lod->meshes)
					{
						if (!mesh) continue;
						if (!references)
						{
							const int32_t n = scene ? scene->AddMesh(mesh, companion, flags) : 0;
							if (n != 0) list.push_back(n);
							continue;
						}
						Json entry = Json::object();
						const auto& material = mesh->material;
						if (!material)
						{
							entry["material"] = nullptr;
						}
						else if (!material->path.empty())
						{
							Core::SceneWritePath(entry["material"], material->path);
						}
						else if (const int32_t n = scene ? scene->AddMaterial(material, companion, flags) : 0; n != 0)
						{
							entry["material"] = n;
						}
						list.push_back(std::move(entry));
					}
				}
				levels.push_back(std::move(level));
			}
		}
		return Entity::Save(record, companion, scene, flags);
	}

	bool Model::Load(const nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags)
	{
		// A model file brings its own levels; so do the limbs it made.
		if (!base && !isAssetNode && scene) LoadModelRecord(*this, record, scene->meshes, flags);
		return Entity::Load(record, companion, scene, flags);
	}
}
