/*
 * Keeps the render thread's state of a light and turns it into the words the shaders read. Setters
 * such as SetDescriptor and AddCascade change the light here and, where culling needs the change,
 * post a closure to its culling twin; after construction the twin is written only through
 * PostTwin. Initialize sets the kind, which sizes the record, before an instance is allocated.
 * UpdateRecord lets the camera part write first and then lays the light's words over the record at
 * fixed byte offsets.
 */
#include "RenderLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../../Math/TransformPoint.h"
#include "../Culling/CullingLight.h"
#include "../Vulkan/RenderBuffer.h"
#include "../Vulkan/RenderTexture.h"
#include "../Vulkan/RenderTextureCore.h"
#include "RenderWorld.h"

namespace Orvex::Render
{
	namespace
	{
		using RenderLightKinds = Core::LightDescriptor;

		// Degrees to radians, for the record's cosines and the zoom.
		constexpr double RenderLightRecordRadians = 0.017453286279273523;
		constexpr float RenderLightZoomRadians = 0.017453292f;

		// Offsets are in bytes and become float indices, so 704 is word 176. A word beyond the
		// record's end is dropped silently, so the record must have its full size before anything
		// is stored.
		void RenderLightStoreFloat(std::vector<float>& record, int32_t offset, float value)
		{
			const size_t word = size_t(offset / 4);
			if (word < record.size()) record[word] = value;
		}

		// The bits are copied unchanged, not converted: -1 arrives as four 0xFF bytes, which a
		// reader must take as an integer.
		void RenderLightStoreInt(std::vector<float>& record, int32_t offset, int32_t value)
		{
			const size_t word = size_t(offset / 4);
			if (word < record.size()) std::memcpy(&record[word], &value, sizeof(value));
		}

		// Rows lie 16 bytes apart, so a matrix stored at 192 has its translation at 240 and ends
		// before 256.
		void RenderLightStoreMatrix(std::vector<float>& record, int32_t offset, const Mat4& m)
		{
			const Vec4* rows[4] = {&m.i, &m.j, &m.k, &m.t};
			for (int32_t row = 0; row < 4; ++row)
			{
				RenderLightStoreFloat(record, offset + row * 16, rows[row]->x);
				RenderLightStoreFloat(record, offset + row * 16 + 4, rows[row]->y);
				RenderLightStoreFloat(record, offset + row * 16 + 8, rows[row]->z);
				RenderLightStoreFloat(record, offset + row * 16 + 12, rows[row]->w);
			}
		}

		// A missing texture, or one without a core yet, gives -1, so callers need no null test.
		int32_t RenderLightSlot(const std::shared_ptr<RenderTexture>& texture)
		{
			return texture && texture->core ? texture->core->slot : -1;
		}
	}

	RenderLight::RenderLight()
	{
		classname = "RenderLight";
		// A light is culled as a light, not as a camera: its twin is a culling light.
		auto twin = std::make_shared<Culling::CullingLight>();
		twin->renderId = instanceIndex;
		// Both members hold the same object. The other methods cast cullingTwin to a CullingLight
		// without a check, which relies on this assignment.
		cullingcamera = twin;
		cullingTwin = twin;
		cullingOption = true;
		range.x = 0.0f;
		clearColor = Vec4(1.0f, 1.0f, 1.0f, 1.0f);
		// At least the camera's blocks, whose words the camera part writes.
		recordBlocks = std::max(LIGHTRECORDBLOCKS, CAMERARECORDBLOCKS);
		record.assign(size_t(recordBlocks * RECORDFLOATS), 0.0f);
	}

	RenderLight::~RenderLight() = default;

	bool RenderLight::cubeKind() const
	{
		return kind == RenderLightKinds::LIGHT_PROBE || kind == RenderLightKinds::LIGHT_POINT;
	}

	// Count and storage grow together and the new words are zero. Calls add up: a probe gets four
	// blocks and then five, nine in all.
	void RenderLight::AddRecordBlocks(int32_t blocks)
	{
		recordBlocks += blocks;
		record.resize(size_t(recordBlocks * RECORDFLOATS), 0.0f);
	}

	void RenderLight::SetCullingAttachment(std::shared_ptr<Object> object)
	{
		auto twin = std::static_pointer_cast<Culling::CullingLight>(cullingTwin);
		// The closure owns the twin and the object, so both outlive the wait in the queue even if
		// this light is destroyed first.
		PostTwin([twin, object] { twin->attachment = object; });
	}

