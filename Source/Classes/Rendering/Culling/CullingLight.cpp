/*
 * Keeps a light's shape in step with its descriptor and matrix, and decides which cameras see it.
 * SetDescriptor, SetMatrix and SetBounds feed two separate hulls: the frustum, the light's own
 * view for its shadows, and the volume, the lit space that cameras test. The volume is only marked
 * dirty on a change and is rebuilt when a camera next needs it in AddToVisibilityList. A light
 * that passes the camera's tests goes into the list for its kind, and its children are walked
 * whatever the result.
 */
#include "CullingLight.h"

#include <cmath>

#include "../../Math/ConvexHull.h"
#include "../../Math/TransformPoint.h"
#include "../Render/RenderCamera.h"
#include "CameraVisibilityList.h"
#include "CullingBuffer.h"
#include "CullingOctreeNode.h"
#include "CullingWorld.h"

namespace Orvex::Culling
{
	namespace
	{
		// Turns degrees into radians, which std::tan, std::cos and std::sin expect.
		constexpr float DEGREES = 0.017453292f;

		// The square size gives the light's view an aspect of 1 when its frustum is rebuilt
		// outside a cull.
		std::shared_ptr<CullingBuffer> ShadowBuffer()
		{
			auto buffer = std::make_shared<CullingBuffer>();
			buffer->SetSize(256, 256);
			return buffer;
		}

		using Light = Core::LightDescriptor;
	}

	CullingLight::CullingLight()
	{
		classname = "CullingLight";
		shadows = true;
		occlusionCulling = true;
	}

	CullingLight::~CullingLight() = default;

	int32_t CullingLight::Kind() const
	{
		return descriptor.kind;
	}

	void CullingLight::SetVolume(std::shared_ptr<Core::ConvexHull> hull)
	{
		volume = std::move(hull);
	}

	void CullingLight::SetLinkedLight(std::shared_ptr<CullingLight> light)
	{
		// Held weakly, so the link does not keep the other light alive.
		linkedLight = light;
	}

	void CullingLight::SetStaticShadowReady()
	{
		staticShadowReady = true;
	}

	void CullingLight::RequestShadow()
	{
		shadowRequested = true;
		shadowRequestFrame = int32_t(GetCullingFrame());
	}

	void CullingLight::Touch() {}

	void CullingLight::SetDescriptor(Core::LightDescriptor d)
	{
		// Tested before descriptor.kind is overwritten below: only a change to directional enters
		// the world's list, so sending a directional descriptor again adds no second entry.
		if (d.kind != descriptor.kind && d.kind == Light::LIGHT_DIRECTIONAL)
		{
			if (const auto owner = world.lock()) owner->directionalLights.push_back(CastTo<CullingLight>());
		}
		if (d.kind == Light::LIGHT_BOX) volumeShape = 0;
		else if (d.kind == Light::LIGHT_SPOT) volumeShape = 1;
		else if (d.kind == Light::LIGHT_PROBE || d.kind == Light::LIGHT_POINT) volumeShape = 2;
		// An owner that is still alive is kept; a later descriptor can name a new one only once
		// the old has expired.
		if (descriptor.ownerLight.expired()) descriptor.ownerLight = d.ownerLight;
		descriptor.kind = d.kind;
		const bool rangechanged = d.range != descriptor.range;
		const bool outerchanged = d.coneAngles.x != descriptor.coneAngles.x;
		if (rangechanged || d.coneAngles != descriptor.coneAngles) volumeDirty = true;
		descriptor.range = d.range;
		descriptor.coneAngles = d.coneAngles;
		// The camera's own range follows the descriptor's, because the point and probe cube and
		// the spot volume are built from it.
		range = d.range;
		if ((d.kind == Light::LIGHT_SPOT || d.kind == Light::LIGHT_BOX) && (outerchanged || rangechanged))
		{
			// coneAngles.x is the half angle of the cone in degrees, so 45 gives a zoom of 1 and
			// 30 gives about 1.73.
			zoom = 1.0f / std::tan(d.coneAngles.x * DEGREES);
			UpdateFrustum(ShadowBuffer());
		}
	}

