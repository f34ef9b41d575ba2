/*
 * Enters assets in the engine's loadedassets map, finds them there and takes them out again,
 * holding assetlock for each access. The map holds weak references, so an entry never keeps its
 * asset alive. RegisterLoadedAsset derives the key from m_path, so SetPath has to come first; the
 * key stays in cacheKey, by which Unload and the destructor find the entry again.
 */
#include "Asset.h"

#include <mutex>

#include "../Core/GameEngine.h"
#include "../Files/Path.h"

namespace Orvex
{
	Asset::~Asset()
	{
		// The entry of a destroyed asset goes with it, unless a live asset has taken the key over.
		if (cacheKey.Length() == 0) return;
		auto* engine = FindGameEngine();
		if (engine == nullptr) return;
		std::lock_guard lock(engine->assetlock);
		auto it = engine->loadedassets.find(cacheKey);
		// An asset destroyed by its last shared owner has an expired reference here; one that has
		// not expired belongs to a successor.
		if (it != engine->loadedassets.end() && it->second.expired()) engine->loadedassets.erase(it);
	}

	void Asset::Unload()
	{
		const WString key = cacheKey.Length() != 0 ? cacheKey : AssetCacheKey(m_path);
		if (auto* engine = FindGameEngine())
		{
			std::lock_guard lock(engine->assetlock);
			auto it = engine->loadedassets.find(key);
			// A newer asset may have taken the key over since; its entry stays.
			if (it != engine->loadedassets.end() && it->second.lock().get() == this) engine->loadedassets.erase(it);
		}
		// With the key empty, the destructor later leaves the map alone.
		cacheKey = WString();
		m_path = WString();
		Reset();
	}

	WString Asset::GetPath() const
	{
		return m_path;
	}

	bool Asset::Save(const WString& path, int32_t flags)
	{
		return false;
	}

	void Asset::SetPath(const WString& path)
	{
		m_path = path;
	}

	void Asset::RegisterLoadedAsset()
	{
		cacheKey = AssetCacheKey(m_path);
		auto* engine = GetGameEngine();
		if (engine == nullptr) return;
		std::lock_guard lock(engine->assetlock);
		engine->loadedassets[cacheKey] = std::static_pointer_cast<Asset>(SharedFromThis());
	}

	WString AssetCacheKey(const WString& path)
	{
		if (IsUrl(path)) return path;
		return RealPath(path).Lower();
	}

	std::shared_ptr<Asset> FindLoadedAsset(const WString& path)
	{
		auto* engine = GetGameEngine();
		if (engine == nullptr) return nullptr;
		const WString key = AssetCacheKey(path);
		std::lock_guard lock(engine->assetlock);
		auto it = engine->loadedassets.find(key);
		return it != engine->loadedassets.end() ? it->second.lock() : nullptr;
	}
}