	// The order of calls gives each cascade its index, which sets its scale in
	// UpdateCascadeMatrices and its place in the record. Only the first four are written there.
	void RenderLight::AddCascade(std::shared_ptr<RenderLight> cascade)
	{
		if (!cascade) return;
		cascades.push_back(cascade);
		// The cascade's twin stays out of light grids while this light lives: the shaders reach
		// the cascades through this light's record.
		auto twin = std::static_pointer_cast<Culling::CullingLight>(cullingTwin);
		auto cascadetwin = std::static_pointer_cast<Culling::CullingLight>(cascade->cullingTwin);
		PostTwin([twin, cascadetwin] { cascadetwin->SetLinkedLight(twin); });
		MarkDirty();
	}

	void RenderLight::UpdateCascadeMatrices()
	{
		if (kind != RenderLightKinds::LIGHT_DIRECTIONAL) return;
		const auto followed = followTarget.lock();
		if (!followed) return;
		const Vec3 at = followed->renderMatrix.GetPosition();
		for (size_t i = 0; i < cascades.size(); ++i)
		{
			const auto& cascade = cascades[i];
			if (!cascade) continue;
			// Rotation and scale axes come from this light; only the translation is replaced by
			// the followed node's.
			Mat4 placed = renderMatrix;
			placed.t = Vec4(at.x, at.y, at.z, 1.0f);
			const float s = float(i + 1) * 10.0f;
			// The cascade's current colour is passed back in, so placing it keeps the colour.
			cascade->SetMatrix(placed, Vec3(), Quat(), Vec3(s, s, s), cascade->color[CURRENT], Vec3(), Vec3());
		}
	}

	void RenderLight::InvalidateShadow()
	{
		// Once SetProbeTexture has run, requests end here, including those SetStatic makes, and
		// the given texture stays in use.
		if (probeCaptured) return;
		auto twin = std::static_pointer_cast<Culling::CullingLight>(cullingTwin);
		PostTwin([twin] { twin->RequestShadow(); });
	}

	void RenderLight::Initialize(std::shared_ptr<RenderWorld> world, int32_t lighttype)
	{
		kind = lighttype;
		descriptor.kind = lighttype;
		if (lighttype == RenderLightKinds::LIGHT_PROBE) clearColor = Vec4(0.0f, 0.0f, 0.0f, 0.0f);
		if (lighttype == RenderLightKinds::LIGHT_PROBE || lighttype == RenderLightKinds::LIGHT_POINT) AddRecordBlocks(4);
		if (lighttype == RenderLightKinds::LIGHT_PROBE) AddRecordBlocks(5);
		if (lighttype == RenderLightKinds::LIGHT_DIRECTIONAL) AddRecordBlocks(2);
		// The blocks are added above this call so that the record has its final size when the
		// instance is allocated.
		if (world) AllocateInstance();
		auto twin = std::static_pointer_cast<Culling::CullingLight>(cullingTwin);
		// Weak references keep a queued command from extending the light's life; if the light is
		// gone by then, its world is not written.
		std::weak_ptr<RenderLight> self = CastTo<RenderLight>();
		std::weak_ptr<RenderWorld> weakworld = world;
		// The culling thread reads both while it builds the light's shadow lists.
		PostTwin([twin, self, weakworld] {
			twin->renderNode = self;
			twin->renderCamera = self;
			if (auto light = self.lock()) light->world = weakworld;
		});
		SetWorld(world);
	}

