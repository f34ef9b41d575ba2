/*
 * Turns a shared library on disk into a registered plug-in. LoadPlugin makes the object, Reload
 * opens the library and fills a cache of its exported functions, and ReadInformation parses the
 * JSON with which the library describes itself; model reader and plug-in join the engine's lists
 * after these have succeeded. Later work asks GetEntry for a function by name and casts the
 * address to its SDK type, so a cached address holds just as long as the library stays open.
 * PluginCall wraps such work in the plug-in's mutex, when it needs one, and optionally in a
 * context.
 */
#include "Plugin.h"

#include <nlohmann/json.hpp>

#include "../../Platform/SharedLibrary.h"
#include "../Core/GameEngine.h"
#include "../Core/Mutex.h"
#include "../Core/Unicode.h"
#include "../Files/FileSystem.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "Loader.h"
#include "LoadersMessages.h"
#include "PluginSDK/PluginInterface.h"

namespace Orvex
{
	namespace
	{
		// Every name the load resolves, in the order it resolves them.
		constexpr const char* FirstEntries[] = {"GetPluginInfo", "CreateContext", "FreeContext", "LoadModel", "SaveModel", "FilterMesh", "LoadPackage", "ReadStream", "FreePackage", "LoadDir", "FileType", "FileSize", "GetLoadedFile", "ListFiles", "PackageValid", "SetFunctionPointer"};
		// Looked up after the package check in Reload, so a library refused there is never asked
		// for these names.
		constexpr const char* LaterEntries[] = {"ConvertPixmap", "LoadTexture", "SaveTexture", "LoadMaterial", "SaveMaterial"};

		// The first information read's capacity; the buffer has one byte more for the terminator.
		constexpr int InfoCapacity = 1023;

		// The path as loading and unloading lines show it: without the application folder.
		WString ShownPath(const WString& path)
		{
			return path.Replace(AppDir() + u"/", WString());
		}

		// A path relative to the current folder when it lies below it.
		WString WithoutCurrentDir(const WString& path)
		{
			// With an empty current folder this is just "/", and the length test below then stops
			// every absolute path from losing its leading slash.
			const WString current = CurrentDir() + u"/";
			if (current.Length() > 1 && path.Left(current.Length()) == current) return path.Mid(current.Length(), path.Length() - current.Length());
			return path;
		}

		// The extension pieces of one "loadModelExtensions" value: a string, or character codes
		// where a code above 255 stands as "?".
		void AddExtensions(const nlohmann::json& value, std::vector<String>& extensions)
		{
			std::string text;
			if (value.is_string())
			{
				text = value.get<std::string>();
			}
			else if (value.is_array())
			{
				for (const nlohmann::json& code : value)
				{
					// Elements that are not integers are skipped, while integers outside 0 to 255
					// still leave a "?": [111, 98, 106] gives "obj", and [111, 300] gives "o?".
					if (!code.is_number_integer() && !code.is_number_unsigned()) continue;
					const int64_t number = code.get<int64_t>();
					text.push_back(number >= 0 && number <= 255 ? char(uint8_t(number)) : '?');
				}
			}
			if (text.empty()) return;
			std::size_t start = 0;
			// Splits at each comma and keeps empty pieces: "obj,fbx" gives "obj" and "fbx", "obj,"
			// gives "obj" and an empty string. The last piece has no comma after it, which ends
			// the loop.
			for (;;)
			{
				const std::size_t comma = text.find(',', start);
				extensions.emplace_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
				if (comma == std::string::npos) break;
				start = comma + 1;
			}
		}
	}

	Plugin::Plugin() :
		info(std::make_unique<nlohmann::json>())
	{
		classname = "Plugin";
		// Creates the first mutex. Inside a constructor or destructor this virtual call runs
		// Plugin's own Reset, whatever a derived class overrides.
		Reset();
	}

	Plugin::~Plugin()
	{
		// Printed before Reset, and just for a plug-in whose load went through to the end; one
		// that failed part-way closes its library without this line.
		if (!path.empty() && loaded) Print(WString(LoadersMessages::UnloadingPlugin) + ShownPath(path) + u"\".");
		Reset();
	}

	void Plugin::Reset()
	{
		mutex = CreateMutex();
		// Once the library is closed its function addresses are dead, so the cache below has to be
		// emptied along with it; a stale entry would send a later call into unmapped code.
		if (library != nullptr) Platform::CloseLibrary(library);
		library = nullptr;
		{
			std::lock_guard<std::mutex> guard(entrylock);
			entryCache.clear();
		}
		modelExtensions.clear();
		title = WString();
		description = String();
	}

