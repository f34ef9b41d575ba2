#pragma once

#include "CullingCamera.h"
#include "LightDescriptor.h"

namespace Orvex::Culling
{
	// The culling thread's twin of a light: an object whose volume cameras test and enter into
	// their light grids and, casting shadows, a camera whose view is culled like any other.
	class CullingLight : public CullingCamera
	{
	public:
		bool volumeDirty = true;
		bool shadowRequested = true; // consumed by the camera that sees the light
		// Only kind, range, coneAngles and ownerLight come from SetDescriptor; bounds, matrix, id and
		// volume are filled here.
		Core::LightDescriptor descriptor;
		int32_t shadowRequestFrame = -1;
		bool staticShadowReady = false; // shadow views then leave static objects out
		std::weak_ptr<CullingLight> linkedLight; // while it lives, this light stays out of light grids
		std::weak_ptr<CullingCamera> ownerCamera; // the one camera a per-camera light belongs to
		std::shared_ptr<Core::ConvexHull> volume;
		// Whatever the render light hands its twin to keep.
		std::shared_ptr<Object> attachment;

		CullingLight();
		~CullingLight() override;

		Mat4 GetVolumeMatrix() override;
		void SetBounds(const Aabb& box, int32_t index) override;
		void SetMatrix(const Mat4& matrix, bool interpolate) override;
		void AddToVisibilityList(const std::shared_ptr<CameraVisibilityList>& list, SurfaceMap* batchMaps, const std::shared_ptr<CullingWorld>& world,
			const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingCamera>& camera,
			const std::shared_ptr<Render::RenderCamera>& renderCamera, bool testBounds, int32_t level) override;
		void Register(const std::shared_ptr<CullingOctreeNode>& cell) override;
		bool IsCulled(const std::shared_ptr<CullingCamera>& camera) override;
		// A cube around a point light or probe, a box for a box light, a camera frustum otherwise.
		void UpdateFrustum(const std::shared_ptr<CullingBuffer>& buffer) override;

		virtual void UpdateVolume();
		virtual void SetVolume(std::shared_ptr<Core::ConvexHull> hull);
		virtual void SetLinkedLight(std::shared_ptr<CullingLight> light);
		virtual void SetStaticShadowReady();
		virtual void SetDescriptor(Core::LightDescriptor descriptor);
		// Asks for a new shadow view, stamped with the current culling frame.
		virtual void RequestShadow();
		virtual void Touch();

	private:
		int32_t Kind() const;
		// Sets the light's frustum from eight points in its own space.
		void SetLocalFrustum(const Vec3 (&points)[8]);
	};
}
