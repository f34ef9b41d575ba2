#pragma once

#include <cstdint>
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "../Core/String.h"

namespace Orvex
{
	class Entity;
	class Material;
	class Stream;

	// Pieces of the glTF export that the entity writer and the model writer share.
	namespace Core
	{
		// Fills the node of an entity: "name" (UTF-8) when it has one, "translation" and
		// "rotation" with glTF's X mirrored as the reader undoes it, "scale" when not 1.
		void GLTFFillNode(const Entity& entity, nlohmann::json& node);
		// Appends the node to the document's "nodes", then each kid's node through its own writer
		// and the entity's actor into the node's "extras". False when a kid's writer fails.
		bool GLTFAppendNode(Entity& entity, nlohmann::json& node, nlohmann::json& document, int32_t flags, const std::shared_ptr<Stream>& binary,
			nlohmann::json& extra);
		// Adds the name to "extensionsUsed" once.
		void GLTFUseExtension(nlohmann::json& extra, const char* name);
		// The text a primitive carries in "materialID" until the export's material pass replaces it.
		String GLTFMaterialKey(const Material* material);
	}
}
