/*
 * Keeps a scene object's render-side state, blends it between frames, packs it into an instance
 * record and mirrors what culling needs onto a twin. Setters store a value, then queue the node
 * with MarkDirty if the record depends on it, or send it through PostTwin if the twin does.
 * SetMatrix shifts the latest state into the previous one, Interpolate derives the drawn matrix
 * and colour from both, and UploadInstance calls UpdateRecord and copies the result into the
 * instance buffer. AllocateInstance has to supply an index before UploadInstance writes anything,
 * and the dirty, moving and clipped bookkeeping lives in the world the node has joined.
 */
#include "RenderNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../../Core/IDSystem.h"
#include "../../Pixmap/Color.h"
#include "../Culling/CullingNode.h"
#include "../Culling/CullingThreadManager.h"
#include "../Culling/CullingWorld.h"
#include "../Vulkan/GPUBuffer.h"
#include "../Vulkan/GPUDevice.h"
#include "../Vulkan/RenderingThreadManager.h"
#include "RenderSkeleton.h"
#include "RenderWorld.h"

namespace Orvex::Render
{
	namespace
	{
		// Bytes are the low eight bits of the value truncated toward zero, not clamped.
		int32_t RenderNodeByte(float value)
		{
			return int32_t(value);
		}

		// Maps an offset into [0, 1): 1.25 gives 0.25 and -0.25 gives 0.75. A tiny negative value
		// can round up to exactly 1 after the subtraction, which is why that result is turned into
		// 0.
		float RenderNodeFraction(float value)
		{
			const float fraction = value - std::floor(value);
			return fraction >= 1.0f ? 0.0f : fraction;
		}

		// Compares the squared length, so no square root is needed. A row of length 1.0004
		// (squared 1.0008) passes, one of length 1.01 (squared 1.0201) does not.
		bool RenderNodeUnitRow(const Vec4& row)
		{
			const float squared = row.x * row.x + row.y * row.y + row.z * row.z + row.w * row.w;
			return std::fabs(squared - 1.0f) <= 0.001f;
		}

		// Copies the bits instead of converting the number, since a float cannot represent every
		// 32-bit integer. The record must already be longer than word.
		void RenderNodeStoreWord(std::vector<float>& record, int32_t word, uint32_t value)
		{
			std::memcpy(&record[std::size_t(word)], &value, sizeof(value));
		}

		// The masks strip the sign extension, so a negative low half cannot spill into the high
		// one: low 10 and high -1 give 0xFFFF000A.
		uint32_t RenderNodeHalves(int32_t low, int32_t high)
		{
			return (uint32_t(high) & 0xFFFFu) << 16 | (uint32_t(low) & 0xFFFFu);
		}
	}

	RenderNode::RenderNode()
	{
		classname = "RenderNode";
		// Derived constructors run after this one and may put their own kind of twin here, as
		// RenderModel does.
		cullingTwin = std::make_shared<Culling::CullingNode>();
	}

	RenderNode::~RenderNode()
	{
		// The twin may outlive this node in the culling thread's commands and cells: it must stop
		// being drawn now.
		if (cullingTwin)
		{
			auto twin = cullingTwin;
			PostTwin([twin] { twin->Hide(); });
		}
		// Takes this node out of the world's count of clipped nodes, which SetClipRegion and
		// SetWorld otherwise keep in step.
		if (clipped)
		{
			if (const auto world = renderWorld.lock()) --world->clippedNodes;
		}
		// The indices go back with the handle's last reference, which the twin may still hold.
		instanceIndex = -1;
	}

	// Commands may run later on another thread, so callers capture the twin and plain values by
	// copy and never this node's members.
	void RenderNode::PostTwin(Core::Command command)
	{
		const auto manager = GetRenderingThreadManager();
		if (manager && manager->cullingmanager)
		{
			manager->cullingmanager->AddCommand(std::move(command));
			return;
		}
		// Without a culling thread nobody else touches the twin.
		if (command) command();
	}

	void RenderNode::SetTwinFlag(bool mode)
	{
		auto twin = cullingTwin;
		PostTwin([twin, mode] { twin->SetProbeVisible(mode); });
	}

