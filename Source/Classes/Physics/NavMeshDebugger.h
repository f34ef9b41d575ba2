#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <recastnavigation/DebugDraw.h>

#include "../Math/Aabb.h"

namespace Orvex
{
	class Material;
	class Mesh;

	namespace Navigation
	{
		// Catches what Recast's debug utilities draw of a tile into engine meshes: each run of
		// lines, triangles or quads becomes one batch mesh of that polygon size, in drawing
		// order. Points are dropped, and so is a run without vertices. Colours and texture
		// coordinates are ignored: the look comes from the materials. Main thread.
		class NavMeshDebugger : public duDebugDraw
		{
		public:
			std::vector<std::shared_ptr<Mesh>> batches;
			// The run being drawn; null outside one.
			std::shared_ptr<Mesh> current;
			// Made at the first run and given to every batch: translucent cyan, rough, not metal.
			std::shared_ptr<Material> material;
			// duDebugDrawPrimitives: 0 points, 1 lines, 2 triangles, 3 quads.
			int32_t primitive = 0;
			// The raw points of the current run, before the height offsets below.
			Aabb bounds;

			~NavMeshDebugger() override;

			void depthMask(bool state) override;
			void texture(bool state) override;
			// The size is ignored.
			void begin(duDebugDrawPrimitives prim, float size = 1.0f) override;
			// The forms with texture coordinates add the point as it is; the polygon mesh's
			// (x, y, z) form lifts it 0.25 and the array form 0.5, so the lines drawn through the
			// array form stay above the surface drawn through the other.
			void vertex(const float x, const float y, const float z, unsigned int color, const float u, const float v) override;
			void vertex(const float* pos, unsigned int color, const float* uv) override;
			void vertex(const float x, const float y, const float z, unsigned int color) override;
			void vertex(const float* pos, unsigned int color) override;
			void end() override;

			virtual void Clear();

		private:
			void Grow(float x, float y, float z);
			void Add(float x, float y, float z);
		};
	}
}
