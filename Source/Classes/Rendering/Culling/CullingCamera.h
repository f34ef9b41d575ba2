#pragma once

#include <memory>

#include "../../Math/Vec4.h"
#include "../../Math/iVec3.h"
#include "CullingNode.h"

namespace Orvex
{
	namespace Core
	{
		class ConvexHull;
	}

	namespace Culling
	{
		class VisibilityList;

		// The culling thread's twin of a camera: the viewing settings a cull needs and the view
		// volume as a convex hull in world space.
		class CullingCamera : public CullingNode
		{
		public:
			static constexpr int32_t PROJECTION_ORTHOGRAPHIC = 1;
			static constexpr int32_t PROJECTION_PERSPECTIVE = 2;

			float tessellation = 0.0f;
			float fixedOrthoSize = 0.0f;
			bool hasFixedOrthoSize = false;
			std::shared_ptr<CullingBuffer> renderTarget;
			iVec3 gridSize{16, 8, 24};
			bool hasViewport = false;
			Vec4 viewport; // x, y, width, height in pixels
			bool refraction = false;
			std::weak_ptr<Render::RenderCamera> renderCamera;
			int32_t views = 1; // 2: two views side by side, each half the buffer wide
			float zoom = 1.0f; // 1 / tan(half the field of view)
			std::weak_ptr<CullingCamera> referenceCamera;
			int32_t clearMode = 1; // bit 0: clears to the sky
			Vec2 range{0.1f, 1000.0f};
			Mat4 viewMatrix;
			int32_t projectionMode = PROJECTION_PERSPECTIVE;
			std::shared_ptr<Core::ConvexHull> frustum;
			// Written by the render side when it makes a voxel-cascade child: the flag, and the
			// side of the child's volume in world units.
			bool cascadeChild = false;
			float volumeExtent = 0.0f;

			CullingCamera();
			~CullingCamera() override;

			virtual void SetRenderTarget(std::shared_ptr<CullingBuffer> target);
			virtual void SetRefraction(bool mode);
			virtual void SetTessellation(float factor);
			virtual void SetClearMode(int32_t mode);
			virtual void SetGridSetting(int32_t a, int32_t b, int32_t c);
			// All four 0 turns the viewport off.
			virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
			virtual void SetZoom(float zoom);
			virtual void SetProjectionMode(int32_t mode);
			virtual void SetRange(float nearrange, float farrange);
			// The eight corners of the view volume in world space, in the order of a box hull's vertices.
			virtual void GetFrustumCorners(int32_t mode, const Mat4& matrix, const Vec2& range, float aspect, float zoom, const iVec2& size,
				Vec3 (&points)[8]);
			// Light handling after the octree walk: shadow views, directional lights and the light grid.
			virtual void FinishVisibilityList(const std::shared_ptr<VisibilityList>& visibilityList, const std::shared_ptr<CameraVisibilityList>& list,
				const std::shared_ptr<CullingBuffer>& buffer);
			// A world point to the screen: x and y in pixels, z as a fraction of the far range. A point
			// behind the camera lands on the screen edge of its side with depth 0.
			virtual Vec3 Project(const Vec3& point, const std::shared_ptr<CullingBuffer>& buffer);
			// x and y as fractions of the screen, z as a fraction of the far range, to the world.
			virtual Vec3 UnProject(const Vec3& point, const std::shared_ptr<CullingBuffer>& buffer);
			// The camera's cull into its list of visibilityList; null when its render twin has gone.
			virtual std::shared_ptr<CameraVisibilityList> Cull(const std::shared_ptr<CullingWorld>& world, const std::shared_ptr<CullingBuffer>& buffer,
				const std::shared_ptr<VisibilityList>& visibilityList);
			// Rebuilds the frustum for the buffer's size.
			virtual void UpdateFrustum(const std::shared_ptr<CullingBuffer>& buffer);
			// Joins the world's cameras (lights do not).
			void SetWorld(std::shared_ptr<CullingWorld> world) override;

			// The light-grid header slot of cell (x, y, depth), as the shaders read it.
			static int32_t GetCellSlot(const iVec3& gridSize, int32_t x, int32_t y, int32_t z);

		protected:
			// The world of the cull under way, for the shadow views culled inside it.
			std::weak_ptr<CullingWorld> cullworld;
			// The orthographic view's width and height in world units for a screen of the given size.
			Vec2 GetOrthoSize(float width, float height) const;

			// The frustum hull, made on first use, with its corners set and its planes and box refreshed.
			void SetFrustumPoints(const Vec3 (&points)[8]);
		};
	}
}