	void RenderNode::SetAuxiliaryValue(int32_t value)
	{
		auxiliaryValue = value;
	}

	// UpdateRecord reads these words only while recordOwner is alive. No upload is queued here, so
	// they reach the buffer with the next one.
	void RenderNode::SetOverrideWords(int32_t first, int32_t second)
	{
		overrideWords = {first, second};
	}

	void RenderNode::SetRegion(bool enabled, int32_t x, int32_t y, int32_t width, int32_t height)
	{
		const std::array<int32_t, 4> value{x, y, width, height};
		// An unchanged region costs no upload. A clip region takes precedence over this one in the
		// record.
		if (regionSet == enabled && region == value) return;
		regionSet = enabled;
		region = value;
		MarkDirty();
	}

	void RenderNode::SetMappingParameters(float offsetx, float offsety, float scalex, float scaley)
	{
		mappingOffset = Vec2(offsetx, offsety);
		mappingScale = Vec2(scalex, scaley);
		MarkDirty();
	}

	void RenderNode::SetLayerMask(uint32_t mask)
	{
		layerMask = mask;
		auto twin = cullingTwin;
		PostTwin([twin, mask] { twin->SetRenderLayers(mask); });
	}

	void RenderNode::MarkDirty()
	{
		if (const auto world = renderWorld.lock()) world->AddDirtyNode(*this);
	}

	void RenderNode::Release()
	{
		// SetHidden returns early on a node that is already hidden, so Hide is posted separately
		// below.
		SetHidden(true);
		if (!cullingTwin) return;
		auto twin = cullingTwin;
		PostTwin([twin] { twin->Hide(); });
	}

	void RenderNode::SetEntityHandle(uint64_t handle)
	{
		entityHandle = handle;
		auto twin = cullingTwin;
		PostTwin([twin, handle] { twin->SetBatchKey(int64_t(handle)); });
	}

	// Drops the previous state so that a blend has no distance left to cover. It informs the twin
	// but queues no upload; SnapToCurrentAndMark does the reverse.
	void RenderNode::SnapToCurrent()
	{
		position[PREVIOUS] = position[CURRENT];
		rotation[PREVIOUS] = rotation[CURRENT];
		scale[PREVIOUS] = scale[CURRENT];
		color[PREVIOUS] = color[CURRENT];
		renderColor = color[CURRENT];
		renderMatrix = matrix;
		auto twin = cullingTwin;
		const Mat4 drawn = renderMatrix;
		PostTwin([twin, drawn] { twin->SetMatrix(drawn, true); });
	}

	// The flag is set only after the push, so a call made without a world leaves the node free to
	// be added later.
	void RenderNode::AddToMovingList()
	{
		if (inMovingList) return;
		const auto world = renderWorld.lock();
		if (!world) return;
		world->movingNodes.push_back(CastTo<RenderNode>());
		inMovingList = true;
	}

	// Walks up the parents on each call, because hiding a node does not change the flags of its
	// children.
	bool RenderNode::IsHidden()
	{
		if (hidden) return true;
		const auto owner = parent.lock();
		return owner && owner->IsHidden();
	}

	void RenderNode::SetHidden(bool mode)
	{
		if (hidden == mode) return;
		hidden = mode;
		auto twin = cullingTwin;
		PostTwin([twin, mode] { twin->SetHidden(mode); });
	}

	bool RenderNode::IntersectsPoint(const Vec3& point, float margin)
	{
		return bounds[1].IntersectsPoint(point, margin);
	}

	void RenderNode::SetTransformLocked(bool mode)
	{
		transformLocked = mode;
		auto twin = cullingTwin;
		PostTwin([twin, mode] { twin->SetStatic(mode); });
		// Makes both states equal so the locked node stops where it is, and queues the upload that
		// carries the new FLAG_LOCKED. The lock flag must be stored before this.
		SnapToCurrentAndMark();
	}

	void RenderNode::SetCullingOption(bool mode)
	{
		if (cullingOption == mode) return;
		cullingOption = mode;
		auto twin = cullingTwin;
		PostTwin([twin, mode] { twin->SetShadows(mode); });
	}

