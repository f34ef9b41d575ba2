#pragma once

#include <string>

// Plug-in libraries: shared objects opened by path and asked for their exported functions.
namespace Orvex::Platform
{
	// Opens the shared object at a UTF-8 path with its symbols kept to itself. Null on failure,
	// with the loader's reason in error when given.
	void* OpenLibrary(const std::string& path, std::string* error = nullptr);
	// The address of an exported function or variable, null when there is none.
	void* FindSymbol(void* library, const char* name);
	// Drops one reference; the system unmaps the library with its last one.
	void CloseLibrary(void* library);
}
