#pragma once

#include <cstdint>
#include <memory>

#include "../../Math/Vec3.h"
#include "CullingNode.h"

namespace Orvex
{
	namespace Core
	{
		class ConvexHull;
	}

	namespace Culling
	{
		class CullingTerrain;

		// What the last cull of a terrain saw of its camera, in the terrain's own space. The
		// references hold only during a cull.
		class TerrainCullingSet : public Object
		{
		public:
			std::shared_ptr<CullingBuffer> buffer;
			std::shared_ptr<CullingCamera> camera;
			std::shared_ptr<CameraVisibilityList> list;
			std::shared_ptr<CullingTerrain> terrain;
			Vec3 localCameraPosition;

			TerrainCullingSet();
		};

		// The culling twin of a terrain. Its patches are child models, culled and given their level
		// of detail by the node's walk; the terrain itself keeps the camera's frustum and position
		// moved into its own space at every cull.
		class CullingTerrain : public CullingNode
		{
		public:
			// The camera's frustum in the terrain's space; a unit box until the first cull.
			std::shared_ptr<Core::ConvexHull> localFrustum;
			std::shared_ptr<TerrainCullingSet> cullingSet;

			CullingTerrain();
			~CullingTerrain() override;

			void AddToVisibilityList(const std::shared_ptr<CameraVisibilityList>& list, SurfaceMap* batchMaps, const std::shared_ptr<CullingWorld>& world,
				const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingCamera>& camera,
				const std::shared_ptr<Render::RenderCamera>& renderCamera, bool testBounds, int32_t level) override;
		};
	}
}