	void RenderNode::UpdateRecord()
	{
		// From here on SetMatrix treats the node as already drawn and keeps a previous state for
		// it.
		interpolated = true;
		if (record.size() < std::size_t(RECORDFLOATS)) record.resize(RECORDFLOATS, 0.0f);
		const Mat4& m = renderMatrix;
		// Locked once, so the flag, the colour words and word 9 all agree on whether an owner
		// exists.
		const auto owner = recordOwner.lock();

		// Recomputed each time: a flag whose condition has gone must not stay set.
		flags = 0;
		if (recordFlagSource) flags |= FLAG_SOURCE;
		if (transformLocked) flags |= FLAG_LOCKED;
		if (RenderNodeUnitRow(m.i) && RenderNodeUnitRow(m.j) && RenderNodeUnitRow(m.k)) flags |= FLAG_UNSCALED;
		if (owner) flags |= FLAG_OWNED;
		if (clipped) flags |= FLAG_CLIPPED;

		// Only the x and y rows and the translation are stored whole. The z row is reduced to word
		// 8, and the fourth slots, words 3, 7, 11 and 15, carry packed data.
		record[0] = m.i.x;
		record[1] = m.i.y;
		record[2] = m.i.z;
		record[4] = m.j.x;
		record[5] = m.j.y;
		record[6] = m.j.z;
		record[12] = m.t.x;
		record[13] = m.t.y;
		record[14] = m.t.z;

		// Colours up to eight times over-bright: a normalised colour and a multiplier of 1/8 steps.
		if (owner)
		{
			RenderNodeStoreWord(record, 3, uint32_t(overrideWords[0]));
			RenderNodeStoreWord(record, 7, uint32_t(overrideWords[1]));
		}
		else
		{
			float normalised[3];
			float multiplier[3];
			const float channels[3] = {renderColor.x, renderColor.y, renderColor.z};
			// A channel of 2.0 is split into 1.0 and 2/8, stored as bytes 255 and 63; 0.5 stays
			// 0.5 with 1/8, stored as 127 and 31. Anything above 8 is cut to 8.
			for (int channel = 0; channel < 3; ++channel)
			{
				float c = std::min(channels[channel], 8.0f);
				float m8 = std::clamp(c, 1.0f, 8.0f);
				if (m8 > 1.0f) c /= m8;
				normalised[channel] = c;
				multiplier[channel] = m8 * 0.125f;
			}
			RenderNodeStoreWord(record, 3,
				Rgba(RenderNodeByte(normalised[0] * 255.0f), RenderNodeByte(normalised[1] * 255.0f), RenderNodeByte(normalised[2] * 255.0f),
					RenderNodeByte(renderColor.w * 255.0f)));
			RenderNodeStoreWord(record, 7,
				Rgba(RenderNodeByte(multiplier[0] * 255.0f), RenderNodeByte(multiplier[1] * 255.0f), RenderNodeByte(multiplier[2] * 255.0f), 255));
		}

		// The z axis's length over the area of the x-y face: scale along z, with the sign of the
		// determinant. A degenerate x-y face gives 0, not an infinity or NaN.
		const Vec3 r0(m.i.x, m.i.y, m.i.z), r1(m.j.x, m.j.y, m.j.z), r2(m.k.x, m.k.y, m.k.z);
		// With perpendicular axes scaled 2, 3 and 4 the face has area 6 and word 8 becomes 4/6;
		// the cross product of the stored rows times that value gives back the z row of length 4.
		// A mirrored matrix makes it negative.
		const Vec3 face = r0.Cross(r1);
		const float area = face.Length();
		float depthscale = area > 0.0f ? r2.Length() / area : 0.0f;
		if (face.Dot(r2) < 0.0f) depthscale = -depthscale;
		record[8] = depthscale;

		if (clipped)
		{
			// Held to what 16 bits keep; no target is that large.
			const auto corner = [](int64_t value) { return int32_t(std::clamp<int64_t>(value, -32768, 32767)); };
			const iVec4& r = clipRegion;
			RenderNodeStoreWord(record, 9, RenderNodeHalves(corner(r.x), corner(r.y)));
			// Adds in 64 bits, so a large x plus width is clamped to 32767 instead of overflowing.
			RenderNodeStoreWord(record, 11, RenderNodeHalves(corner(int64_t(r.x) + r.z), corner(int64_t(r.y) + r.w)));
		}
		else if (regionSet)
		{
			RenderNodeStoreWord(record, 9, RenderNodeHalves(region[0], region[1]));
			// Stored as two corners, not as a size: x 100 with width 50 gives 150. Each corner has
			// to fit in 16 bits, as only the low half is kept.
			RenderNodeStoreWord(record, 11, RenderNodeHalves(region[0] + region[2], region[1] + region[3]));
		}
		else
		{
			// An owner wins over a skeleton; with neither, the word holds -1, all bits set.
			const int32_t index = owner ? owner->instanceIndex : skeleton ? skeleton->index : -1;
			RenderNodeStoreWord(record, 9, uint32_t(index));
			RenderNodeStoreWord(record, 11, Rgba(0, 0, 0, int32_t(recordByte * 4.8481368e-5f)));
		}
		// Offsets keep only their fraction, so whole repeats drop out: 1.25 is stored as 63.
		// Scales lose their sign and are stored in sixteenths of the byte range: 1 becomes 15 and
		// 16 becomes 255, the largest that fits.
		RenderNodeStoreWord(record, 10,
			Rgba(RenderNodeByte(RenderNodeFraction(mappingOffset.x) * 255.0f), RenderNodeByte(RenderNodeFraction(mappingOffset.y) * 255.0f),
				RenderNodeByte(std::fabs(mappingScale.x * 15.9375f)), RenderNodeByte(std::fabs(mappingScale.y * 15.9375f))));
		RenderNodeStoreWord(record, 15, Rgba(0, 0, 0, flags & 255));
	}

