#include "../Rendering/Render/RenderNode.h"
#include "Entity.h"
#include "OctreeNode.h"
#include "World.h"

namespace Orvex
{
	void Entity::CopyProperties(std::shared_ptr<Entity>& target, bool keepOwnUuid)
	{
		if (!target) return;
		Entity& to = *target;
		// Made first when the source never needed it: an empty one would let the instance make its own.
		if (!keepOwnUuid) to.uuid = GetUuid();
		to.elasticity = elasticity;
		to.staticFriction = staticFriction;
		to.kineticFriction = kineticFriction;
		to.sweptCollision = sweptCollision;
		to.loaderFlag = loaderFlag;
		to.navigationMode = navigationMode;
		to.SetRenderLayers(renderLayers);
		to.SetShadows(castShadows);
		to.SetOctreeCategory(octreeCategory, false);
		to.SetCollisionType(collisiontype, false);
		to.storedVector = storedVector;
		to.m_position = m_position;
		to.m_rotation = m_rotation;
		to.m_scale = m_scale;
		to.m_quaternion = m_quaternion;
		to.m_matrix = m_matrix;
		to.color = color;
		if (&to != this) to.keyValues = keyValues;
		to.hidden = hidden;
		to.localBounds = localBounds;
		to.bounds = bounds;
		to.recursivebounds = recursivebounds;
		to.UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		to.UpdateGlobalMatrix(false);
		to.extraFlag = extraFlag;
		to.extraSwitch = extraSwitch;
		to.isPrefabPart = isPrefabPart;
		// Part records of legacy scenes find the kids of a prefab instance by this index.
		to.siblingIndex = siblingIndex;
		to.name = name;
		// The physics settings travel as stored, the mode first: a kinematic source must not make
		// a rigid body.
		to.physicsMode = physicsMode;
		if (physicsNode) to.CreateBody();
		if (m_collider) to.SetCollider(m_collider);
		// The new body starts where the source is, and no older step moves it back.
		if (to.physicsNode) to.SyncBodyMatrix();
		if (to.renderNode)
		{
			to.MarkRenderDirty();
			to.PostRender([node = to.renderNode, box = to.bounds] { node->SetBounds(box, 0); });
			to.PostRender([node = to.renderNode, box = to.recursivebounds] { node->SetBounds(box, 1); });
		}
		to.isAssetRoot = isAssetRoot;
		to.isAssetNode = isAssetNode;
		to.pickMode = pickMode;
		to.pickRadius = pickRadius;
		to.pickBox = pickBox;
		if (GetMass() != 0.0f) to.SetMass(GetMass());
		to.SetExtraValue(extraValue);
		to.UpdateOctree(false);
		// The raw copy above already made the flag equal, which would leave the render node of a
		// hidden source's copy shown.
		const bool hide = GetHidden(false);
		if (to.hidden == hide) to.PostRender([node = to.renderNode, hide] { node->SetHidden(hide); });
		to.SetHidden(hide);
		to.Sync();
	}

	void Entity::Remove()
	{
		actor.reset();
		SetParent(nullptr, true);
		SetHidden(true);
		SetPhysicsMode(0);
		connections.clear();
	}
}
