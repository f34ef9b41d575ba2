#include "CullingWorld.h"

#include "CullingCamera.h"
#include "CullingLight.h"
#include "CullingMaterial.h"
#include "CullingOctreeNode.h"
#include "VisibilityList.h"

namespace Orvex::Culling
{
	CullingWorld::CullingWorld()
	{
		classname = "CullingWorld";
	}

	CullingWorld::~CullingWorld() = default;

	void CullingWorld::SetEnvironmentMaterial(std::shared_ptr<CullingMaterial> material)
	{
		environmentMaterial = std::move(material);
	}

	void CullingWorld::AddChildWorld(std::shared_ptr<CullingWorld> world)
	{
		children.push_back(std::move(world));
	}

	void CullingWorld::SetOctree(std::shared_ptr<CullingOctreeNode> root)
	{
		octree = std::move(root);
	}
}
