#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "../Core/WString.h"

namespace Orvex
{
	class Mesh;
	class Model;
	class Stream;
	class World;

	// An instance, in world (none when null), of the model asset read from the file. The asset is
	// read once per path while anything holds it (the path in any letter case, relative or
	// absolute), unless LOAD_UNMANAGED or LOAD_NO_CACHE read it afresh and keep it out of the
	// cache. A file that cannot be read, or a path the cache holds another kind of asset under,
	// prints "Error: Failed to load model" with the path unless LOAD_QUIET, and gives null.
	std::shared_ptr<Model> LoadModel(const std::shared_ptr<World>& world, const WString& path, int32_t flags = 0);
	// The same from an open stream; the asset is never cached, and takes the stream's path.
	std::shared_ptr<Model> LoadModel(const std::shared_ptr<World>& world, const std::shared_ptr<Stream>& stream, int32_t flags = 0);

	// Reads the levels of a scene entity's "model" record: "lods", an array of levels, each with
	// "meshes", 1-based positions in the scene's list of meshes (other elements and positions
	// outside the list are skipped). With LOAD_RELOAD the levels are left alone. False when the
	// record has no "model" object.
	bool LoadModelRecord(Model& model, const nlohmann::json& record, const std::vector<std::shared_ptr<Mesh>>& meshes, int32_t flags);
}
