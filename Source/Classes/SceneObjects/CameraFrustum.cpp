/*
 * Turns a camera's matrix, range, projection and target shape into the world-space hull of its
 * view volume, and maps points between world and screen. SetTargetSize and UpdateFrustum lead to
 * BuildHull, whose box UpdateBounds then takes as the entity's bounds, so the hull has to be
 * current before the bounds are. IsCulled tests against the hull, while Project and UnProject work
 * from the matrix, the zoom or half-angle tangent and the framebuffer's size. The screen Pick
 * joins two UnProject results into a segment for the world to test.
 */
#include <memory>

#include "../Assets/Framebuffer.h"
#include "../Core/PickInfo.h"
#include "../Entities/World.h"
#include "../Files/Print.h"
#include "../Math/ConvexHull.h"
#include "../Math/MathFunctions.h"
#include "../Rendering/Render/RenderNode.h"
#include "Camera.h"
#include "Face.h"
#include "SceneObjectsMessages.h"

namespace Orvex
{
	namespace
	{
		// The shape the hull follows: the viewport's while one is in force, else the target's.
		iVec2 CameraViewShape(const Camera& camera)
		{
			return camera.viewportSet ? iVec2(camera.viewport.z, camera.viewport.w) : camera.targetSize;
		}

		iVec2 CameraFramebufferSize(const std::shared_ptr<Framebuffer>& framebuffer)
		{
			Assert(framebuffer != nullptr);
			return framebuffer->GetSize();
		}
	}

	void Camera::BuildHull()
	{
		const float nearrange = range.x;
		const float farrange = range.y;
		// Half the width and height of the volume at a depth.
		Vec2 atNear, atFar;
		// Orthographic volumes have the same cross-section at both depths. Any other mode, 0
		// included, takes the perspective branch, where the extent grows with depth.
		if (projectionMode == PROJECTION_ORTHOGRAPHIC)
		{
			// Zoom is pixels per unit: a known target shows its size over the zoom.
			const iVec2 shape = CameraViewShape(*this);
			// With a zoom of 2, an 800 by 600 target gives half extents of 200 by 150 units.
			const Vec2 half = shape.x > 0 && shape.y > 0 ? Vec2(float(shape.x) * 0.5f / zoom, float(shape.y) * 0.5f / zoom)
			                                             : Vec2(zoom * 0.5f, zoom * 0.5f);
			atNear = atFar = half;
		}
		else
		{
			atNear = Vec2(nearrange * halfAngleTangent * targetAspect, nearrange * halfAngleTangent);
			atFar = Vec2(farrange * halfAngleTangent * targetAspect, farrange * halfAngleTangent);
		}
		// Camera space, looking along +z: the bottom four corners, then the top four, each as near
		// left, near right, far right, far left.
		const Vec3 corners[8] = {
			{-atNear.x, -atNear.y, nearrange},
			{atNear.x, -atNear.y, nearrange},
			{atFar.x, -atFar.y, farrange},
			{-atFar.x, -atFar.y, farrange},
			{-atNear.x, atNear.y, nearrange},
			{atNear.x, atNear.y, nearrange},
			{atFar.x, atFar.y, farrange},
			{-atFar.x, atFar.y, farrange},
		};
		const Mat4& global = matrix;
		for (int32_t i = 0; i < 8; ++i) frustum->SetVertex(i, global * corners[i], false);
		// Planes and box are derived from the vertices, so they are refreshed once all eight are
		// in place.
		frustum->UpdatePlanes();
		frustum->UpdateBounds();
		// A mirroring transform turns the faces' windings and with them the planes: every plane
		// must have the middle of the volume behind it. (Tested whatever the scale, so a mirrored
		// parent counts too.)
		const Vec3 middle = global * Vec3(0.0f, 0.0f, nearrange + (farrange - nearrange) * 0.5f);
		for (const auto& face : frustum->faces)
		{
			Plane& plane = face->plane;
			// Negating all four coefficients keeps the plane where it is and swaps its sides: a
			// middle at distance 3 ends up at -3.
			if (plane.DistanceToPoint(middle) > 0.0f) plane = Plane(-plane.x, -plane.y, -plane.z, -plane.d);
		}
	}

