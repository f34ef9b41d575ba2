#include "SharedLibrary.h"

#include <dlfcn.h>

namespace Orvex::Platform
{
	void* OpenLibrary(const std::string& path, std::string* error)
	{
		// The loader searches the library path for names without a "/": a plug-in is always named
		// by its file.
		const std::string named = path.find('/') == std::string::npos ? "./" + path : path;
		void* library = dlopen(named.c_str(), RTLD_NOW | RTLD_LOCAL);
		if (library == nullptr && error != nullptr)
		{
			const char* reason = dlerror();
			*error = reason != nullptr ? reason : "unknown error";
		}
		return library;
	}

	void* FindSymbol(void* library, const char* name)
	{
		if (library == nullptr || name == nullptr) return nullptr;
		return dlsym(library, name);
	}

	void CloseLibrary(void* library)
	{
		if (library != nullptr) dlclose(library);
	}
}
