#include <algorithm>

#include "../Core/GameEngine.h"
#include "../Files/Print.h"
#include "../Math/MathFunctions.h"
#include "../Math/TransformFunctions.h"
#include "../Rendering/Culling/CullingNode.h"
#include "../Rendering/Render/RenderNode.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "EntitiesMessages.h"
#include "Entity.h"
#include "OctreeNode.h"
#include "OctreeSendBatch.h"
#include "World.h"

// Bounds, octree placement and the render state an entity mirrors to its render node. The node's
// operations carry other names than the entity's: cast shadows is its culling option, occlusion
// culling its twin option, the renderable count its twin value, the layer mask its layer mask,
// the render flag its record mode and the four free values its mapping parameters.

namespace Orvex
{
	namespace
	{
		// Every entity is one: the checked cast's type walk is not needed on these hot paths.
		std::shared_ptr<Entity> EntityRenderSelf(Entity& entity)
		{
			return std::static_pointer_cast<Entity>(entity.SharedFromThis());
		}
	}

	void Entity::UpdateBounds(int32_t flags)
	{
		if ((flags & BOUNDS_LOCAL) != 0)
		{
			localBounds = Aabb();
			if (pickMode == 1)
			{
				const float r = pickRadius;
				localBounds = Aabb(Vec3(-r), Vec3(r));
				// The sphere's radius, not the box's half diagonal.
				localBounds.radius = r;
			}
			else if (pickMode == 3)
				localBounds = pickBox;
			// The sphere's box carries its own radius, which the corners alone would not give back.
			if (pickMode == 1)
				PostRender([node = renderNode, box = localBounds] { node->SetBounds(box, 2); });
			else
				PostBounds(localBounds, 2);
		}
		if ((flags & BOUNDS_GLOBAL) != 0)
		{
			InvalidateRecursiveBounds();
			// The corners first, the sphere's box merged in, and the centre, size and radius
			// worked out once: every move of every entity comes through here.
			const Vec3 at = m_matrix.GetPosition();
			Vec3 low = at, high = at;
			if (localBounds.radius > 0.0f) TransformAABBCorners(localBounds, m_matrix, IdentityMat4, low, high);
			if (pickMode == 1)
			{
				const float r = pickRadius;
				const Vec3 near(at.x - r, at.y - r, at.z - r), far(at.x + r, at.y + r, at.z + r);
				low = Vec3(near.x >= low.x ? low.x : near.x, near.y >= low.y ? low.y : near.y, near.z >= low.z ? low.z : near.z);
				high = Vec3(high.x >= far.x ? high.x : far.x, high.y >= far.y ? high.y : far.y, high.z >= far.z ? high.z : far.z);
			}
			bounds.min = low;
			bounds.max = high;
			bounds.Update();
			PostBounds(bounds, 0);
		}
		if ((flags & BOUNDS_RECURSIVE) != 0 && recursiveBoundsDirty)
		{
			recursiveBoundsDirty = false;
			recursivebounds = bounds;
			// Hidden kids count too.
			for (const std::shared_ptr<Entity>& kid : m_kids)
			{
				if (kid->recursiveBoundsDirty) kid->UpdateBounds(BOUNDS_RECURSIVE);
				recursivebounds.min = Min(recursivebounds.min, kid->recursivebounds.min);
				recursivebounds.max = Max(recursivebounds.max, kid->recursivebounds.max);
			}
			recursivebounds.Update();
			// During its world's octree flush the box goes with the flush's cell sends, ahead of them.
			World* const owner = renderNode ? LiveWorld() : nullptr;
			if (owner != nullptr && owner->octreeBatch != nullptr)
				owner->octreeBatch->AddBounds(renderNode, recursivebounds);
			else
				PostBounds(recursivebounds, 1);
		}
		if (navigationMode) RefreshNavigation();
	}

	void Entity::PostBounds(const Aabb& box, int32_t kind)
	{
		Render::RenderNode* const node = renderNode.get();
		if (node == nullptr) return;
		Core::GameEngine* engine = FindGameEngine();
		if (engine == nullptr || !engine->renderingmanager) return;
		Core::ThreadManager& manager = *engine->renderingmanager;
		if (m_boundsNode.get() != node)
		{
			// A node set in place of the last one: the old one goes after the commands naming it.
			if (m_boundsNode) manager.AddCommand(Core::Command([old = std::move(m_boundsNode)] {}));
			m_boundsNode = renderNode;
		}
		// Only the corners travel: the command then fits inside itself instead of the heap.
		manager.AddCommand(Core::Command([node, min = box.min, max = box.max, kind] { node->SetBounds(Aabb(min, max), kind); }));
	}

