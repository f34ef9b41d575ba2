#pragma once

#include <memory>
#include <vector>

#include "../Core/Object.h"

namespace Orvex
{
	class Mesh;

	// One level of detail of a model: the meshes drawn at that level, in order. A mesh may sit in
	// the levels of several models at once (instances share their meshes).
	class Lod : public Object
	{
	public:
		// Registers the script type.
		static void BindClass(lua_State* L);

		std::vector<std::shared_ptr<Mesh>> meshes;

		Lod();
		~Lod() override;
	};
}
