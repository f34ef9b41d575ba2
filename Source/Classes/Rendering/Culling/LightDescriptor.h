#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "../../Math/Aabb.h"
#include "../../Math/Mat4.h"
#include "../../Math/Vec2.h"
#include "../../Math/iVec3.h"

namespace Orvex
{
	class Object;

	namespace Render
	{
		class RenderLight;
	}

	namespace Culling
	{
		class CullingBuffer;
		class CullingCamera;
	}

	namespace Core
	{
		class ConvexHull;

		// A light's parameters as they cross threads: the light entity edits its own and sends
		// copies by value to its render and culling twins.
		struct LightDescriptor
		{
			// Light ids per grid cell (keyed depth, y, x) and light kind.
			using Clusters = std::map<iVec3, std::array<std::vector<int32_t>, 6>>;
			// Each grid cell's volume in world space, shared by every light of a camera's build.
			using CellHullCache = std::map<iVec3, std::shared_ptr<ConvexHull>>;

			static constexpr int32_t LIGHT_PROBE = 0;
			static constexpr int32_t LIGHT_SPOT = 1;
			static constexpr int32_t LIGHT_BOX = 3;
			static constexpr int32_t LIGHT_POINT = 4;
			static constexpr int32_t LIGHT_DIRECTIONAL = 5;

			Aabb bounds; // world space
			Vec2 range{0.1f, 5.0f}; // near, far: the far value is the radius of the sphere tests
			Mat4 matrix; // copied from the culling light just before clustering
			float probeParams[6] = {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
			Vec2 shadowBias{400.0f, 3.0f}; // constant and slope factors
			int32_t kind = LIGHT_PROBE;
			int32_t id = -1;
			Vec2 coneAngles{45.0f, 35.0f}; // outer and inner degrees; a box light's area
			int32_t shadowMode = 1;
			int32_t shadowMapIndex = -1;
			std::weak_ptr<Render::RenderLight> ownerLight;
			std::shared_ptr<Object> renderResource;
			int32_t levelCount = 4;
			int32_t levelSetting = 3;
			std::shared_ptr<ConvexHull> volume; // when present, a grid cell must also meet it

			virtual ~LightDescriptor() = default;
			LightDescriptor() = default;
			LightDescriptor(const LightDescriptor&) = default;
			LightDescriptor& operator=(const LightDescriptor&) = default;

			// Appends id to the list of its kind in every cell of the camera's light grid that the
			// light reaches. Culling thread only: the cell hulls are rebuilt once per camera build.
			virtual void AddToClusters(const std::shared_ptr<Culling::CullingCamera>& camera, const std::shared_ptr<Culling::CullingBuffer>& buffer,
				Clusters& clusters, CellHullCache& hullCache, const iVec3& gridSize);

			// The culling thread's cell hull cache (held by the engine's culling thread manager).
			static CellHullCache& GetCellHullCache();
		};
	}
}
