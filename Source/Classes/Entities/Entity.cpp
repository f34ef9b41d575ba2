#include "Entity.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "../Assets/Speaker.h"
#include "../Core/GameEngine.h"
#include "../Core/PickInfo.h"
#include "../Files/Print.h"
#include "../Files/System.h"
#include "../Math/MathFunctions.h"
#include "../Physics/Joint.h"
#include "../Physics/NavTile.h"
#include "../Physics/PhysicsNode.h"
#include "../Physics/PhysicsThreadManager.h"
#include "../Rendering/Render/RenderNode.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "EntitiesMessages.h"
#include "EntityTransformFunctions.h"
#include "OctreeNode.h"
#include "World.h"

namespace Orvex
{
	namespace
	{
		void EntityTakeSoleKids(std::vector<std::shared_ptr<Entity>>& kids, std::vector<std::shared_ptr<Entity>>& into)
		{
			size_t kept = 0;
			for (std::shared_ptr<Entity>& kid : kids)
			{
				if (kid.use_count() == 1) into.push_back(std::move(kid));
				else kids[kept++] = std::move(kid);
			}
			kids.resize(kept);
		}
	}

	Entity::Entity()
	{
		classname = "Entity";
	}

	Entity::~Entity()
	{
		if (octreeNode)
		{
			// The cell may live on only through this link; it must outlast its own removal call.
			const std::shared_ptr<Core::OctreeNode> node = octreeNode;
			node->RemoveEntity(*this);
		}
		navigationMode = false;
		RefreshNavigation();
		if (renderNode)
		{
			// The render thread lets go of its twin after whatever it still has queued for it.
			Core::GameEngine* engine = FindGameEngine();
			if (engine != nullptr && engine->renderingmanager) engine->renderingmanager->AddCommand(Core::Command([node = renderNode] { node->Release(); }));
			renderNode.reset();
		}
		if (m_boundsNode)
		{
			// Posted bounds name this node without holding it: it goes after them.
			Core::GameEngine* engine = FindGameEngine();
			if (engine != nullptr && engine->renderingmanager) engine->renderingmanager->AddCommand(Core::Command([node = std::move(m_boundsNode)] {}));
			m_boundsNode.reset();
		}
		speakers.clear();
		// A live joint on this entity goes with it.
		const std::vector<std::weak_ptr<Joint>> jointsHeld = std::move(joints);
		for (const std::weak_ptr<Joint>& entry : jointsHeld)
		{
			if (const auto joint = entry.lock()) joint->Disconnect();
		}
		joints.clear();
		if (physicsNode)
		{
			// The physics thread may be stepping the body right now: the node and its kit body die
			// there, after whatever is queued for them.
			const auto owner = world.lock();
			if (owner && owner->physicsManager)
				owner->physicsManager->AddCommand([node = std::move(physicsNode)]() mutable { node.reset(); });
		}
		// Kids only this list holds go with the entity; they are taken out and freed here one at a
		// time, each giving its own such kids to the same list, so tearing down a deep tree nests
		// no destructors.
		std::vector<std::shared_ptr<Entity>> doomed;
		EntityTakeSoleKids(m_kids, doomed);
		while (!doomed.empty())
		{
			std::shared_ptr<Entity> next = std::move(doomed.back());
			doomed.pop_back();
			EntityTakeSoleKids(next->m_kids, doomed);
			next.reset();
		}
		// Kids held elsewhere become roots where they are. This entity has no shared pointer left
		// to hand them, so each leaves without SetParent: its local transform becomes its global one.
		const std::vector<std::shared_ptr<Entity>> held = m_kids;
		for (const std::shared_ptr<Entity>& kid : held)
		{
			// This list and the copy hold two references.
			if (kid.use_count() <= 2) continue;
			kid->m_parent.reset();
			kid->PostRender([node = kid->renderNode] { node->SetParent(nullptr); });
			kid->UpdateLocalFromGlobal();
			kid->UpdateOctree(false);
		}
		// The world's record of this caster holds only a weak link, which is expired by now: the
		// world skips it.
		shadowQueued = false;
		// The world's queues hold plain pointers: this entity leaves them last, after everything
		// above that may have queued it again.
		if (std::any_of(queuePlaces.begin(), queuePlaces.end(), [](int32_t place) { return place >= 0; }))
		{
			if (const auto owner = world.lock())
			{
				owner->pendingPlacement.erase(*this);
				owner->transformDirty.erase(*this);
				owner->navObstaclesMoved.erase(*this);
			}
		}
	}

	String Entity::GetUuid()
	{
		if (uuid.empty()) uuid = CreateUuid();
		return uuid;
	}

	void Entity::SetUuid(const String& value)
	{
		uuid = value;
	}

	std::shared_ptr<World> Entity::GetWorld() const
	{
		return world.lock();
	}

	Quat Entity::GetPreviousRotation() const
	{
		return sentMatrix.GetQuaternion();
	}

	World* Entity::LiveWorldLocked() const
	{
		if (world.expired()) return nullptr;
		const std::shared_ptr<World> locked = world.lock();
		m_seenWorld = world;
		m_seenRaw = locked.get();
		return m_seenRaw;
	}

