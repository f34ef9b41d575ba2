#pragma once

#include <cstdint>
#include <memory>

#include "../../Core/Object.h"
#include "../../Math/Vec3.h"

namespace Orvex
{
	namespace Core
	{
		class IDHandle;
	}

	namespace Culling
	{
		class CullingSurface;
	}

	namespace Render
	{
		// The render thread's twin of a mesh, as far as the culling thread's draw batches read it.
		class RenderMesh : public Object
		{
		public:
			static constexpr int32_t FORM_NONE = 0;
			static constexpr int32_t FORM_TRIANGLES = 3; // drawn only without tessellation
			static constexpr int32_t FORM_QUADS = 4; // drawn only with tessellation

			Vec3 boundsmin;
			Vec3 boundsmax;
			int32_t primitivesize = 3; // vertices per primitive: 3 or 4
			int32_t form = FORM_NONE;
			int32_t indexcount = 0;
			int32_t firstindex = 0;
			// The triangle indices of a quad mesh, drawn where it is not tessellated.
			int32_t triangleindexcount = 0;
			int32_t trianglefirstindex = 0;
			int32_t vertexcount = 0;
			// Its first id is the mesh's first vertex in the shared vertex buffer.
			std::shared_ptr<Core::IDHandle> vertexids;
			// Its first id reaches the mesh's primitive data; absent for meshes without it.
			std::shared_ptr<Core::IDHandle> primitiveids;
			// The skin the mesh is drawn with and its identifier (read as 16 bits); none when null.
			std::shared_ptr<Object> skin;
			int32_t skinid = 0;
			std::shared_ptr<Culling::CullingSurface> cullingsurface;

			RenderMesh();
			~RenderMesh() override;
		};
	}
}
