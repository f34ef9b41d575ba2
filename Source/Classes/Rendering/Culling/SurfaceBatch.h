#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "../../Core/Object.h"

namespace Orvex
{
	namespace Render
	{
		class RenderMesh;
	}

	namespace Culling
	{
		class CullingSurface;

		// One mesh drawn with many instances. Instances arrive with their depth and are put in
		// depth order once per cycle by Sort. Copied member by member when octree cells merge
		// their batches.
		class SurfaceBatch : public Object
		{
		public:
			struct SortEntry
			{
				float depth;
				int32_t index;
			};

			// The depth of the nearest instance after the last Sort.
			float nearestDepth = 0.0f;
			std::vector<SortEntry> sortEntries;
			// Offset of the batch's per-draw record in the visibility list's drawData (16-bit units).
			int32_t firstData = -1;
			std::shared_ptr<Render::RenderMesh> mesh;
			std::shared_ptr<CullingSurface> surface;
			// Instance ids in depth order, as the last Sort left them.
			std::vector<uint16_t> instanceIds;
			// Ids in the order they were added (a cell's skeleton ids, for one).
			std::vector<uint16_t> indices;
			int32_t instanceCount = 0;
			int32_t pass = 0; // 0, 1 or 2, set by the camera before Sort
			int32_t counter = 0;
			float sortValue = 0.0f; // copied into the batch key
			int32_t counter2 = 0;
			int32_t sortGroup = 0; // copied into the batch key

			SurfaceBatch();

			// Queues an instance for the next Sort; the reference is not kept. Returns its position.
			virtual int32_t AddSortEntry(const Object* camera, int32_t index, float depth);
			// The value's low 16 bits go to indices; returns its position.
			virtual int32_t AddIndex(int32_t value);
			// Returns the position of the last element (of the list as it was, when values is empty).
			virtual int32_t AddIndices(const std::vector<int32_t>& values);
			// Empties the id lists, keeping their storage.
			virtual void Clear();
			// Orders the queued entries by depth into instanceIds and empties the queue; with none
			// queued the last order stands. Returns the instance count.
			virtual int64_t Sort();
		};

		// Meshes by address, found by a plain pointer as well: the walk looks a visible surface's
		// batch up without taking a reference to its mesh.
		struct MeshOrder
		{
			using is_transparent = void;
			static const Render::RenderMesh* Address(const Render::RenderMesh* mesh) { return mesh; }
			static const Render::RenderMesh* Address(const std::shared_ptr<Render::RenderMesh>& mesh) { return mesh.get(); }
			template <class A, class B>
			bool operator()(const A& a, const B& b) const
			{
				return std::less<const Render::RenderMesh*>()(Address(a), Address(b));
			}
		};

		// The batched surfaces of one pass of a camera list: one batch per mesh.
		using SurfaceMap = std::map<std::shared_ptr<Render::RenderMesh>, std::shared_ptr<SurfaceBatch>, MeshOrder>;
	}
}
