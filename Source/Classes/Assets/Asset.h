#pragma once

#include <cstdint>
#include <memory>

#include "../Core/Object.h"
#include "../Core/WString.h"

namespace Orvex
{
	class Stream;

	namespace Core
	{
		class Loader;
	}

	// A resource read from a file or a stream that loads share through the engine's cache of
	// weak references: two loads of one path give one object while anyone holds it.
	class Asset : public Object
	{
	protected:
		WString m_path;
		// The key the asset was entered in the cache under; empty when it was not.
		WString cacheKey;
		// Set only while a kind is loading from a stream: what the next Reload reads.
		std::shared_ptr<Stream> sourceStream;

	public:
		// Modification time of the file last read; 0 for an asset made in memory.
		uint64_t fileTime = 0;
		// The built-in loader that read the asset, when one did.
		std::shared_ptr<Core::Loader> loader;
		// The file time as textures record it.
		int32_t fileStamp = 0;
		// The path or URL exactly as the loader was given it; empty for assets made in memory.
		const WString& path = m_path;

		Asset() = default;
		Asset(const Asset&) = delete;
		Asset& operator=(const Asset&) = delete;
		// Takes the asset's cache entry with it.
		~Asset() override;

		// The object's script values plus "path".
		void debug(lua_State* L) const override;
		// Back to the state of a newly constructed asset of its kind.
		virtual void Reset() = 0;
		// Leaves the cache (only when the entry is still this asset), forgets the path, resets.
		virtual void Unload();
		// Reads the asset again from the source stream if set, else from the path.
		virtual bool Reload(int32_t flags) = 0;
		virtual bool Load(std::shared_ptr<Stream> stream, int32_t flags) = 0;
		virtual WString GetPath() const;
		virtual std::shared_ptr<Asset> Copy() = 0;
		// False: a kind that can be written overrides it.
		virtual bool Save(const WString& path, int32_t flags);

		void SetPath(const WString& path);
		// Enters this asset in the cache under its path's key, replacing any entry there.
		void RegisterLoadedAsset();
	};

	// The cache key of a path: a URL as given; a file's absolute path (RealPath) in lower case, so
	// one relative name in two folders stays two entries and files differing only in letter case
	// share one.
	WString AssetCacheKey(const WString& path);
	// The live asset cached under the path's key, or null.
	std::shared_ptr<Asset> FindLoadedAsset(const WString& path);

	// A loader's look in the cache: the live asset under the path's key when it is a T. With cache
	// false it looks nowhere. A live asset of another kind keeps its entry and turns cache false:
	// the caller reads the file on its own and leaves the result out of the cache, or that asset's
	// next load would miss it.
	template <class T>
	std::shared_ptr<T> FindLoadedAsset(const WString& path, bool& cache)
	{
		if (!cache) return nullptr;
		const std::shared_ptr<Asset> found = FindLoadedAsset(path);
		if (!found) return nullptr;
		if (auto typed = std::dynamic_pointer_cast<T>(found)) return typed;
		cache = false;
		return nullptr;
	}
}
