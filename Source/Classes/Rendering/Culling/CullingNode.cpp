/*
 * Holds the transform, bounds and flags of an object in the culling tree and walks that tree for a
 * camera. AddToVisibilityList enters the node itself untested, then filters its children by flags,
 * layers, occlusion and frustum before calling their virtual versions, so derived types add their
 * own output on the way down. Whoever starts a walk must therefore test the first node. Parents
 * own their children, while a child refers back weakly. SetMatrix and SnapshotTransform share
 * transformFrame to decide which pose counts as the previous one.
 */
#include "CullingNode.h"

#include <algorithm>

#include "../../../Platform/Threads.h"
#include "../../Core/GameEngine.h"
#include "../../Core/IDSystem.h"
#include "../../Math/ConvexHull.h"
#include "../Render/RenderCamera.h"
#include "../Render/RenderNode.h"
#include "CameraVisibilityList.h"
#include "CullingCamera.h"
#include "CullingLight.h"
#include "CullingOctreeNode.h"
#include "CullingThreadManager.h"
#include "CullingWorld.h"
#include "LightDescriptor.h"

namespace Orvex::Culling
{
	int64_t GetCullingFrame()
	{
		Core::GameEngine* engine = FindGameEngine();
		// Without an engine or culling manager the frame reads as 0.
		if (engine == nullptr || !engine->cullingmanager) return 0;
		return engine->cullingmanager->frameValue;
	}

	CullingNode::CullingNode()
	{
		classname = "CullingNode";
	}

	CullingNode::~CullingNode() = default;

	void CullingNode::SetProbeVisible(bool mode)
	{
		probeVisible = mode;
	}

	void CullingNode::SetIDHandle(std::shared_ptr<Core::IDHandle> handle)
	{
		idHandle = std::move(handle);
	}

	void CullingNode::SetRenderLayers(uint32_t layers)
	{
		renderLayers = layers;
	}

	// Looks up through all ancestors, since hiding a node does not touch its children's flags. The
	// tree walks test just the child's own flag, because they never descend into a hidden child.
	bool CullingNode::GetHidden()
	{
		if (hidden) return true;
		for (std::shared_ptr<CullingNode> node = parent.lock(); node; node = node->parent.lock())
		{
			if (node->hidden) return true;
		}
		return false;
	}

	void CullingNode::SetStatic(bool mode)
	{
		isStatic = mode;
	}

	void CullingNode::Hide()
	{
		hidden = true;
	}

	void CullingNode::SetBatchKey(int64_t key)
	{
		batchKey = key;
	}

	void CullingNode::SetHidden(bool mode)
	{
		if (hidden != mode) hidden = mode;
	}

	void CullingNode::SetShadows(bool mode)
	{
		if (shadows == mode) return;
		shadows = mode;
		// The cell sorted its batches by the old shadow flag, so it has to be rebuilt.
		if (const auto cell = octreeNode.lock()) cell->Invalidate();
	}

	void CullingNode::SetOcclusionCulling(bool mode)
	{
		if (occlusionCulling == mode) return;
		occlusionCulling = mode;
		// Dropping the recorded states makes GetOcclusion return 0 for every camera, so an old
		// result cannot keep the node hidden.
		if (!mode) occlusion.clear();
	}

	void CullingNode::SetActiveCount(int32_t count)
	{
		activeCount = count;
	}

	// Also true right after SetMatrix without interpolation, which stamps the frame before the
	// current one.
	bool CullingNode::WasMovedLastFrame()
	{
		return transformFrame == GetCullingFrame() - 1;
	}

	void CullingNode::SnapshotTransform()
	{
		// A node stamped with frame 7 keeps its previous pose when this runs in frame 8; in frame
		// 9 the current pose is copied over it.
		if (WasMovedLastFrame()) return;
		previousMatrix = matrix;
		previousRotation = rotation;
		previousPosition = position;
	}

	// Maps a unit cube onto the axis-aligned box bounds[1], without rotation.
	Mat4 CullingNode::GetVolumeMatrix()
	{
		Mat4 result;
		const Aabb& box = bounds[1];
		result.i.x = box.size.x;
		result.j.y = box.size.y;
		result.k.z = box.size.z;
		result.t = Vec4(box.center, 1.0f);
		return result;
	}

	void CullingNode::SetBounds(const Aabb& box, int32_t index)
	{
		if (index < 0 || index > 2) return;
		bounds[index] = box;
	}

