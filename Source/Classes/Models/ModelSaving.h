#pragma once

#include <cstdint>

#include "../Core/WString.h"

namespace Orvex
{
	class Model;

	namespace Core
	{
		// The model and its kids merged into one Wavefront OBJ file, with an MTL file beside it
		// when a mesh has a material and the material's textures copied next to them. Both files
		// are written in full or not at all. False when the model has no level or a file cannot
		// be written.
		bool SaveOBJModel(Model& model, const WString& path, int32_t flags);
	}
}