	void CullingLight::SetBounds(const Aabb& box, int32_t index)
	{
		// SetMatrix leaves the frustum where it was, so a moved light's frustum catches up here.
		// Set the matrix before the bounds, or the corners are placed with the old one.
		UpdateFrustum(ShadowBuffer());
		if (index == 1) descriptor.bounds = box;
		CullingNode::SetBounds(box, index);
	}

	void CullingLight::SetMatrix(const Mat4& value, bool interpolate)
	{
		CullingNode::SetMatrix(value, interpolate);
		volumeDirty = true;
	}

	// Carries the corners from the light's space to the world with its current matrix, so later
	// moves need another call.
	void CullingLight::SetLocalFrustum(const Vec3 (&local)[8])
	{
		Vec3 points[8];
		const Mat4 identity;
		for (int i = 0; i < 8; ++i) points[i] = TransformPoint(local[i], matrix, identity);
		SetFrustumPoints(points);
	}

	void CullingLight::UpdateFrustum(const std::shared_ptr<CullingBuffer>& buffer)
	{
		const int32_t kind = Kind();
		if (kind == Light::LIGHT_PROBE || kind == Light::LIGHT_POINT)
		{
			// Half the cube's side is the far range, so the whole sphere of reach fits inside: a
			// range of 10 gives a cube 20 wide.
			const float f = range.y;
			const Vec3 local[8] = {{-f, f, -f}, {f, f, -f}, {f, -f, -f}, {-f, -f, -f}, {-f, f, f}, {f, f, f}, {f, -f, f}, {-f, -f, f}};
			SetLocalFrustum(local);
		}
		else if (kind == Light::LIGHT_BOX)
		{
			// For a box light coneAngles holds the full width and height, not angles: (4, 2) spans
			// x from -2 to 2 and y from -1 to 1, with the range as the near and far z.
			const float w = descriptor.coneAngles.x / 2, h = descriptor.coneAngles.y / 2;
			const float n = descriptor.range.x, f = descriptor.range.y;
			const Vec3 local[8] = {{-w, -h, n}, {-w, h, n}, {w, h, n}, {w, -h, n}, {-w, -h, f}, {-w, h, f}, {w, h, f}, {w, -h, f}};
			SetLocalFrustum(local);
		}
		else
		{
			CullingCamera::UpdateFrustum(buffer);
		}
	}

	// Creates the hull on first use and afterwards only moves its vertices, with one Update once
	// they are all in place. Kinds without a branch here keep the volume they have, which may be
	// null.
	void CullingLight::UpdateVolume()
	{
		volumeDirty = false;
		const Mat4 identity;
		const int32_t kind = Kind();
		if (kind == Light::LIGHT_PROBE)
		{
			if (!volume) volume = CreateBoxHull(1.0f, 1.0f, 1.0f);
			// A unit cube about the origin, so the probe's matrix alone sets the volume's size,
			// turn and place.
			const Vec3 local[8] = {{-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f},
				{0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}};
			for (int i = 0; i < 8; ++i) volume->SetVertex(i, TransformPoint(local[i], matrix, identity), false);
		}
		else if (kind == Light::LIGHT_SPOT)
		{
			if (!volume) volume = CreateConeHull(1.0f, 1.0f, 1.0f, 8);
			const float c = range.y;
			// The octagon around the cone's circular end.
			const float r = c * std::tan(descriptor.coneAngles.x * DEGREES) * 1.0824f;
			// The factor 1.0824 is 1 / cos(22.5 degrees). It pushes the corners out until the
			// middle of each edge touches the circle, so the hull never cuts into the cone.
			for (int i = 0; i < 8; ++i)
			{
				const float angle = float(i) * 45.0f * DEGREES;
				volume->SetVertex(i, TransformPoint(Vec3(r * std::cos(angle), r * std::sin(angle), c), matrix, identity), false);
			}
			// Vertices 0 to 7 are the rim; 8 is the tip, at the light itself.
			volume->SetVertex(8, position, false);
		}
		else if (kind == Light::LIGHT_BOX)
		{
			if (!volume) volume = CreateBoxHull(1.0f, 1.0f, 1.0f);
			const float w = descriptor.coneAngles.x / 2, h = descriptor.coneAngles.y / 2;
			const float n = descriptor.range.x, f = descriptor.range.y;
			const Vec3 local[8] = {{-w, -h, n}, {-w, h, n}, {w, h, n}, {w, -h, n}, {-w, -h, f}, {-w, h, f}, {w, h, f}, {w, -h, f}};
			for (int i = 0; i < 8; ++i) volume->SetVertex(i, TransformPoint(local[i], matrix, identity), false);
		}
		if (volume) volume->Update();
	}

