#pragma once

#include <memory>
#include <vector>

#include "../../Core/Object.h"

namespace Orvex::Culling
{
	class CullingBuffer;
	class CullingCamera;
	class CullingLight;
	class CullingMaterial;
	class CullingOctreeNode;
	class VisibilityList;

	// The culling thread's twin of a world: its cameras, octree root, sky material and child worlds.
	class CullingWorld : public Object
	{
	public:
		std::shared_ptr<CullingMaterial> environmentMaterial;
		std::vector<std::weak_ptr<CullingLight>> directionalLights;
		// The ends of the view-range classes 0, 1 and 2 of the octree walk.
		double viewRangeNear = 15.0;
		double viewRangeMedium = 30.0;
		double viewRangeFar = 100.0;
		double viewRangeMax = 1000.0;
		std::vector<std::weak_ptr<CullingCamera>> cameras;
		std::shared_ptr<VisibilityList> visibilityList;
		std::shared_ptr<CullingOctreeNode> octree;
		std::vector<std::shared_ptr<CullingWorld>> children;

		CullingWorld();
		~CullingWorld() override;

		virtual void SetEnvironmentMaterial(std::shared_ptr<CullingMaterial> material);
		virtual void AddChildWorld(std::shared_ptr<CullingWorld> world);
		virtual void SetOctree(std::shared_ptr<CullingOctreeNode> root);
		// Culls this world's cameras into the visibility list of parent (or of this world when
		// there is none), making the list when the target has none. Expired cameras are dropped.
		virtual void Update(const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingWorld>& parent);
	};
}
