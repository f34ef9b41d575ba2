#include "Entity.h"

#include "../Core/PickInfo.h"
#include "../Files/System.h"
#include "../Rendering/Render/RenderNode.h"
#include "OctreeNode.h"
#include "World.h"

namespace Orvex
{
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
	}

	const Mat4& Entity::GetMatrix() const
	{
		return matrix;
	}

	void Entity::SetMatrix(const Mat4& m)
	{
		matrix = m;
	}

	String Entity::GetUuid()
	{
		if (uuid.empty()) uuid = CreateUuid();
		return uuid;
	}

	std::shared_ptr<World> Entity::GetWorld() const
	{
		return world.lock();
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

	void Entity::UpdateBounds(int32_t flags)
	{
		if ((flags & BOUNDS_RECURSIVE) == 0 || !recursiveBoundsDirty) return;
		recursiveBoundsDirty = false;
		recursivebounds = bounds;
	}

	bool Entity::Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, bool, PickFilter filter,
		std::shared_ptr<Object> extra)
	{
		if (filter != nullptr && !filter(CastTo<Entity>(), extra)) return false;
		Aabb grown = bounds;
		grown.min -= Vec3(radius);
		grown.max += Vec3(radius);
		grown.Update();
		if (!grown.IntersectsLine(start, end)) return false;
		info.hit = true;
		info.entity = CastTo<Entity>();
		info.matrix = matrix;
		// From inside the box the segment starts at its hit.
		if (grown.IntersectsPoint(start)) info.position = start;
		else if (!grown.IntersectionPoint(start, end, info.position)) info.position = start;
		return true;
	}
}
