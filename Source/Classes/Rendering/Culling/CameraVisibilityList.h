#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "../../Core/Object.h"
#include "../../Math/Mat4.h"
#include "../../Math/iVec3.h"
#include "../Vulkan/RenderPipelineSettings.h"
#include "ShaderBatch.h"
#include "SortedObject.h"
#include "SurfaceBatch.h"

namespace Orvex
{
	namespace Core
	{
		class IDHandle;
	}

	namespace Render
	{
		class RenderCamera;
		class RenderLight;
		class RenderMesh;
		class RenderNode;
	}

	namespace Culling
	{
		class CullingCamera;
		class CullingLight;
		class CullingNode;
		class SurfaceBatch;
		class VisibilityList;

		// What one camera or light view saw in a cycle, and the draws built from it. The walk fills
		// it; Build turns it into shader batches, per-draw records and indirect commands.
		class CameraVisibilityList : public Object
		{
		public:
			static constexpr int32_t RECORDSIZE = 16; // uint16 entries of a per-draw record

			int32_t gridOffset = 0; // start of cellTable in the visibility list's cellTables
			int32_t batchDataStart = 0;
			// The walk runs once per visible object every cycle, so it lists plain pointers: the
			// handles belong to culling nodes that their cells keep alive until the next Reset.
			std::vector<Core::IDHandle*> objects;
			bool refraction = false;
			bool cullEnabled = true;
			std::set<uint16_t> usedIds;
			std::vector<uint32_t> directionalLights;
			int64_t buildSerial = 0;
			// One map per pass: a camera builds pass 0, a light passes 0 and 1.
			SurfaceMap surfaceMaps[3];
			// The light grid: header entries then per-cell counts and ids.
			std::vector<uint32_t> cellTable;
			std::vector<uint32_t> cellLights;
			// Visible lights by kind.
			std::array<std::vector<std::shared_ptr<CullingLight>>, 6> lightLists;
			std::vector<SortedObject> sortedObjects;
			iVec3 gridSize;
			int32_t gridDataOffset = -1;
			Mat4 matrix; // inverse of the camera's matrix
			float tessellation = 0.0f;
			std::map<Render::RenderPipelineSettings, ShaderBatch> shaderBatches[2];
			std::vector<std::shared_ptr<Render::RenderLight>> shadowUpdates;
			// Light ids per cell (keyed z, y, x) and light kind.
			std::map<iVec3, std::array<std::vector<int32_t>, 6>> clusters;
			// The culling nodes the walk handed this list; each reaches its render twin through its
			// weak renderNode, which may have gone since.
			std::vector<CullingNode*> visibleNodes;
			// Where Build put each draw's instance ids: the draw's record at first in the
			// visibility list's drawData, its count ids from first + RECORDSIZE. The render side
			// copies those instances' records into the per-instance vertex stream from them.
			struct InstanceRun
			{
				uint32_t first = 0;
				uint32_t count = 0;
			};
			std::vector<InstanceRun> instanceRuns;

			CameraVisibilityList();
			~CameraVisibilityList() override;

			// Adds batch to the shader batch of its key in pass; mesh is the batch's mesh.
			virtual void AddSurface(int32_t pass, const std::shared_ptr<Render::RenderMesh>& mesh, const std::shared_ptr<SurfaceBatch>& batch,
				const std::shared_ptr<CullingCamera>& camera, bool sorted);
			// Empties the list for a new cull and advances the light grid's cluster stamp.
			virtual void Reset();
			// Turns the list into draws appended to visibilityList, replacing instanceRuns. Nothing
			// when the camera's world has gone.
			virtual void Build(const std::shared_ptr<Render::RenderCamera>& renderCamera, const std::shared_ptr<VisibilityList>& visibilityList);

			// Advanced by every Reset, never 0: cell hulls stamped with another value are rebuilt.
			static int32_t GetClusterStamp();
			// For tests: puts the stamp at a value (0 is taken as 1).
			static void SetClusterStamp(int32_t stamp);
		};
	}
}
