/*
 * Lists a terrain for a camera and carries that camera's frustum corners and position into the
 * terrain's own space, then hands over to the base node's walk. The local hull and the set are
 * made on the first cull and overwritten by later ones.
 */
#include "CullingTerrain.h"

#include <algorithm>

#include "../../Math/ConvexHull.h"
#include "../../Math/TransformFunctions.h"
#include "CameraVisibilityList.h"
#include "CullingCamera.h"

namespace Orvex::Culling
{
	TerrainCullingSet::TerrainCullingSet()
	{
		classname = "TerrainCullingSet";
	}

	CullingTerrain::CullingTerrain()
	{
		classname = "CullingTerrain";
	}

	CullingTerrain::~CullingTerrain() = default;

	void CullingTerrain::AddToVisibilityList(const std::shared_ptr<CameraVisibilityList>& list, SurfaceMap* batchMaps,
		const std::shared_ptr<CullingWorld>& cullworld, const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingCamera>& camera,
		const std::shared_ptr<Render::RenderCamera>& renderCamera, bool testBounds, int32_t level)
	{
		list->objects.push_back(idHandle.get());
		if (!cullingSet) cullingSet = std::make_shared<TerrainCullingSet>();
		if (!localFrustum) localFrustum = CreateBoxHull(1.0f, 1.0f, 1.0f);
		if (camera->frustum)
		{
			const std::size_t count = std::min(camera->frustum->vertices.size(), localFrustum->vertices.size());
			// The hull is reused as storage: only as many corners are moved as both hulls have.
			// Its bounds and planes depend on the corners, so both are updated afterwards.
			for (std::size_t i = 0; i < count; ++i) localFrustum->vertices[i] = TransformPoint(camera->frustum->vertices[i], IdentityMat4, matrix);
			localFrustum->UpdateBounds();
			localFrustum->UpdatePlanes();
		}
		cullingSet->camera = camera;
		cullingSet->list = list;
		// The terrain owns the set, so this reference closes a cycle; unless it is dropped below,
		// neither could be freed.
		cullingSet->terrain = CastTo<CullingTerrain>();
		cullingSet->buffer = buffer;
		cullingSet->localCameraPosition = TransformPoint(camera->matrix.GetPosition(), IdentityMat4, matrix);
		// The set holds nothing between culls.
		cullingSet->camera.reset();
		cullingSet->list.reset();
		cullingSet->terrain.reset();
		cullingSet->buffer.reset();
		CullingNode::AddToVisibilityList(list, batchMaps, cullworld, buffer, camera, renderCamera, testBounds, level);
	}
}