	// For a spot the axes lose their own scale and take the cone's size: range 10 at 45 degrees
	// gives 20 across and 10 deep. Points and probes get an unrotated cube with sides of twice the
	// range; other kinds return their matrix unchanged.
	Mat4 CullingLight::GetVolumeMatrix()
	{
		const int32_t kind = Kind();
		const float f = descriptor.range.y;
		if (kind == Light::LIGHT_SPOT)
		{
			Mat4 result = matrix;
			const float across = 2.0f * f * std::tan(descriptor.coneAngles.x * DEGREES);
			const Vec3 i = result.i.xyz().Normalize() * across, j = result.j.xyz().Normalize() * across, k = result.k.xyz().Normalize() * f;
			result.i = Vec4(i, result.i.w);
			result.j = Vec4(j, result.j.w);
			result.k = Vec4(k, result.k.w);
			return result;
		}
		if (kind == Light::LIGHT_PROBE || kind == Light::LIGHT_POINT)
		{
			Mat4 result;
			result.i.x = result.j.y = result.k.z = 2.0f * f;
			result.t = matrix.t;
			return result;
		}
		return matrix;
	}

	void CullingLight::AddToVisibilityList(const std::shared_ptr<CameraVisibilityList>& list, SurfaceMap* batchMaps,
		const std::shared_ptr<CullingWorld>& cullingWorld, const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingCamera>& camera,
		const std::shared_ptr<Render::RenderCamera>& renderCamera, bool testBounds, int32_t level)
	{
		list->objects.push_back(idHandle.get());
		const std::shared_ptr<CullingCamera> owner = ownerCamera.lock();
		// A light without a living owner belongs to all cameras; an owned one needs a render
		// camera whose culling twin is that owner.
		const bool ours = !owner || (renderCamera && owner == renderCamera->cullingcamera);
		const int32_t kind = Kind();
		// A camera that is itself a light collects no lights, and the kind must fit the six light
		// lists it indexes.
		if (ours && !dynamic_cast<CullingLight*>(camera.get()) && kind >= 0 && kind < 6 && camera->frustum)
		{
			const float radius = descriptor.range.y;
			bool visible = true;
			// The sphere test comes first for points and spots. It settles a point light, while a
			// spot must also pass the hull test, since its sphere reaches far outside the cone.
			if (kind == Light::LIGHT_POINT || kind == Light::LIGHT_SPOT) visible = camera->frustum->ContainsPoint(position, radius);
			if (visible && kind != Light::LIGHT_POINT)
			{
				if (volumeDirty) UpdateVolume();
				// A light with no volume hull counts as visible here.
				if (volume) visible = camera->frustum->IntersectsHull(volume);
			}
			if (visible)
			{
				descriptor.id = renderId;
				list->lightLists[std::size_t(kind)].push_back(CastTo<CullingLight>());
			}
		}
		CullingNode::AddToVisibilityList(list, batchMaps, cullingWorld, buffer, camera, renderCamera, testBounds, level);
	}

	void CullingLight::Register(const std::shared_ptr<CullingOctreeNode>& cell)
	{
		descriptor.id = renderId;
		const int32_t kind = Kind();
		if (kind >= 0 && kind < 6) cell->lights[std::size_t(kind)].push_back(CastTo<CullingLight>());
		if (!children.empty()) CullingNode::Register(cell);
	}

	// Occlusion plays no part here, unlike in the base version. With a camera frustum present,
	// kinds other than probe, point and spot are never culled.
	bool CullingLight::IsCulled(const std::shared_ptr<CullingCamera>& camera)
	{
		if (!camera->frustum) return true;
		const int32_t kind = Kind();
		const float radius = descriptor.range.y;
		if (kind == Light::LIGHT_PROBE || kind == Light::LIGHT_POINT) return !camera->frustum->ContainsPoint(bounds[1].center, radius);
		if (kind == Light::LIGHT_SPOT && frustum) return !camera->frustum->IntersectsHull(frustum);
		return false;
	}
}
