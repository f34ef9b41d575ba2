#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "../Assets/Asset.h"
#include "../Core/String.h"

namespace Orvex
{
	class Buffer;
	class Mesh;
	class Mutex;
	class Pixmap;

	// One plug-in library: a shared object that adds readers, writers, packages and pixel
	// conversions to the engine. Loaded once (a reload is refused) and unloaded with its last
	// reference. Calls into a plug-in that is not thread-safe hold its re-entrant mutex.
	class Plugin : public Asset
	{
	public:
		// Set by a successful load; what makes the destructor print its unloading line.
		bool loaded = false;
		// From the information's "threadSafe": called from any thread without its mutex.
		bool threadSafe = false;
		// From "loadModelExtensions", pieces of each value split at ",".
		std::vector<String> modelExtensions;
		String filter;
		WString title;
		WString author;
		String description;

		Plugin();
		~Plugin() override;

		// Frees the library and forgets what was resolved and read; the mutex is a new one.
		void Reset() override;
		// Loads the library at the path (once). Printed lines follow LOAD_QUIET.
		bool Reload(int32_t flags) override;
		// Plug-ins are loaded from their file only: false.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// Null: a plug-in cannot be copied.
		std::shared_ptr<Asset> Copy() override;

		// The names in a folder of a package the plug-in opened (LoadDir, then GetLoadedFile for
		// each); empty without those functions.
		virtual std::vector<WString> ListPackageDir(void* package, const WString& path, int flags);
		// Calls the plug-in's CreateContext; null without one.
		virtual void* CreateContext();
		// Calls FreeContext with the context when the plug-in exports it.
		virtual void FreeContext(void* context);
		// Hands the mesh's vertices and indices to the plug-in's named filter (PluginMeshBridge.cpp).
		// An answer is taken only when it is whole: counts not negative, whole polygons, every
		// index naming a returned vertex; the mesh then holds it, drops its collider, updates its
		// bounds and is finalised. False, the mesh unchanged, otherwise.
		virtual bool FilterMesh(const String& filter, std::shared_ptr<Mesh> mesh);
		// The exported function of that name (cached, misses too), or null.
		virtual void* GetEntry(const std::string& name);

		// The object of the information text ("vortanPlugin" or "plugin"), kept after the load;
		// null before.
		const nlohmann::json& GetInfo() const;
		// The lock of calls into a plug-in that is not thread-safe.
		std::shared_ptr<Mutex> GetMutex() const;

		// Texture bridges (PluginTextureBridges.cpp). Each answers false or null at once when the
		// plug-in lacks the entry, and holds the plug-in's call (lock and context) throughout.
		// Pixmaps are not written by plug-ins one by one: always false.
		virtual bool SavePixmap(std::shared_ptr<Pixmap> pixmap, const WString& path);
		// The images of a texture (level-major) as a file of the type the stream's path names,
		// written to the stream. True only when the plug-in made the file and every byte of it
		// reached the stream.
		virtual bool SaveTexture(std::shared_ptr<Stream> stream, int32_t type, const std::vector<std::shared_ptr<Pixmap>>& images, int32_t layers, int32_t flags);
		// The pixmap in another format, into the destination when given (its size must match);
		// null when the plug-in does not convert between these formats.
		virtual std::shared_ptr<Pixmap> ConvertPixmap(std::shared_ptr<Pixmap> pixmap, int32_t format, std::shared_ptr<Pixmap> destination = nullptr);
		virtual bool ConvertPixmapInto(std::shared_ptr<Pixmap> pixmap, std::shared_ptr<Pixmap> destination);
		// One image of the file in the buffer, read through LoadTexture: face f of mip level m
		// (the last level when m is beyond the chain), or with a minimum size the first level
		// whose half width or half height is below it. Null when the plug-in does not read it.
		virtual std::shared_ptr<Pixmap> LoadPixmap(std::shared_ptr<Buffer> data, const WString& path, int32_t mip, int32_t face, int32_t flags, int32_t minimumsize);

		// The script type "PluginClass" and "LoadPlugin".
		static void BindClass(lua_State* L);

	private:
		void* library = nullptr;
		std::shared_ptr<Mutex> mutex;
		std::unique_ptr<nlohmann::json> info;
		// Guards the cache only: lookups of a thread-safe plug-in come from any thread.
		std::mutex entrylock;
		std::map<std::string, void*> entryCache;

		bool ReadInformation(int32_t flags);
	};

	// Opens the library at the path (".so" added when it has no extension; "Plugins/Name" opens
	// "Plugins/Name.so"), reads its information, appends its model reader to the engine's model
	// list and the plug-in to the engine's plug-in list. The caller's reference keeps it loaded.
	// Null on failure (with a line unless LOAD_QUIET).
	std::shared_ptr<Plugin> LoadPlugin(const WString& path, int32_t flags = 0);

	namespace Core
	{
		// One call into a plug-in, held for a scope: locks the plug-in's mutex unless it is
		// thread-safe and makes a context; the end of the scope frees the context and unlocks,
		// on every path, exceptions included. Blocks the plug-in returns are valid until then.
		class PluginCall
		{
		public:
			explicit PluginCall(Plugin& plugin, bool withcontext = true);
			~PluginCall();
			PluginCall(const PluginCall&) = delete;
			PluginCall& operator=(const PluginCall&) = delete;

			void* Context() const { return context; }

		private:
			Plugin& plugin;
			std::shared_ptr<Mutex> mutex;
			void* context = nullptr;
			bool withcontext;
		};
	}
}