	Aabb Entity::GetBounds(int32_t mode)
	{
		switch (mode)
		{
		case BOUNDS_LOCAL:
			return localBounds;
		case BOUNDS_GLOBAL:
			return bounds;
		case BOUNDS_RECURSIVE:
			if (recursiveBoundsDirty) UpdateBounds(BOUNDS_RECURSIVE);
			return recursivebounds;
		default:
			RuntimeError(EntitiesMessages::InvalidParameter);
		}
		return bounds;
	}

	void Entity::InvalidateRecursiveBounds()
	{
		if (recursiveBoundsDirty) return;
		// The walk up stops at the first stale ancestor, whose root was queued when it went stale.
		// A root asks whether it has a parent without taking a reference to none.
		if (m_parent.expired())
			UpdateOctree(false);
		else if (const std::shared_ptr<Entity> parent = m_parent.lock(); parent && !parent->recursiveBoundsDirty)
			parent->InvalidateRecursiveBounds();
		recursiveBoundsDirty = true;
	}

	void Entity::SetPickBox(float x0, float y0, float z0, float x1, float y1, float z1)
	{
		if (pickBox.min == Vec3(x0, y0, z0) && pickBox.max == Vec3(x1, y1, z1)) return;
		pickBox = Aabb(Min(Vec3(x0, y0, z0), Vec3(x1, y1, z1)), Max(Vec3(x0, y0, z0), Vec3(x1, y1, z1)));
		UpdateBounds(BOUNDS_LOCAL);
		UpdateBounds(BOUNDS_GLOBAL);
	}

	Aabb Entity::GetPickBox() const
	{
		return pickBox;
	}

	void Entity::SetPickMode(int32_t mode, bool recursive)
	{
		if (mode != pickMode)
		{
			pickMode = mode;
			UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
		}
		if (!recursive) return;
		for (const std::shared_ptr<Entity>& kid : kids) kid->SetPickMode(mode, true);
	}

	int32_t Entity::GetPickMode() const
	{
		return pickMode;
	}

	void Entity::SetPickRadius(float radius)
	{
		if (radius == pickRadius) return;
		pickRadius = radius;
		UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
	}

	float Entity::GetPickRadius() const
	{
		return pickRadius;
	}

	void Entity::SetHidden(bool hide)
	{
		if (hide == hidden) return;
		hidden = hide;
		PostRender([node = renderNode, hide] { node->SetHidden(hide); });
		QueueShadowUpdate();
		if (GetParent()) return;
		if (hide)
			RemoveFromOctree();
		else
			UpdateOctree(false);
	}

	bool Entity::GetHidden(bool recursive) const
	{
		if (hidden) return true;
		if (!recursive) return false;
		const std::shared_ptr<Entity> parent = GetParent();
		return parent && parent->GetHidden(true);
	}

	void Entity::SetColor(float r, float g, float b, float a, bool recursive)
	{
		if (recursive)
		{
			for (const std::shared_ptr<Entity>& kid : kids) kid->SetColor(r, g, b, a, true);
		}
		const Vec4 value(r, g, b, a);
		if (value == color) return;
		color = value;
		MarkRenderDirty();
	}

	void Entity::SetColor(const Vec4& value, bool recursive)
	{
		SetColor(value.x, value.y, value.z, value.w, recursive);
	}

	void Entity::SetColor(float value, bool recursive)
	{
		SetColor(value, value, value, 1.0f, recursive);
	}

	Vec4 Entity::GetColor() const
	{
		return color;
	}

	void Entity::SetShadows(bool cast)
	{
		if (cast == castShadows) return;
		// Before and after: the change is recorded whether the entity starts or stops casting.
		QueueShadowUpdate();
		castShadows = cast;
		QueueShadowUpdate();
		PostRender([node = renderNode, cast] { node->SetCullingOption(cast); });
	}

	bool Entity::GetShadows() const
	{
		return castShadows;
	}

	void Entity::SetOcclusionCulling(bool on, bool recursive)
	{
		if (on != occlusionCulling)
		{
			occlusionCulling = on;
			PostRender([node = renderNode, on] { node->SetTwinOption(on); });
			if (octreeNode)
			{
				// The cell's twin sorts its entities by this option when it gets its lists whole.
				octreeNode->listsChanged = true;
				octreeNode->Invalidate();
			}
		}
		if (!recursive) return;
		for (const std::shared_ptr<Entity>& kid : kids) kid->SetOcclusionCulling(on, true);
	}

	bool Entity::GetOcclusionCulling() const
	{
		return occlusionCulling;
	}