	void RenderNode::SetRecordMode(int32_t mode)
	{
		recordMode = mode;
	}

	void RenderNode::SetTwinValue(int32_t value)
	{
		twinValue = value;
		auto twin = cullingTwin;
		PostTwin([twin, value] { twin->SetActiveCount(value); });
	}

	void RenderNode::SetBounds(const Aabb& box, int32_t kind)
	{
		// Rejects a kind outside the three boxes before it is used as an index.
		if (kind < 0 || kind > 2) return;
		bounds[std::size_t(kind)] = box;
		auto twin = cullingTwin;
		PostTwin([twin, box, kind] { twin->SetBounds(box, kind); });
	}

	void RenderNode::SetClipRegion(bool enable, const iVec4& value)
	{
		if (clipped == enable && clipRegion == value) return;
		// The world's count moves only when clipping is switched on or off, not when the rectangle
		// alone changes, so this must run before clipped is overwritten.
		if (clipped != enable)
		{
			if (const auto world = renderWorld.lock()) world->clippedNodes += enable ? 1 : -1;
		}
		clipped = enable;
		clipRegion = value;
		MarkDirty();
	}

	void RenderNode::SetMatrix(const Mat4& m, const Vec3& newposition, const Quat& newrotation, const Vec3& newscale, const Vec4& newcolor, const Vec3& extra, const Vec3&)
	{
		if (!transformLocked) matrix = m;
		const auto world = renderWorld.lock();
		auto twin = cullingTwin;
		// A node that was placed and then drawn takes this branch and keeps a previous state.
		// Otherwise both states are set to the same values below, so a new node does not slide in
		// from the origin.
		if (lastUpdateFrame != 0 && interpolated)
		{
			// The first change since the world was last drawn moves the previous state; later
			// changes before the next frame only move the current one, so interpolation runs
			// from what was drawn last to the newest state.
			if (world && lastUpdateFrame != world->frameCount + 1)
			{
				// With frameCount 7 the first change stores 8 and shifts the states; a second
				// change in that frame finds 8 and skips the shift. The added 1 keeps 0 free to
				// mean never placed.
				lastUpdateFrame = world->frameCount + 1;
				AddToMovingList();
				if (!transformLocked)
				{
					position[PREVIOUS] = position[CURRENT];
					rotation[PREVIOUS] = rotation[CURRENT];
					scale[PREVIOUS] = scale[CURRENT];
				}
				color[PREVIOUS] = color[CURRENT];
				extraVector[PREVIOUS] = extraVector[CURRENT];
			}
			if (!transformLocked)
			{
				position[CURRENT] = newposition;
				rotation[CURRENT] = newrotation;
				scale[CURRENT] = newscale;
				renderMatrix = m;
			}
			color[CURRENT] = newcolor;
			renderColor = newcolor;
			extraVector[CURRENT] = extra;
			PostTwin([twin, m] { twin->SetMatrix(m, true); });
			MarkDirty();
			return;
		}
		if (!transformLocked)
		{
			position = {newposition, newposition};
			rotation = {newrotation, newrotation};
			scale = {newscale, newscale};
			renderMatrix = m;
		}
		color = {newcolor, newcolor};
		renderColor = newcolor;
		extraVector = {extra, extra};
		PostTwin([twin, m] { twin->SetMatrix(m, true); });
		// On this path only kinds that ask for it queue an upload.
		if (markDirtyOnMatrix) MarkDirty();
		// Without a world the stamp is left alone, so a node not yet stamped is treated as newly
		// placed again next time.
		if (world) lastUpdateFrame = world->frameCount + 1;
	}