	void Camera::UpdateFrustum()
	{
		BuildHull();
		InvalidateRecursiveBounds();
		UpdateBounds(BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		if (!GetParent()) UpdateOctree(false);
	}

	void Camera::SetTargetSize(const iVec2& size)
	{
		targetSize = size;
		const iVec2 shape = CameraViewShape(*this);
		const float aspect = shape.x > 0 && shape.y > 0 ? float(shape.x) / float(shape.y) : 1.0f;
		// An orthographic extent depends on the size in pixels, a perspective one just on the
		// ratio. Going from 800x600 to 1600x1200 therefore rebuilds an orthographic hull and
		// leaves a perspective one alone.
		const bool reshaped = projectionMode == PROJECTION_ORTHOGRAPHIC ? shape != hullShape : aspect != targetAspect;
		// Stored before the rebuild, because BuildHull reads the aspect.
		targetAspect = aspect;
		hullShape = shape;
		if (reshaped) UpdateFrustum();
	}

	void Camera::UpdateGlobalMatrix(bool recursive)
	{
		Entity::UpdateGlobalMatrix(recursive);
		// Before the entity's bounds follow the move: they are the hull's box.
		BuildHull();
	}

	void Camera::UpdateBounds(int32_t flags)
	{
		if ((flags & BOUNDS_GLOBAL) != 0)
		{
			InvalidateRecursiveBounds();
			bounds = Aabb(frustum->bounds.min, frustum->bounds.max);
			// In this pick mode the box also has to enclose a cube reaching pickRadius from the
			// camera's position on each axis.
			if (pickMode == 1)
			{
				const Vec3 at = matrix.GetPosition();
				const Vec3 r(pickRadius);
				bounds.min = Min(bounds.min, at - r);
				bounds.max = Max(bounds.max, at + r);
			}
			bounds.Update();
			// The node and the two corners are captured by value, so the command does not read the
			// camera when it runs later.
			if (renderNode) PostRender([node = renderNode, min = bounds.min, max = bounds.max] { node->SetBounds(Aabb(min, max), 0); });
		}
		// A camera has no geometry of its own.
		flags &= ~(BOUNDS_GLOBAL | BOUNDS_LOCAL);
		// The global and local flags are removed so that the base class does not replace the
		// hull's box; the rest, such as the recursive flag, still go to it.
		if (flags != 0) Entity::UpdateBounds(flags);
	}

	bool Camera::IsCulled(Entity& entity)
	{
		if (entity.recursiveBoundsDirty) entity.UpdateBounds(BOUNDS_RECURSIVE);
		const Aabb& box = entity.bounds;
		// The bounding sphere goes first as the cheaper test; the box is tested only for entities
		// that pass it.
		if (!frustum->ContainsPoint(box.center, box.radius)) return true;
		if (!frustum->IntersectsAabb(box)) return true;
		if (projectionMode != PROJECTION_PERSPECTIVE) return false;
		const float distance = (box.center - GetPosition()).Length();
		const int32_t viewRange = entity.octreeCategory;
		// Category 3 is limited by the camera's far range, widened by the radius so that an entity
		// reaching back into range stays. Categories 0 to 2 index the world's view distances,
		// measured to the box's centre, and other values have no distance limit.
		if (viewRange == 3) return distance > range.y + box.radius;
		if (viewRange < 0 || viewRange > 2) return false;
		const auto owner = GetWorld();
		return owner && distance > owner->viewDistances[viewRange];
	}

	Vec3 Camera::GetPosition() const
	{
		return matrix.GetPosition();
	}

	Vec3 Camera::Project(const Vec3& point, const std::shared_ptr<Framebuffer>& framebuffer)
	{
		const iVec2 size = CameraFramebufferSize(framebuffer);
		const Vec3 local = matrix.Inverse() * point;
		const float w = float(size.x);
		const float h = float(size.y);
		if (projectionMode == PROJECTION_ORTHOGRAPHIC) return Vec3(local.x * zoom + w * 0.5f, h * 0.5f - local.y * zoom, local.z);
		if (projectionMode == PROJECTION_PERSPECTIVE)
		{
			const float t = halfAngleTangent;
			// Both axes scale by half the height, since the width cancels out. For 800x600 and a
			// tangent of 1, the camera-space point (1, 1, 2) lands at x 550, y 150.
			return Vec3((h * 0.5f) * w * (local.x / local.z) / (w * t) + w * 0.5f, h * 0.5f - (local.y / local.z) * (h * 0.5f) / t, local.z);
		}
		return local;
	}

	Vec3 Camera::UnProject(const Vec3& screen, const std::shared_ptr<Framebuffer>& framebuffer)
	{
		if (projectionMode != PROJECTION_ORTHOGRAPHIC && projectionMode != PROJECTION_PERSPECTIVE) RuntimeError(SceneObjectsMessages::InvalidProjectionMode);
		const iVec2 size = CameraFramebufferSize(framebuffer);
		const float w = float(size.x);
		const float h = float(size.y);
		// a and b are offsets from the screen's centre in half heights. For 800x600, x 550 and y
		// 150 give 0.5 and -0.5, which at depth 2 and a tangent of 1 lead back to (1, 1, 2), the
		// inverse of Project.
		const float a = ((screen.x - w * 0.5f) / w) * 2.0f * (w / h);
		const float b = (screen.y - h * 0.5f) * (1.0f / h) * 2.0f;
		Vec3 local;
		if (projectionMode == PROJECTION_ORTHOGRAPHIC)
			local = Vec3(h * a * (0.5f / zoom), h * b * (-0.5f / zoom), screen.z);
		else
			local = Vec3(screen.z * halfAngleTangent * a, -(screen.z * halfAngleTangent * b), screen.z);
		return matrix * local;
	}

	PickInfo Camera::Pick(const std::shared_ptr<Framebuffer>& framebuffer, float x, float y, float radius, bool closest, PickFilter filter,
		std::shared_ptr<Object> extra)
	{
		const auto owner = GetWorld();
		if (!owner) return PickInfo();
		const Vec3 start = UnProject(Vec3(x, y, range.x), framebuffer);
		const Vec3 end = UnProject(Vec3(x, y, range.y), framebuffer);
		return owner->Pick(start, end, radius, closest, filter, std::move(extra));
	}

	bool Camera::Pick(const Vec3&, const Vec3&, PickInfo&, float, bool, bool, PickFilter, std::shared_ptr<Object>)
	{
		return false;
	}

	PickInfo Camera::Pick(const std::shared_ptr<Framebuffer>& framebuffer, const Vec2& position, float radius, bool closest, PickFilter filter,
		std::shared_ptr<Object> extra)
	{
		return Pick(framebuffer, position.x, position.y, radius, closest, filter, std::move(extra));
	}
}
