#pragma once

#include <cstdint>
#include <memory>

#include "Loader.h"

namespace Orvex::Core
{
	// Wavefront OBJ text ("obj" paths only): positions, texture coordinates, normals and faces.
	// Every object becomes up to two meshes on level 0 of one model, the asset's template: one of
	// quads for four-cornered faces, one of triangles for the rest (larger polygons as fans).
	// Positions and normals are mirrored in z; every face corner is a vertex of its own. Face
	// indices count over the whole file, as the format defines; a corner naming nothing is
	// dropped. Materials, groups and smoothing groups have no effect.
	class OBJModelLoader : public Loader
	{
	public:
		OBJModelLoader();
		~OBJModelLoader() override;

		bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags) override;
	};
}