	void RenderNode::Interpolate(float t)
	{
		interpolated = true;
		const auto world = renderWorld.lock();
		if (world) world->AddDirtyNode(*this);
		// At exactly 1 the stored global matrix is used as it is, with no rebuild from local
		// parts. Otherwise t weighs the latest state: positions 0 and 8 at t 0.25 give 2.
		if (t != 1.0f)
		{
			const float s = 1.0f - t;
			const Vec3 drawnposition = position[CURRENT] * t + position[PREVIOUS] * s;
			const Vec3 drawnscale = scale[CURRENT] * t + scale[PREVIOUS] * s;
			const Quat drawnrotation = rotation[PREVIOUS].Slerp(rotation[CURRENT], t);
			renderColor = color[CURRENT] * t + color[PREVIOUS] * s;
			renderExtra = extraVector[CURRENT] * t + extraVector[PREVIOUS] * s;
			renderMatrix = Mat4(drawnposition, drawnrotation, drawnscale);
			// Local state: the parent's drawn matrix places it (the parent was interpolated first).
			if (const auto owner = parent.lock()) renderMatrix = owner->renderMatrix * renderMatrix;
		}
		else
		{
			renderMatrix = matrix;
			renderColor = color[CURRENT];
			renderExtra = extraVector[CURRENT];
		}
		// Children come last because they multiply by this node's renderMatrix. A hidden child is
		// skipped together with everything below it.
		for (const auto& child : children)
		{
			if (child && !child->hidden) child->Interpolate(t);
		}
	}

	void RenderNode::SnapToCurrentAndMark()
	{
		position[PREVIOUS] = position[CURRENT];
		rotation[PREVIOUS] = rotation[CURRENT];
		scale[PREVIOUS] = scale[CURRENT];
		color[PREVIOUS] = color[CURRENT];
		renderColor = color[CURRENT];
		renderMatrix = matrix;
		MarkDirty();
	}

	void RenderNode::SetWorld(std::shared_ptr<RenderWorld> world)
	{
		const auto previous = renderWorld.lock();
		// A mark in another world's queue does not queue it in this one.
		if (previous != world) inDirtySet = false;
		// Carries a clipped node's share of the count from the old world to the new one.
		if (clipped && previous != world)
		{
			if (previous) --previous->clippedNodes;
			if (world) ++world->clippedNodes;
		}
		renderWorld = world;
		// Needs renderWorld assigned first, since SetMatrix stamps the node with that world's
		// frame count. Unless the transform is locked, the local transform returns to identity;
		// the colour returns to white either way.
		SetMatrix(renderMatrix, Vec3(), Quat(), Vec3(1.0f, 1.0f, 1.0f), Vec4(1.0f, 1.0f, 1.0f, 1.0f), Vec3(), Vec3());
		auto twin = cullingTwin;
		std::shared_ptr<Culling::CullingWorld> worldtwin = world ? world->cullingworld : nullptr;
		// Weak, so that a waiting command does not keep the node alive.
		std::weak_ptr<RenderNode> self = CastTo<RenderNode>();
		PostTwin([twin, worldtwin, self] {
			twin->renderNode = self;
			twin->SetWorld(worldtwin);
		});
	}

