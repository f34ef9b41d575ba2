#pragma once

#include <vector>

#include "../Assets/Asset.h"

namespace Orvex
{
	class Entity;
	class Material;
	class Texture;

	// The model asset: what a model reader fills. The parse tries the engine's model readers in
	// order, the readers of model plug-ins last.
	class ModelBase : public Asset
	{
	public:
		// The root of the template hierarchy; empty until a reader sets it.
		std::shared_ptr<Entity> model;
		// The file's own materials and textures, in load order; the model keeps them alive.
		std::vector<std::shared_ptr<Material>> materials;
		std::vector<std::shared_ptr<Texture>> textures;

		ModelBase();

		void Reset() override;
		bool Reload(int32_t flags) override;
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// Not copied yet: null.
		std::shared_ptr<Asset> Copy() override;
	};
}
