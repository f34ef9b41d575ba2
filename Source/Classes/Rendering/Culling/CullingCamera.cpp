#include "CullingCamera.h"

#include "../../Math/ConvexHull.h"
#include "../../Math/TransformPoint.h"
#include "../Render/RenderCamera.h"
#include "CullingBuffer.h"

namespace Orvex::Culling
{
	namespace
	{
		// tan(45 degrees) as the engine computes it, over the zoom.
		float HalfTangent(float zoom)
		{
			return static_cast<float>(0.9999999982051032 / static_cast<double>(zoom));
		}
	}

	CullingCamera::CullingCamera()
	{
		classname = "CullingCamera";
	}

	CullingCamera::~CullingCamera() = default;

	void CullingCamera::SetRenderTarget(std::shared_ptr<CullingBuffer> target)
	{
		renderTarget = std::move(target);
	}

	void CullingCamera::SetRefraction(bool mode)
	{
		refraction = mode;
	}

	void CullingCamera::SetTessellation(float factor)
	{
		tessellation = factor;
	}

	void CullingCamera::SetClearMode(int32_t mode)
	{
		clearMode = mode;
	}

	// The light grid keeps its fixed size; the render side's grid setting has no effect here.
	void CullingCamera::SetGridSetting(int32_t, int32_t, int32_t) {}

	void CullingCamera::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (x == 0 && y == 0 && width == 0 && height == 0)
		{
			hasViewport = false;
			return;
		}
		viewport = Vec4(float(x), float(y), float(width), float(height));
		hasViewport = true;
	}

	void CullingCamera::SetZoom(float value)
	{
		zoom = value;
	}

	void CullingCamera::SetProjectionMode(int32_t mode)
	{
		projectionMode = mode;
	}

	void CullingCamera::SetRange(float nearrange, float farrange)
	{
		range = Vec2(nearrange, farrange);
	}

	void CullingCamera::GetFrustumCorners(int32_t mode, const Mat4& transform, const Vec2& nearfar, float aspect, float zoomfactor,
		const iVec2& size, Vec3 (&points)[8])
	{
		const float n = nearfar.x, f = nearfar.y;
		Vec3 local[8];
		if (mode == PROJECTION_ORTHOGRAPHIC)
		{
			float w = hasViewport ? viewport.z : float(size.x);
			float h = hasViewport ? viewport.w : float(size.y);
			w /= zoomfactor;
			h /= zoomfactor;
			if (hasFixedOrthoSize) w = h = fixedOrthoSize;
			const float a = w / 2, b = h / 2;
			const Vec3 corners[8] = {{-a, b, n}, {a, b, n}, {a, -b, n}, {-a, -b, n}, {-a, b, f}, {a, b, f}, {a, -b, f}, {-a, -b, f}};
			std::copy(std::begin(corners), std::end(corners), local);
		}
		else if (mode == PROJECTION_PERSPECTIVE)
		{
			const float t = HalfTangent(zoomfactor);
			const float nx = n * aspect * t, ny = n * t, fx = f * aspect * t, fy = f * t;
			const Vec3 corners[8] = {{-nx, -ny, n}, {nx, -ny, n}, {fx, -fy, f}, {-fx, -fy, f}, {-nx, ny, n}, {nx, ny, n}, {fx, fy, f}, {-fx, fy, f}};
			std::copy(std::begin(corners), std::end(corners), local);
		}
		else
		{
			return;
		}
		const Mat4 world;
		for (int i = 0; i < 8; ++i) points[i] = TransformPoint(local[i], transform, world);
	}

	void CullingCamera::SetFrustumPoints(const Vec3 (&points)[8])
	{
		if (!frustum) frustum = CreateBoxHull(1.0f, 1.0f, 1.0f);
		for (int i = 0; i < 8; ++i) frustum->SetVertex(i, points[i], false);
		frustum->Update();
	}

	void CullingCamera::UpdateFrustum(const std::shared_ptr<CullingBuffer>& buffer)
	{
		const int32_t w = buffer ? buffer->width : 0;
		const int32_t h = buffer ? buffer->height : 0;
		const int32_t across = views == 2 ? w / 2 : w;
		const float aspect = h != 0 ? float(across) / float(h) : 1.0f;
		SnapshotTransform();
		Vec3 points[8];
		if (!frustum) frustum = CreateBoxHull(1.0f, 1.0f, 1.0f);
		for (int i = 0; i < 8; ++i) points[i] = frustum->vertices[std::size_t(i)];
		GetFrustumCorners(projectionMode, matrix, range, aspect, zoom, iVec2(w, h), points);
		SetFrustumPoints(points);
	}
}
