/*
 * Loads an entity tree from a scene file, keeps it as a template and stamps copies of it into
 * worlds. Core::LoadPrefab looks for a prefab already loaded; failing that it guards against
 * cycles and deep nesting, loads the file and may register the result. Either way the new instance
 * comes from the kept root. The list of enclosing files and a shared entity budget are handed on
 * to legacy scenes, so that the limits can span a chain of files.
 */
#include "Prefab.h"

#include <algorithm>

#include "../Core/Unicode.h"
#include "../Files/File.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "EntitiesMessages.h"
#include "Entity.h"
#include "LegacyScene.h"
#include "Scene.h"

namespace Orvex
{
	namespace
	{
		// Prefabs inside prefabs deeper than this are refused, so no chain of files exhausts the stack.
		constexpr std::size_t PrefabMaxNesting = 16;

		WString PrefabQuoted(const WString& text)
		{
			return WString(u"\"") + text + u"\"";
		}

		void PrefabMarkParts(const std::shared_ptr<Entity>& entity)
		{
			// The entity passed in stays unmarked; only what lies below it counts as a part.
			for (const auto& kid : entity->kids)
			{
				kid->isPrefabPart = true;
				PrefabMarkParts(kid);
			}
		}
	}

	Prefab::~Prefab()
	{
		if (!path.empty()) Print(WString(EntitiesMessages::DeletingPrefab) + PrefabQuoted(path));
		root.reset();
	}

	void Prefab::Reset()
	{
		root.reset();
	}

	bool Prefab::Reload(int32_t flags)
	{
		return Load(flags);
	}

	bool Prefab::Load(std::shared_ptr<Stream> stream, int32_t)
	{
		stream.reset();
		return false;
	}

	std::shared_ptr<Asset> Prefab::Copy()
	{
		return nullptr;
	}

	bool Prefab::Load(int32_t flags)
	{
		return Load(flags, {});
	}

	bool Prefab::Load(int32_t flags, const std::vector<WString>& enclosing, const std::shared_ptr<int64_t>& budget)
	{
		// The old root goes first, so a load that fails leaves none and Instantiate then gives
		// null.
		Reset();
		const WString display = path.Replace(CurrentDir() + u"/", WString());
		const bool quiet = (flags & LOAD_QUIET) != 0;
		if (!quiet) Print(WString(EntitiesMessages::LoadingPrefab) + PrefabQuoted(display));
		auto stream = ReadFile(path);
		if (!stream)
		{
			Print(WString(EntitiesMessages::FailedToLoadScene) + PrefabQuoted(display));
			return false;
		}
		std::shared_ptr<Scene> scene;
		const WString ext = ExtractExt(path).Lower();
		if (ext == u"map" || ext == u"pfb")
		{
			auto legacy = std::make_shared<Core::LegacyScene>();
			legacy->path = path;
			legacy->prefabMode = ext == u"pfb";
			legacy->prefabChain = enclosing;
			// The file's own key joins the chain it hands on, so that a prefab inside it naming
			// this file again can be recognised.
			legacy->prefabChain.push_back(AssetCacheKey(path));
			if (budget) legacy->entityBudget = budget;
			if (Core::LoadLegacyScene(legacy, stream, nullptr, flags, Utf16ToUtf8(path))) scene = legacy;
		}
		else
		{
			auto companion = ReadFile(StripExt(path) + u".bin");
			scene = LoadJsonScene(nullptr, stream, companion, flags);
		}
		if (!scene)
		{
			if (!quiet) Print(WString(EntitiesMessages::FailedToLoadPrefab) + PrefabQuoted(display));
			return false;
		}
		if (!scene->root)
		{
			if (!quiet) Print(EntitiesMessages::PrefabWithoutRoot);
			return false;
		}
		root = scene->root;
		// Counted once here, so that each instance can be charged to a budget without walking the
		// tree.
		entityCount = root->CountSubtree();
		return true;
	}

	std::shared_ptr<Entity> Prefab::Instantiate(const std::shared_ptr<World>& world)
	{
		if (!root) return nullptr;
		auto instance = root->Instantiate(world, true, true);
		if (!instance) return nullptr;
		instance->prefab = std::static_pointer_cast<Prefab>(SharedFromThis());
		// Part records of legacy scenes find an instance's entities by these marks.
		PrefabMarkParts(instance);
		return instance;
	}

	std::shared_ptr<Entity> LoadPrefab(const std::shared_ptr<World>& world, const WString& path, int32_t flags)
	{
		return Core::LoadPrefab(world, path, flags, {});
	}

	namespace Core
	{
		std::shared_ptr<Entity> LoadPrefab(const std::shared_ptr<World>& world, const WString& path, int32_t flags,
			const std::vector<WString>& enclosing, const std::shared_ptr<int64_t>& budget)
		{
			const WString full = RealPath(path);
			const WString key = AssetCacheKey(full);
			bool cached = (flags & LOAD_NO_CACHE) == 0;
			const WString display = full.Replace(CurrentDir() + u"/", WString());
			auto instance = [&](const std::shared_ptr<Prefab>& prefab) -> std::shared_ptr<Entity> {
				// The count is taken off even when that refuses the instance, so the budget stays
				// below zero: from 10, a prefab of 6 entities leaves 4, a second is refused at -2,
				// and whatever follows is refused too.
				if (budget && (*budget -= prefab->entityCount) < 0)
				{
					Print(WString(EntitiesMessages::FailedToLoadPrefab) + PrefabQuoted(display));
					return nullptr;
				}
				return prefab->Instantiate(world);
			};
			if (const auto prefab = FindLoadedAsset<Prefab>(full, cached)) return instance(prefab);
			if (std::find(enclosing.begin(), enclosing.end(), key) != enclosing.end())
			{
				Print(WString(EntitiesMessages::PrefabContainsItself) + PrefabQuoted(display));
				return nullptr;
			}
			// A top-level prefab comes with an empty list, so sixteen levels may load and the
			// seventeenth, with sixteen files around it, is refused.
			if (enclosing.size() >= PrefabMaxNesting)
			{
				Print(WString(EntitiesMessages::FailedToLoadPrefab) + PrefabQuoted(display));
				return nullptr;
			}
			auto prefab = std::make_shared<Prefab>();
			prefab->SetPath(full);
			if (!prefab->Load(0, enclosing, budget)) return nullptr;
			// Registered only once loaded, so a failed load leaves nothing here for later calls to
			// find.
			if (cached) prefab->RegisterLoadedAsset();
			return instance(prefab);
		}
	}
}