	void CullingNode::SetMatrix(const Mat4& value, bool interpolate)
	{
		const int64_t frame = GetCullingFrame();
		if (!interpolate)
		{
			// Stamping the frame before lets a later interpolated call in this same frame still
			// save its previous pose.
			transformFrame = frame - 1;
		}
		else if (transformFrame != frame)
		{
			// Saved only on the first interpolated call of a frame. Moving from A to B and then to
			// C within one frame keeps A as the previous pose, not B.
			previousMatrix = matrix;
			previousRotation = rotation;
			previousPosition = position;
			transformFrame = frame;
		}
		matrix = value;
		rotation = value.GetQuaternion();
		position = value.GetPosition();
	}

	void CullingNode::SetWorld(std::shared_ptr<CullingWorld> value)
	{
		world = value;
	}

	void CullingNode::AddToVisibilityList(const std::shared_ptr<CameraVisibilityList>& list, SurfaceMap* batchMaps,
		const std::shared_ptr<CullingWorld>& cullworld, const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingCamera>& camera,
		const std::shared_ptr<Render::RenderCamera>& renderCamera, bool testBounds, int32_t level)
	{
		list->visibleNodes.push_back(this);
		// The list takes a plain pointer to the node, so it does not keep the node alive.
		if (children.empty()) return;
		const auto* light = dynamic_cast<const CullingLight*>(camera.get());
		const bool probe = light && light->descriptor.kind == Core::LightDescriptor::LIGHT_PROBE;
		for (const std::shared_ptr<CullingNode>& child : children)
		{
			if (light && !child->shadows) continue;
			if (probe && !child->probeVisible) continue;
			// One shared layer bit is enough.
			if ((camera->renderLayers & child->renderLayers) == 0) continue;
			if (child->activeCount <= 0 || child->hidden) continue;
			// Any state other than 0 skips the child here, while IsCulled reacts to 1 alone.
			if (child->GetOcclusion(camera) != 0) continue;
			bool childtest = testBounds;
			if (testBounds)
			{
				// A child whose box lies wholly inside the frustum passes its subtree on without
				// further bounds tests; a partial overlap keeps testing, and a miss drops the
				// subtree. bounds[1] must therefore enclose all descendants.
				if (camera->frustum && camera->frustum->Contains(child->bounds[1])) childtest = false;
				else if (!camera->frustum || !camera->frustum->IntersectsAabb(child->bounds[1])) continue;
			}
			// Set before the call, because models sort their shared batches by it.
			child->distance = (camera->position - child->bounds[0].center).Length();
			child->AddToVisibilityList(list, batchMaps, cullworld, buffer, camera, renderCamera, childtest, level);
		}
	}

	void CullingNode::PrefetchFields() const
	{
		// Covers the node from its start to the end of children; members declared after that lie
		// outside the range.
		Platform::PrefetchRangeForWrite(this, reinterpret_cast<const char*>(&children) + sizeof(children));
	}

	void CullingNode::PrefetchParts() const
	{
		if (!children.empty()) Platform::PrefetchForWrite(children.data());
	}

	// Follows the child pointers, so it should come after PrefetchParts has fetched the array that
	// holds them.
	void CullingNode::PrefetchKids() const
	{
		for (const std::shared_ptr<CullingNode>& child : children) child->PrefetchFields();
	}

	// No camera tests apply here, since a cell's contents serve no particular camera; hidden or
	// inactive children are left out with their subtrees.
	void CullingNode::Register(const std::shared_ptr<CullingOctreeNode>& cell)
	{
		for (const std::shared_ptr<CullingNode>& child : children)
		{
			if (!child->hidden && child->activeCount > 0) child->Register(cell);
		}
	}

	// Leaves the old parent's list before joining the new one, so the node is never listed twice.
	// A null parent makes it a root.
	void CullingNode::SetParent(const std::shared_ptr<CullingNode>& newparent)
	{
		if (const auto old = parent.lock())
		{
			std::erase_if(old->children, [this](const std::shared_ptr<CullingNode>& child) { return child.get() == this; });
		}
		parent = newparent;
		if (newparent) newparent->children.push_back(CastTo<CullingNode>());
	}

	bool CullingNode::IsCulled(const std::shared_ptr<CullingCamera>& camera)
	{
		if (GetOcclusion(camera) == 1) return true;
		// A camera without a frustum sees nothing.
		if (!camera->frustum) return true;
		return !camera->frustum->ContainsPoint(bounds[1].center, bounds[1].radius);
	}

	void CullingNode::SetOcclusion(const std::shared_ptr<CullingCamera>& camera, int32_t state)
	{
		auto [entry, inserted] = occlusion.try_emplace(camera, state);
		if (!inserted && entry->second != state) entry->second = state;
	}

	// A camera with no recorded state counts as 0, not occluded.
	int32_t CullingNode::GetOcclusion(const std::shared_ptr<CullingCamera>& camera) const
	{
		const auto entry = occlusion.find(camera);
		return entry == occlusion.end() ? 0 : entry->second;
	}
}