	void Entity::SetRenderLayers(int32_t mask)
	{
		if (mask == renderLayers) return;
		if (FindGameEngine() != nullptr && !renderNode) RuntimeError(EntitiesMessages::AssertFailed);
		renderLayers = mask;
		PostRender([node = renderNode, mask] { node->SetLayerMask(uint32_t(mask)); });
	}

	int32_t Entity::GetRenderLayers() const
	{
		return renderLayers;
	}

	void Entity::SetRenderFlag(int32_t value)
	{
		if (value == renderFlag) return;
		renderFlag = value;
		PostRender([node = renderNode, value] { node->SetRecordMode(value); });
	}

	void Entity::SendRenderValues(float x, float y, float z, int32_t n)
	{
		PostRender([node = renderNode, x, y, z, n] { node->SetMappingParameters(x, y, z, float(n)); });
	}

	void Entity::CreateRenderNode()
	{
		if (renderNode) return;
		auto node = std::make_shared<Render::RenderNode>();
		// Written before any other thread has seen the node.
		node->twinValue = renderableCount;
		if (node->cullingTwin) node->cullingTwin->activeCount = renderableCount;
		renderNode = std::move(node);
	}

	void Entity::MarkRenderDirty()
	{
		if (!renderNode) return;
		if (queuePlaces[EntityQueue::TRANSFORM] >= 0) return;
		if (World* const owner = LiveWorld()) owner->transformDirty.insert(*this);
	}

	void Entity::Sync()
	{
		syncRequested = true;
		motionReset = true;
		freshPlacement = true;
		MarkRenderDirty();
		if (const auto owner = GetWorld()) syncFrame = owner->frameNumber + 1;
	}

	void Entity::RefitShadow(const Aabb&) {}

	void Entity::RemoveFromOctree()
	{
		if (!octreeNode) return;
		const std::shared_ptr<Core::OctreeNode> node = octreeNode;
		node->RemoveEntity(CastTo<Entity>());
	}

	void Entity::UpdateOctree(bool place)
	{
		if (!m_parent.expired())
		{
			RemoveFromOctree();
			return;
		}
		if (octreeNode && keepsFirstCell)
		{
			// A camera keeps the cell it was first placed in.
			UpdateBounds(BOUNDS_RECURSIVE);
			octreeNode->RefreshEntity(*this);
			return;
		}
		if (!place)
		{
			if (queuePlaces[EntityQueue::PLACEMENT] >= 0) return;
			if (World* const owner = LiveWorld()) owner->pendingPlacement.insert(*this);
			return;
		}
		if (recursiveBoundsDirty) UpdateBounds(BOUNDS_RECURSIVE);
		// Whether the world lives costs a plain read; it is locked only for a change of cell.
		if (world.expired()) return;
		if (GetHidden(true))
		{
			RemoveFromOctree();
			return;
		}
		// Held by the entity itself; a removal below keeps it alive to its end.
		Core::OctreeNode* const current = octreeNode.get();
		std::shared_ptr<Core::OctreeNode> target;
		const bool inside = current != nullptr && (current->bounds.Contains(recursivebounds) || current->parent.expired());
		if (inside)
		{
			// Still inside its cell: at most a step down, and none from the lowest level.
			Core::OctreeNode* const below = current->level > 0 ? &current->FindCell(recursivebounds) : current;
			if (below == current)
			{
				current->RefreshEntity(*this);
				current->Invalidate();
				return;
			}
			target = std::static_pointer_cast<Core::OctreeNode>(below->SharedFromThis());
		}
		const std::shared_ptr<World> owner = GetWorld();
		if (!owner || !owner->octree) return;
		if (!inside) target = current == nullptr && keepsFirstCell ? owner->octree : owner->octree->FindNode(recursivebounds);
		if (target.get() == current) RuntimeError(EntitiesMessages::OctreePlacement);
		const std::shared_ptr<Entity> self = EntityRenderSelf(*this);
		if (current) current->RemoveEntity(self);
		target->AddEntity(self);
	}

	void Entity::QueueShadowUpdate()
	{
		if (shadowQueued) return;
		if (renderableCount <= 0 || !castShadows || isStatic) return;
		const std::shared_ptr<World> owner = GetWorld();
		if (!owner) return;
		// The root records the whole tree.
		if (const std::shared_ptr<Entity> parent = GetParent())
		{
			parent->QueueShadowUpdate();
			return;
		}
		if (recursiveBoundsDirty) UpdateBounds(BOUNDS_RECURSIVE);
		owner->movedEntities.push_back(World::MovedEntity{recursivebounds, octreeNode, std::static_pointer_cast<Entity>(SharedFromThis()), this, GetHidden(true)});
		shadowQueued = true;
	}
}