	void RenderLight::SetDescriptor(Core::LightDescriptor d)
	{
		// These four fields belong to the render side and survive a new descriptor. If
		// shadowMapIndex is 3 here and d brings -1, descriptor keeps 3, while descriptorCopies[0]
		// and the twin receive d's own -1.
		const auto kept = descriptor.renderResource;
		const Aabb keptbounds = descriptor.bounds;
		const int32_t keptid = descriptor.id;
		const int32_t keptshadow = descriptor.shadowMapIndex;
		d.ownerLight = CastTo<RenderLight>();
		range = d.range;
		descriptor = d;
		descriptor.renderResource = kept;
		descriptor.bounds = keptbounds;
		descriptor.id = keptid;
		descriptor.shadowMapIndex = keptshadow;
		descriptorCopies[0] = d;
		kind = d.kind;
		// UpdateProjection divides the near range by zoom to get the view's half-height. A spot
		// angle of 45 degrees gives zoom 1, one of 30 degrees about 1.73. A directional light's
		// zoom is left alone.
		if (kind == RenderLightKinds::LIGHT_PROBE || kind == RenderLightKinds::LIGHT_POINT)
			zoom = 1.0f;
		else if (kind == RenderLightKinds::LIGHT_SPOT)
			zoom = 1.0f / std::tan(d.coneAngles.x * RenderLightZoomRadians);
		else if (kind == RenderLightKinds::LIGHT_BOX)
			zoom = float(shadowMapSize.x);
		auto twin = std::static_pointer_cast<Culling::CullingLight>(cullingTwin);
		PostTwin([twin, d] { twin->SetDescriptor(d); });
		if (!renderWorld.expired()) MarkDirty();
	}

	void RenderLight::SetRange(float nearrange, float farrange)
	{
		// Shadow maps that store distances are cleared to the far range.
		if (kind != RenderLightKinds::LIGHT_PROBE) clearColor.y = farrange;
		RenderCamera::SetRange(nearrange, farrange);
	}

	// Touching counts as reaching. The far range is the descriptor's, and kinds without a case,
	// directional lights among them, answer false, so a caller must handle those separately.
	bool RenderLight::IsInRange(const Vec3& point, float radius)
	{
		const float farrange = descriptor.range.y;
		switch (kind)
		{
		case RenderLightKinds::LIGHT_PROBE:
		case RenderLightKinds::LIGHT_POINT:
			return (renderMatrix.GetPosition() - point).Length() <= radius + farrange;
		case RenderLightKinds::LIGHT_SPOT:
		{
			const Vec3 local = TransformPoint(point, Mat4(), renderMatrix);
			// In the light's space the cone opens along positive z; a sphere may reach back over
			// the apex by its radius.
			if (local.z > radius + farrange || local.z < -radius) return false;
			const float across = std::sqrt(local.x * local.x + local.y * local.y);
			// At depth 5 a 45 degree cone is 5 wide from its axis, so a sphere of radius 1 passes
			// up to 6 from it.
			return across <= std::tan(descriptor.coneAngles.x * RenderLightZoomRadians) * local.z + radius;
		}
		case RenderLightKinds::LIGHT_BOX:
		{
			const Vec3 local = TransformPoint(point, Mat4(), renderMatrix);
			const Vec3 s = renderMatrix.GetScale();
			const float grown = radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
			return bounds[2].IntersectsPoint(local, grown);
		}
		default:
			return false;
		}
	}

	void RenderLight::Release()
	{
		ReleaseShadowMaps();
		RenderCamera::Release();
	}

	void RenderLight::Interpolate(float factor)
	{
		RenderCamera::Interpolate(factor);
	}

