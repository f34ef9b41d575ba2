#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "../../Core/Object.h"
#include "../../Math/Aabb.h"
#include "../../Math/Mat4.h"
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
		class RenderNode;
	}

	namespace Culling
	{
		class CameraVisibilityList;
		class CullingBuffer;
		class CullingCamera;
		class CullingOctreeNode;
		class CullingWorld;

		// Per-camera state keyed by the camera's identity; an expired camera never matches a new one.
		using CameraStates = std::map<std::weak_ptr<CullingCamera>, int32_t, std::owner_less<std::weak_ptr<CullingCamera>>>;

		// The culling thread's mirror of one scene object: transform, boxes, hierarchy, flags and
		// ids, kept up to date by commands its render twin posts. The base of every culled kind.
		class CullingNode : public Object
		{
		public:
			float distance = 0.0f; // from the camera being culled to the centre of bounds[0]
			std::shared_ptr<Core::IDHandle> idHandle;
			int64_t batchKey = 0;
			std::weak_ptr<Render::RenderNode> renderNode;
			std::weak_ptr<CullingWorld> world;
			int32_t skeletonId = -1;
			bool shadows = false;
			Vec3 position;
			Quat rotation;
			Mat4 matrix;
			// 0: reference point for distance; 1: world box for every frustum test; 2: local box.
			Aabb bounds[3];
			int32_t activeCount = 0;
			bool hidden = false;
			Mat4 previousMatrix;
			Quat previousRotation;
			Vec3 previousPosition;
			int64_t transformFrame = 0;
			int32_t renderId = 0;
			bool isStatic = false;
			bool occlusionCulling = false;
			CameraStates occlusion; // 1: hidden for that camera; a missing camera counts as 0
			std::weak_ptr<CullingOctreeNode> octreeNode;
			int32_t volumeShape = 0;
			uint32_t renderLayers = 1;
			bool probeVisible = true;
			std::weak_ptr<CullingNode> parent;
			std::vector<std::shared_ptr<CullingNode>> children;

			CullingNode();
			~CullingNode() override;

			virtual void SetProbeVisible(bool mode);
			virtual void SetIDHandle(std::shared_ptr<Core::IDHandle> handle);
			virtual void SetRenderLayers(uint32_t layers);
			// True when the node or any live ancestor is hidden.
			virtual bool GetHidden();
			virtual void SetStatic(bool mode);
			virtual void Hide();
			virtual void SetBatchKey(int64_t key);
			virtual void SetHidden(bool mode);
			// A change makes the holding cell rebuild its batches.
			virtual void SetShadows(bool mode);
			virtual void SetOcclusionCulling(bool mode);
			virtual void SetActiveCount(int32_t count);
			virtual bool WasMovedLastFrame();
			// Keeps the current transform as the previous one, unless it moved in the last frame.
			virtual void SnapshotTransform();
			// Maps the unit cube onto the world box.
			virtual Mat4 GetVolumeMatrix();
			virtual void SetBounds(const Aabb& box, int32_t index);
			// With interpolate, keeps the transform from before the first change of the culling frame.
			virtual void SetMatrix(const Mat4& matrix, bool interpolate);
			virtual void SetWorld(std::shared_ptr<CullingWorld> world);
			// Lists the render twin and walks the children that the camera sees.
			virtual void AddToVisibilityList(const std::shared_ptr<CameraVisibilityList>& list, SurfaceMap* batchMaps,
				const std::shared_ptr<CullingWorld>& world, const std::shared_ptr<CullingBuffer>& buffer,
				const std::shared_ptr<CullingCamera>& camera, const std::shared_ptr<Render::RenderCamera>& renderCamera, bool testBounds,
				int32_t level);
			virtual void Register(const std::shared_ptr<CullingOctreeNode>& cell);
			virtual void SetParent(const std::shared_ptr<CullingNode>& parent);
			virtual bool IsCulled(const std::shared_ptr<CullingCamera>& camera);
			virtual void SetOcclusion(const std::shared_ptr<CullingCamera>& camera, int32_t state);

			// The camera's occlusion entry, 0 when it has none.
			int32_t GetOcclusion(const std::shared_ptr<CullingCamera>& camera) const;

			// A camera's walk takes the nodes of a cell in no memory order and waits on each
			// node's lines, and on its kids' and surfaces', in turn. It asks for them ahead in three
			// steps, each reading only lines the step before asked for: the node's own lines, then
			// the lists they point to, then the kids those lists name.
			void PrefetchFields() const;
			virtual void PrefetchParts() const;
			virtual void PrefetchKids() const;
		};

		// The current culling frame: the frame number the render thread sent with its last
		// hand-over, 0 before the engine runs.
		int64_t GetCullingFrame();
	}
}