	void* Plugin::GetEntry(const std::string& name)
	{
		// Held across lookup and insertion, so two threads asking for the same new name cannot
		// change the map at the same time. The plug-in's function itself runs outside this lock.
		std::lock_guard<std::mutex> guard(entrylock);
		auto found = entryCache.find(name);
		if (found != entryCache.end()) return found->second;
		void* address = Platform::FindSymbol(library, name.c_str());
		entryCache.emplace(name, address);
		return address;
	}

	std::vector<WString> Plugin::ListPackageDir(void* package, const WString& folder, int flags)
	{
		auto list = reinterpret_cast<PluginSDK::LoadDirFunction>(GetEntry("LoadDir"));
		auto name = reinterpret_cast<PluginSDK::GetLoadedFileFunction>(GetEntry("GetLoadedFile"));
		if (list == nullptr || name == nullptr) return {};
		// One guard spans the listing and the reading of its names, so another thread's guarded
		// call into a plug-in that is not thread-safe cannot replace the listing half-way. LoadDir
		// takes no context, hence false.
		Core::PluginCall call(*this, false);
		const int count = list(package, folder.c_str(), flags);
		std::vector<WString> names;
		for (int index = 0; index < count; ++index)
		{
			// A null name is left out, so the result can be shorter than the count; a zero or
			// negative count gives an empty list.
			if (const char16_t* found = name(package, index)) names.emplace_back(found);
		}
		return names;
	}

	void* Plugin::CreateContext()
	{
		auto create = reinterpret_cast<PluginSDK::CreateContextFunction>(GetEntry("CreateContext"));
		return create != nullptr ? create() : nullptr;
	}

	void Plugin::FreeContext(void* context)
	{
		auto release = reinterpret_cast<PluginSDK::FreeContextFunction>(GetEntry("FreeContext"));
		if (release != nullptr) release(context);
	}

	const nlohmann::json& Plugin::GetInfo() const
	{
		return *info;
	}

	std::shared_ptr<Mutex> Plugin::GetMutex() const
	{
		return mutex;
	}

	bool Plugin::Load(std::shared_ptr<Stream>, int32_t)
	{
		return false;
	}

	std::shared_ptr<Asset> Plugin::Copy()
	{
		return nullptr;
	}

	bool Plugin::Reload(int32_t flags)
	{
		const bool quiet = (flags & LOAD_QUIET) != 0;
		if (library != nullptr)
		{
			Print(LoadersMessages::CannotReload);
			return false;
		}
		Reset();
		if (!quiet) Print(WString(LoadersMessages::LoadingPlugin) + ShownPath(path) + u"\"");

		// The library is opened by its full path, so the current folder need not change (and
		// stays the same for the program's other threads): the folder is only checked.
		if (FileType(ExtractDir(path)) != 2)
		{
			Print(LoadersMessages::FolderDoesNotExist);
		}
		else
		{
			const WString real = RealPath(path);
			const WString resolved = ResolvePathCase(real);
			// The path is stored in its resolved form before the library is opened, so later
			// messages show the file really used. The unresolved real path stands in when the case
			// lookup finds nothing.
			SetPath(resolved.empty() ? real : resolved);
			// Any other extension leaves the library null and ends in the common failure below;
			// the comparison ignores case.
			if (FileType(path) == 1 && ExtractExt(path).Lower() == u"so")
			{
				std::string reason;
				library = Platform::OpenLibrary(Utf16ToUtf8(path), &reason);
				if (library == nullptr) Print(WString(LoadersMessages::SystemLoadFailed) + WithoutCurrentDir(path) + u"\" (error " + Utf8ToUtf16(reason) + u")");
			}
		}
		if (library == nullptr)
		{
			if (!quiet) Print(WString(LoadersMessages::FailedToLoadLibrary) + path + u"\".");
			return false;
		}

		for (const char* name : FirstEntries) GetEntry(name);
		// Opening packages is optional, but a plug-in that offers it must also be able to read
		// from a package and free it, or the load is refused.
		if (GetEntry("LoadPackage") != nullptr)
		{
			if (GetEntry("ReadStream") == nullptr)
			{
				Print(LoadersMessages::ReadStreamMissing);
				return false;
			}
			if (GetEntry("FreePackage") == nullptr)
			{
				Print(LoadersMessages::FreePackageMissing);
				return false;
			}
		}
		for (const char* name : LaterEntries) GetEntry(name);
		if (GetEntry("GetPluginInfo") == nullptr)
		{
			if (!quiet) Print(LoadersMessages::InfoFunctionMissing);
			return false;
		}
		// Has to come before the model reader is made, because it fills the extension list that
		// the reader copies.
		if (!ReadInformation(flags)) return false;

		if (GetEntry("LoadModel") != nullptr)
		{
			auto reader = std::make_shared<Core::Loader>();
			// SharedFromThis needs the plug-in to be owned by a shared pointer already, which is
			// why LoadPlugin creates it with make_shared before calling Reload.
			reader->plugin = std::static_pointer_cast<Plugin>(SharedFromThis());
			for (const String& extension : modelExtensions) reader->extensions.push_back(WString(extension));
			// Not locked: plug-ins are loaded before other threads load models.
			GetGameEngine()->modelloaders.push_back(reader);
		}
		loaded = true;
		return true;
	}