	void RenderLight::UpdateRecord()
	{
		if (kind == RenderLightKinds::LIGHT_DIRECTIONAL)
		{
			// The shaders find the cascades' records through the first row of the first matrix.
			Mat4& first = viewProjection[0];
			float* row = &first.i.x;
			for (int32_t i = 0; i < 4; ++i)
			{
				// Empty places hold -1: cascades with instances 7 and 9 give 7, 9, -1, -1. The
				// matrix loop below copies this row to byte 320, so it must be filled before that.
				int32_t value = -1;
				if (size_t(i) < cascades.size() && cascades[size_t(i)]) value = cascades[size_t(i)]->instanceIndex;
				std::memcpy(&row[i], &value, sizeof(value));
			}
		}
		RenderCamera::UpdateRecord();
		// The camera part may leave the record shorter; without the full length the stores below
		// would be dropped.
		if (record.size() < size_t(recordBlocks * RECORDFLOATS)) record.resize(size_t(recordBlocks * RECORDFLOATS), 0.0f);

		RenderLightStoreMatrix(record, 192, shadowMatrix.Inverse());
		// Six matrices end at byte 704, exactly where the ranges begin, so there is no room for a
		// seventh. Spot and box lights write their single matrix twice.
		const int32_t matrices = cubeKind() ? FACES : (kind == RenderLightKinds::LIGHT_DIRECTIONAL ? 4 : 2);
		for (int32_t i = 0; i < matrices; ++i)
		{
			const bool own = cubeKind() || kind == RenderLightKinds::LIGHT_DIRECTIONAL;
			RenderLightStoreMatrix(record, 320 + 64 * i, own ? viewProjection[size_t(i)] : viewProjection[0]);
		}

		// These are copies, so a probe's scale reaches the record without changing the descriptor:
		// x goes to 712, y to 716 and z to 704.
		Vec2 ranges = descriptor.range;
		Vec2 cones = descriptor.coneAngles;
		if (kind == RenderLightKinds::LIGHT_PROBE)
		{
			// A probe carries its scale on each axis here.
			cones.x = renderMatrix.i.xyz().Length();
			cones.y = renderMatrix.j.xyz().Length();
			ranges.x = renderMatrix.k.xyz().Length();
		}
		RenderLightStoreFloat(record, 704, ranges.x);
		RenderLightStoreFloat(record, 708, ranges.y);
		if (kind == RenderLightKinds::LIGHT_SPOT)
		{
			// A spot's angles are stored as cosines, with the cotangent at 728: 60 degrees gives
			// 0.5 and about 0.577. Other kinds store the two values as they are.
			RenderLightStoreFloat(record, 712, float(std::cos(double(cones.x) * RenderLightRecordRadians)));
			RenderLightStoreFloat(record, 716, float(std::cos(double(cones.y) * RenderLightRecordRadians)));
			RenderLightStoreFloat(record, 728, float(1.0 / std::tan(double(cones.x) * RenderLightRecordRadians)));
		}
		else
		{
			RenderLightStoreFloat(record, 712, cones.x);
			RenderLightStoreFloat(record, 716, cones.y);
			RenderLightStoreFloat(record, 728, 0.0f);
		}
		// This index is stored as a float, while the kind and mode after it are integer bits; a
		// reader must use the matching type for each.
		RenderLightStoreFloat(record, 720, float(descriptor.shadowMapIndex));
		RenderLightStoreInt(record, 724, kind);
		RenderLightStoreInt(record, 732, descriptor.shadowMode);

		const std::shared_ptr<RenderBuffer>& first = shadowBuffers[0];
		int32_t image = -1;
		if (kind == RenderLightKinds::LIGHT_PROBE)
			image = RenderLightSlot(probeSpecularCube);
		else if (const auto texture = ShadowTexture())
			image = RenderLightSlot(texture);
		RenderLightStoreInt(record, 736, image);
		RenderLightStoreInt(record, 740, first ? RenderLightSlot(first->colortextures[0]) : -1);
		RenderLightStoreFloat(record, 744, shadowRange.x);
		RenderLightStoreFloat(record, 748, shadowRange.y);
		RenderLightStoreInt(record, 752, kind == RenderLightKinds::LIGHT_PROBE ? RenderLightSlot(probeDiffuseCube) : -1);
		RenderLightStoreInt(record, 760, descriptor.levelSetting);
		static constexpr int32_t KindFlags[6] = {256, 32, 64, 128, 0, 16};
		// The range test guards the table. Kind 5 gives 16, and with shadow mode 1 the word
		// becomes 24.
		int32_t lightflags = kind >= 0 && kind < 6 ? KindFlags[kind] : 0;
		if (descriptor.shadowMode == 1) lightflags |= 8;
		RenderLightStoreInt(record, 764, lightflags);
		RenderLightStoreMatrix(record, 768, shadowMatrix);

		if (kind == RenderLightKinds::LIGHT_PROBE)
		{
			for (int32_t pair = 0; pair < 3; ++pair)
			{
				// Even parameters fill 1344, 1348 and 1352, odd ones 1360, 1364 and 1368.
				RenderLightStoreFloat(record, 1344 + 4 * pair, descriptor.probeParams[pair * 2]);
				RenderLightStoreFloat(record, 1360 + 4 * pair, descriptor.probeParams[pair * 2 + 1]);
			}
			// Bit 7 of the packed colour's high byte marks a probe.
			int32_t packed = RecordWord(15);
			// Word 15 is the word at byte 60. Reading it after the camera part and setting one bit
			// keeps its other 31.
			packed |= int32_t(0x80000000u);
			RenderLightStoreInt(record, 60, packed);
		}
	}
}
