#pragma once

#include <cstdint>
#include <memory>

#include "Loader.h"

namespace Orvex::Core
{
	// GMF2 model images ("gmf" files, and the answers of model plug-ins): textures, materials,
	// meshes and a hierarchy of models whose single root (or a new model above several) becomes
	// the asset's template. Every reference between records is checked before anything is made:
	// a file that names what it does not have fails with one "Error: " line.
	class GMFModelLoader : public Loader
	{
	public:
		GMFModelLoader();
		~GMFModelLoader() override;

		bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags) override;
	};
}
