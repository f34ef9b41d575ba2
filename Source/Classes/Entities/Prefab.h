#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Assets/Asset.h"
#include "../Core/WString.h"

namespace Orvex
{
	class Entity;
	class Stream;
	class World;

	// A piece of scene kept to be placed again and again: the root entity of a prefab file (a
	// legacy "pfb" or "map" file, or a scene document), loaded once into no world. Instances hold
	// their prefab, while the asset cache holds it weakly, so it lives as long as an instance does.
	class Prefab : public Asset
	{
	public:
		std::shared_ptr<Entity> root;
		// The entities an instance makes: the root and its descendants.
		int64_t entityCount = 0;

		Prefab() = default;
		// Prints "Deleting prefab" with the path when it has one.
		~Prefab() override;

		void Reset() override;
		// Loads the file named by the path again.
		bool Reload(int32_t flags) override;
		// Prefabs are read from their files only: false.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// Prefabs are not copied: null.
		std::shared_ptr<Asset> Copy() override;
		// Reads the file named by the path. enclosing holds the cache keys of the prefabs whose
		// loading led here, so a file that contains itself is refused instead of read again;
		// budget, when given, is the count of entities the enclosing load may still make, which
		// a legacy file read here shares.
		virtual bool Load(int32_t flags);
		bool Load(int32_t flags, const std::vector<WString>& enclosing, const std::shared_ptr<int64_t>& budget = nullptr);
		// An instance of the root in world, marked as its prefab's, every entity below it marked as
		// a prefab part; null without a root.
		virtual std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world);
	};

	// An instance of the prefab file in world, the file loaded or taken from the asset cache
	// (LOAD_NO_CACHE loads it afresh and leaves the cache alone); null when it cannot be loaded.
	std::shared_ptr<Entity> LoadPrefab(const std::shared_ptr<World>& world, const WString& path, int32_t flags = 0);

	namespace Core
	{
		// LoadPrefab from inside the loading of the prefabs listed (their cache keys): a path
		// among them is refused with an error line. The instance's entities are charged to the
		// budget, when given, before it is made; one that does not fit is refused with the same
		// line, leaving the budget below zero.
		std::shared_ptr<Entity> LoadPrefab(const std::shared_ptr<World>& world, const WString& path, int32_t flags,
			const std::vector<WString>& enclosing, const std::shared_ptr<int64_t>& budget = nullptr);
	}
}
