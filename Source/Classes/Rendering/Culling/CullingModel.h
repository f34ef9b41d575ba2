#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CullingNode.h"

namespace Orvex::Culling
{
	class CullingSurface;

	// The culling twin of a render model: its surfaces by level of detail. A camera that sees it
	// picks one level by distance and batches that level's surfaces into its list; an octree cell
	// registers the first level's surfaces in its own batches.
	class CullingModel : public CullingNode
	{
	public:
		// Only the first entry is read: level k ends at lodDistances[0] * 2^k.
		std::vector<float> lodDistances{10.0f};
		std::vector<std::vector<std::shared_ptr<CullingSurface>>> lods{1};
		// 1 for emitters, whose instances are their particles; 0 for plain models.
		int32_t mode = 0;

		CullingModel();

		virtual void SetLodDistance(int32_t index, float distance);
		virtual void AddLodSurface(std::shared_ptr<CullingSurface> surface, int32_t level);
		// Leaves exactly one empty level.
		virtual void ClearSurfaces();
		// The model's projected height in pixels on the buffer.
		virtual float GetScreenSize(const std::shared_ptr<CullingCamera>& camera, const std::shared_ptr<CullingBuffer>& buffer);

		void AddToVisibilityList(const std::shared_ptr<CameraVisibilityList>& list, SurfaceMap* batchMaps, const std::shared_ptr<CullingWorld>& world,
			const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingCamera>& camera,
			const std::shared_ptr<Render::RenderCamera>& renderCamera, bool testBounds, int32_t level) override;
		void Register(const std::shared_ptr<CullingOctreeNode>& cell) override;
		// With the kid list, the level list; with the kids, the first level's surface list.
		void PrefetchParts() const override;
		void PrefetchKids() const override;

		// The level a camera at distance d from the model draws.
		int32_t GetLevel(float distance) const;
	};
}
