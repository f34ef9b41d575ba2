/*
 * Walks the entity tree through m_kids and the parent links to search by name, carry light and
 * renderable counts up to the root, measure subtrees and pass copies or calls on to kids. Searches
 * go down, while count changes climb from the entity to its root. What the render side must know
 * goes through PostRender, which queues a command for the rendering manager. SetMaterial, CopyKids
 * and CollapseInto loop over a copy of the kid list, so a call that changes m_kids cannot upset
 * the loop.
 */
#include <algorithm>

#include "../Assets/Material.h"
#include "../Core/GameEngine.h"
#include "../Files/Print.h"
#include "../Rendering/Render/RenderNode.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "EntitiesMessages.h"
#include "Entity.h"
#include "World.h"

namespace Orvex
{
	namespace
	{
		// Depth first: a kid is tested before its own kids, and those before its next sibling, so
		// the first match in that order wins. Without caseSensitive only the kid's name is lowered
		// here; the caller must pass name in lower case already.
		std::shared_ptr<Entity> EntityHierarchyFind(const std::vector<std::shared_ptr<Entity>>& kids, const WString& name, bool caseSensitive)
		{
			for (const std::shared_ptr<Entity>& kid : kids)
			{
				if ((caseSensitive ? kid->name : kid->name.Lower()) == name) return kid;
				if (auto found = EntityHierarchyFind(kid->kids, name, caseSensitive)) return found;
			}
			return nullptr;
		}

		// Appends to out without clearing it and returns only the number added by this call, so
		// earlier results stay.
		int32_t EntityHierarchyMatch(const std::vector<std::shared_ptr<Entity>>& kids, const WString& pattern, std::vector<std::shared_ptr<Entity>>& out,
			bool caseSensitive)
		{
			int32_t count = 0;
			for (const std::shared_ptr<Entity>& kid : kids)
			{
				// With no asterisk in the pattern the kid's name is the pattern.
				if ((caseSensitive ? kid->name : kid->name.Lower()).MatchWildcard(pattern))
				{
					out.push_back(kid);
					++count;
				}
				count += EntityHierarchyMatch(kid->kids, pattern, out, caseSensitive);
			}
			return count;
		}
	}

	// Drops the command when there is no node, engine or rendering manager. Callers' lambdas can
	// therefore use their captured node without testing it.
	void Entity::PostRender(Core::Command command) const
	{
		if (!renderNode) return;
		Core::GameEngine* engine = FindGameEngine();
		if (engine == nullptr || !engine->renderingmanager) return;
		engine->renderingmanager->AddCommand(std::move(command));
	}

	std::shared_ptr<Entity> Entity::FindChild(const WString& name, bool caseSensitive)
	{
		return EntityHierarchyFind(m_kids, caseSensitive ? name : name.Lower(), caseSensitive);
	}

	int32_t Entity::FindChildren(const WString& pattern, std::vector<std::shared_ptr<Entity>>& out, bool caseSensitive)
	{
		return EntityHierarchyMatch(m_kids, caseSensitive ? pattern : pattern.Lower(), out, caseSensitive);
	}

	std::shared_ptr<Entity> Entity::GetAssetRoot()
	{
		for (std::shared_ptr<Entity> at = CastTo<Entity>(); at; at = at->GetParent())
		{
			if (at->isAssetRoot) return at;
			// The climb goes on only through asset nodes; the first entity that is neither root
			// nor asset node ends it with null.
			if (!at->isAssetNode) return nullptr;
		}
		return nullptr;
	}

	void Entity::AdjustLightCount(int32_t delta)
	{
		std::shared_ptr<Entity> held;
		for (Entity* at = this; at != nullptr; at = held.get())
		{
			at->lightCount += delta;
			// held keeps the parent alive while the raw pointer uses it in the next round.
			held = at->GetParent();
		}
	}

	void Entity::AdjustRenderableCount(int32_t delta)
	{
		if (delta == 0) return;
		bool negative = false;
		std::shared_ptr<Entity> held;
		for (Entity* at = this; at != nullptr; at = held.get())
		{
			at->renderableCount += delta;
			at->PostRender([node = at->renderNode, count = at->renderableCount] { node->SetTwinValue(count); });
			negative = negative || at->renderableCount < 0;
			held = at->GetParent();
		}
		// Raised after the climb, so the ancestors all get the same delta even when one count
		// falls below zero.
		if (negative) RuntimeError(EntitiesMessages::RenderableCount);
	}

	int64_t Entity::CountSubtree() const
	{
		int64_t count = 0;
		std::vector<const Entity*> pending{this};
		while (!pending.empty())
		{
			const Entity* at = pending.back();
			pending.pop_back();
			++count;
			for (const std::shared_ptr<Entity>& kid : at->m_kids) pending.push_back(kid.get());
		}
		return count;
	}

	int32_t Entity::CountKidLevels(int32_t limit) const
	{
		int32_t deepest = 0;
		std::vector<std::pair<const Entity*, int32_t>> pending;
		pending.emplace_back(this, 0);
		while (!pending.empty())
		{
			const auto [at, level] = pending.back();
			pending.pop_back();
			deepest = std::max(deepest, level);
			// Past the limit the exact depth no longer matters: a chain ten levels deep with limit
			// 3 returns 4.
			if (deepest > limit) break;
			for (const std::shared_ptr<Entity>& kid : at->m_kids) pending.emplace_back(kid.get(), level + 1);
		}
		return deepest;
	}

	int32_t Entity::CountRenderableDescendants() const
	{
		// renderableCount includes the entity itself when it is renderable: itself and two
		// renderable kids give 3 - 1 = 2.
		return renderableCount - (isRenderable ? 1 : 0);
	}

	void Entity::ReverseKids()
	{
		std::reverse(m_kids.begin(), m_kids.end());
		PostRender([node = renderNode] { node->ReverseChildren(); });
	}

	void Entity::SetMaterial(const std::shared_ptr<Material>& material, bool recursive)
	{
		if (!recursive) return;
		const std::vector<std::shared_ptr<Entity>> list = m_kids;
		for (const std::shared_ptr<Entity>& kid : list) kid->SetMaterial(material, true);
	}

	void Entity::NotifyKids(bool forward)
	{
		if (!forward) return;
		for (const std::shared_ptr<Entity>& kid : m_kids) kid->NotifyKids(true);
	}

	void Entity::CopyKids(const std::shared_ptr<Entity>& target, int32_t mode, bool callStart)
	{
		// Copying under itself would also visit the copies.
		const std::vector<std::shared_ptr<Entity>> list = m_kids;
		const std::shared_ptr<World> where = target->GetWorld();
		for (const std::shared_ptr<Entity>& kid : list)
		{
			const std::shared_ptr<Entity> copy = mode == 1 ? kid->Copy(where, true, callStart) : kid->Instantiate(where, true, callStart);
			if (copy) copy->SetParent(target, false);
		}
		target->UpdateBounds(BOUNDS_RECURSIVE);
	}

	std::shared_ptr<Entity> Entity::Copy()
	{
		return Copy(GetWorld(), true, true);
	}

	std::shared_ptr<Entity> Entity::Instantiate()
	{
		return Instantiate(GetWorld(), true, true);
	}

	void Entity::CollapseInto(const std::shared_ptr<Model>& target)
	{
		const std::vector<std::shared_ptr<Entity>> list = m_kids;
		for (const std::shared_ptr<Entity>& kid : list) kid->CollapseInto(target);
	}
}