	void RenderNode::UploadInstance()
	{
		const int32_t index = indexSource != nullptr ? *indexSource : -1;
		if (index == -1 || renderWorld.expired()) return;
		// The record is rebuilt at upload time, so several changes queued together cost one
		// packing of the final state.
		UpdateRecord();
		const auto manager = GetRenderingThreadManager();
		if (!manager || !manager->device) return;
		const std::shared_ptr<GPUBuffer>& buffer = manager->device->buffers[RenderingThreadManager::INSTANCEBUFFER];
		if (!buffer) return;
		// The whole record is written, so it must fit the reserved blocks or it would overwrite
		// the next index's data: 32 floats are 128 bytes and need recordBlocks 2.
		const uint64_t bytes = record.size() * sizeof(float);
		const uint64_t offset = uint64_t(index) * BLOCKBYTES;
		// Leaves 30 percent spare so that the next few indices do not each force a growth: index
		// 99 with one block needs 6400 bytes and asks for 8320.
		if (buffer->GetSize() < offset + bytes) buffer->Grow(uint64_t(double(offset + bytes) * 1.3));
		buffer->SetData(record.data(), offset, bytes);
	}

	void RenderNode::SetParent(std::shared_ptr<RenderNode> newparent)
	{
		const auto self = CastTo<RenderNode>();
		// Leaves the old parent first, so setting the same parent again moves the node to the end
		// of the list instead of listing it twice. Parents own their children; the link upward is
		// weak.
		if (const auto old = parent.lock()) std::erase(old->children, self);
		parent = newparent;
		if (newparent) newparent->children.push_back(self);
		auto twin = cullingTwin;
		std::shared_ptr<Culling::CullingNode> parenttwin = newparent ? newparent->cullingTwin : nullptr;
		PostTwin([twin, parenttwin] { twin->SetParent(parenttwin); });
	}

	void RenderNode::ReverseChildren()
	{
		std::reverse(children.begin(), children.end());
		auto twin = cullingTwin;
		// The twin's list is reversed by command, keeping both orders alike without touching it
		// from this thread.
		PostTwin([twin] { std::reverse(twin->children.begin(), twin->children.end()); });
	}

	void RenderNode::SetSkeleton(std::shared_ptr<RenderSkeleton> value)
	{
		if (value == skeleton) return;
		skeleton = std::move(value);
		auto twin = cullingTwin;
		// The index is read now and sent as a number, so the culling side never has to reach into
		// the skeleton.
		const int32_t index = skeleton ? skeleton->index : -1;
		PostTwin([twin, index] { twin->skeletonId = index; });
		MarkDirty();
	}

	void RenderNode::SetTwinOption(bool mode)
	{
		twinOption = mode;
		auto twin = cullingTwin;
		PostTwin([twin, mode] { twin->SetOcclusionCulling(mode); });
	}

	void RenderNode::AllocateInstance()
	{
		const auto manager = GetRenderingThreadManager();
		if (!manager || !manager->instanceIDs) return;
		// recordBlocks must have its final value before this call. Assigning the new handle drops
		// this node's hold on the previous one.
		instanceHandle = manager->instanceIDs->CreateHandle(recordBlocks);
		instanceIndex = instanceHandle ? instanceHandle->GetID() : -1;
		auto twin = cullingTwin;
		auto handle = instanceHandle;
		const int32_t index = instanceIndex;
		// Handle and index travel in one command, so the twin does not run other commands with
		// only one of them updated.
		PostTwin([twin, handle, index] {
			twin->SetIDHandle(handle);
			twin->renderId = index;
		});
	}

	int32_t RenderNode::RecordWord(int32_t word) const
	{
		// Out of range reads as 0, which a caller cannot tell from a stored zero.
		if (word < 0 || std::size_t(word) >= record.size()) return 0;
		int32_t value = 0;
		std::memcpy(&value, &record[std::size_t(word)], sizeof(value));
		return value;
	}
}