	bool Plugin::ReadInformation(int32_t flags)
	{
		const bool quiet = (flags & LOAD_QUIET) != 0;
		auto getinfo = reinterpret_cast<PluginSDK::GetPluginInfoFunction>(GetEntry("GetPluginInfo"));
		std::string text(std::size_t(InfoCapacity) + 1, '\0');
		int length = getinfo(text.data(), InfoCapacity);
		// The returned length may exceed the capacity, meaning the text did not fit. For 1500 the
		// buffer becomes 1501 bytes and the text is asked for again with capacity 1500; a second
		// answer of 1800 is then cut to 1500.
		if (length > InfoCapacity)
		{
			const int capacity = length;
			text.assign(std::size_t(capacity) + 1, '\0');
			length = getinfo(text.data(), capacity);
			// A plug-in that answers differently the second time is held to the buffer it has.
			if (length > capacity) length = capacity;
		}
		// A negative length is a failed read: nothing to parse.
		if (length < 0) length = 0;
		text.resize(std::size_t(length));

		nlohmann::json document;
		try
		{
			document = nlohmann::json::parse(text);
		}
		catch (const nlohmann::json::exception& error)
		{
			Print(text);
			Print(std::string(error.what()));
			if (!quiet) Print(LoadersMessages::InvalidPluginInfo);
			return false;
		}

		// Points into the local document, so the object is copied into info before the document
		// goes away. "vortanPlugin" wins over "plugin" when both are objects.
		const nlohmann::json* root = nullptr;
		if (document.is_object())
		{
			auto named = document.find("vortanPlugin");
			if (named != document.end() && named->is_object()) root = &*named;
			else if (auto plain = document.find("plugin"); plain != document.end() && plain->is_object()) root = &*plain;
		}
		if (root == nullptr)
		{
			Print(LoadersMessages::InvalidPluginInfo);
			return false;
		}
		*info = *root;

		// A missing key or a value that is not a string reads as empty text, so a wrongly typed
		// title does not fail the load.
		const auto text_of = [this](const char* key) {
			auto found = info->find(key);
			return found != info->end() && found->is_string() ? found->get<std::string>() : std::string();
		};
		// JSON text is UTF-8 (the parser has checked it): decoded, not widened byte by byte.
		title = Utf8ToUtf16(text_of("title"));
		author = Utf8ToUtf16(text_of("author"));
		description = text_of("description");
		filter = text_of("filter");
		// Without a boolean here the flag keeps its default of false, and calls take the mutex.
		if (auto found = info->find("threadSafe"); found != info->end() && found->is_boolean()) threadSafe = found->get<bool>();
		if (auto found = info->find("loadModelExtensions"); found != info->end() && found->is_array())
		{
			for (const nlohmann::json& element : *found)
			{
				if (!element.is_object()) continue;
				auto extension = element.find("extension");
				if (extension != element.end()) AddExtensions(*extension, modelExtensions);
			}
		}
		return true;
	}

	std::shared_ptr<Plugin> LoadPlugin(const WString& path, int32_t flags)
	{
		auto plugin = std::make_shared<Plugin>();
		plugin->SetPath(RealPath(path));
		if (ExtractExt(plugin->path).empty()) plugin->SetPath(StripExt(plugin->path) + u".so");
		if (!plugin->Reload(flags))
		{
			if ((flags & LOAD_QUIET) == 0) Print(WString(LoadersMessages::FailedToLoadPlugin) + WithoutCurrentDir(plugin->path) + u"\"");
			return nullptr;
		}
		Core::GameEngine* engine = GetGameEngine();
		// Held just for the append; loading the library and reading its information happen before
		// the lock is taken.
		MutexLock guard(*engine->pluginlock);
		engine->plugins.push_back(plugin);
		return plugin;
	}

	namespace Core
	{
		PluginCall::PluginCall(Plugin& plugin, bool withcontext) :
			plugin(plugin),
			withcontext(withcontext)
		{
			// The guard keeps its own reference to the mutex it locked, so the destructor unlocks
			// that same one even if Reset has given the plug-in a new mutex meanwhile.
			if (!plugin.threadSafe)
			{
				mutex = plugin.GetMutex();
				mutex->Lock();
			}
			if (withcontext) context = plugin.CreateContext();
		}

		PluginCall::~PluginCall()
		{
			// Reverse order of the constructor: the context is released while the lock is still
			// held, because FreeContext is itself a call into the plug-in.
			if (withcontext) plugin.FreeContext(context);
			if (mutex) mutex->Unlock();
		}
	}
}