	void Entity::AddTag(const WString& tag)
	{
		tags.insert(tag);
		if (const auto owner = GetWorld()) owner->tags[tag.Lower()].insert(CastTo<Entity>());
	}

	void Entity::RemoveTag(const WString& tag)
	{
		const auto found = tags.find(tag);
		if (found == tags.end()) return;
		tags.erase(found);
		const auto owner = GetWorld();
		if (!owner) return;
		const auto entry = owner->tags.find(tag.Lower());
		if (entry != owner->tags.end()) entry->second.erase(CastTo<Entity>());
	}

	void Entity::ClearTags()
	{
		const std::set<WString> copy = tags;
		for (const WString& tag : copy) RemoveTag(tag);
		tags.clear();
	}

	void Entity::SetWrappedPair(const Vec2& pair)
	{
		SetWrappedPair(pair.x, pair.y);
	}

	void Entity::SetWrappedPair(float a, float b)
	{
		const Vec2 wrapped(Mod(a, 1.0f), Mod(b, 1.0f));
		if (wrapped.x != wrappedPair.x || wrapped.y != wrappedPair.y) wrappedPair = wrapped;
	}

	void Entity::SetClampedPair(const Vec2& pair)
	{
		SetClampedPair(pair.x, pair.y);
	}

	void Entity::SetClampedPair(float a, float b)
	{
		const Vec2 clamped(std::clamp(a, -16.0f, 16.0f), std::clamp(b, -16.0f, 16.0f));
		if (clamped.x != clampedPair.x || clamped.y != clampedPair.y) clampedPair = clamped;
	}

	void Entity::SetCollisionCallback(bool on)
	{
		if (on == collisionCallback) return;
		collisionCallback = on;
		SetCollisionReporting(on || collisionReporting);
	}

	void Entity::UpdateHook() {}

	void Entity::SetOctreeCategory(int32_t category, bool recursive)
	{
		if (category < 0 || category >= Core::OctreeNode::VIEWRANGES) RuntimeError(EntitiesMessages::AssertFailed);
		const std::shared_ptr<Core::OctreeNode> node = octreeNode;
		const auto self = CastTo<Entity>();
		if (node) node->RemoveEntity(self);
		octreeCategory = category;
		if (node) node->AddEntity(self);
		if (!recursive) return;
		for (const auto& kid : m_kids) kid->SetOctreeCategory(category, true);
	}

	int32_t Entity::GetOctreeCategory() const
	{
		return octreeCategory;
	}

	void Entity::SetExtraInteger(int32_t value)
	{
		if (value != extraInteger) extraInteger = value;
	}

	int32_t Entity::GetExtraInteger() const
	{
		return extraInteger;
	}

	void Entity::SetNavigationMode(bool on)
	{
		if (on == navigationMode) return;
		RefreshNavigation();
		navigationMode = on;
	}

	bool Entity::GetNavigationMode() const
	{
		return navigationMode;
	}

	void Entity::RefreshNavigation()
	{
		// The tiles the entity fed lose it where it was: each is built again without it.
		if (!navigationTiles.empty())
		{
			const auto fed = std::move(navigationTiles);
			navigationTiles.clear();
			for (const auto& entry : fed)
			{
				if (const auto tile = std::dynamic_pointer_cast<Navigation::NavTile>(entry.lock())) tile->Invalidate();
			}
		}
		// Queued once until the world's next navigation update, however often it moves.
		if (!navigationMode || queuePlaces[EntityQueue::NAVIGATION] >= 0) return;
		// Marks are for the world's navigation meshes; a world without one needs none, and the
		// walk up below would otherwise run for every model of every tree that moves.
		World* const owner = LiveWorld();
		if (owner == nullptr || owner->navMeshes.empty()) return;
		for (std::shared_ptr<Entity> up = GetParent(); up; up = up->GetParent())
		{
			if (!up->navigationMode) return;
		}
		// Not while the entity is being destroyed: it has no owner left to record.
		if (weak_from_this().expired()) return;
		owner->navObstaclesMoved.insert(*this);
	}

	void Entity::RegisterForUpdate()
	{
		if (const auto owner = GetWorld()) owner->scriptUpdate.insert(CastTo<Entity>());
	}

	void Entity::AssignWorldReference()
	{
		if (const auto owner = GetWorld()) owner->listener = CastTo<Entity>();
	}

	void Entity::SetExtraFlag(bool flag)
	{
		extraFlag = flag;
	}

	bool Entity::GetExtraFlag() const
	{
		return extraFlag;
	}

	void Entity::SetExtraSwitch(bool flag)
	{
		extraSwitch = flag;
	}

	bool Entity::GetExtraSwitch() const
	{
		return extraSwitch;
	}

	void Entity::SetExtraValue(float value)
	{
		extraValue = value;
	}

	float Entity::GetExtraValue() const
	{
		return extraValue;
	}

	bool Entity::GetLoaderFlag() const
	{
		return loaderFlag;
	}

	Vec3 Entity::GetStoredVector() const
	{
		return storedVector;
	}

	std::shared_ptr<Object> Entity::GetSharedObject() const
	{
		return sharedObject;
	}
}
