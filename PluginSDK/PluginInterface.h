#pragma once

#include <cstdint>

// The functions a plug-in library exports, as the engine calls them. A plug-in defines each one it
// provides with C linkage under exactly this name (extern "C" int GetPluginInfo(char*, int) ...);
// only GetPluginInfo is required.
//
// Paths and names are NUL-terminated UTF-16 texts. A "block" a function returns is the plug-in's
// memory: the engine reads it until it calls FreeContext with the context of that call, and never
// frees it. Sizes are 64-bit unless the type says int.
namespace Orvex::PluginSDK
{
	extern "C"
	{
		// Writes the plug-in's information (a JSON object with a "plugin" member) into the buffer,
		// at most capacity bytes, and returns the full length of the text. A length above the
		// capacity makes the engine call again with a buffer that holds it.
		using GetPluginInfoFunction = int (*)(char* buffer, int capacity);

		// A context per call; it may be null. Every block of a call stays valid until FreeContext.
		using CreateContextFunction = void* (*)();
		using FreeContextFunction = void (*)(void* context);

		// A model file's bytes in, a GMF2 image out (null for data the plug-in does not read; that
		// includes GMF2 images, its own answers among them).
		using LoadModelFunction = void* (*)(void* context, const void* data, uint64_t size, const char16_t* path, uint64_t* outsize);
		// A texture file's bytes in, a texture block out.
		using LoadTextureFunction = void* (*)(void* context, const void* data, uint64_t size, const char16_t* path, uint64_t* outsize);
		// A material file's bytes in, a material file image (JSON or text material) out.
		using LoadMaterialFunction = void* (*)(void* context, const void* data, uint64_t size, const char16_t* path, uint64_t* outsize);
		// A model's scene record in, the bytes of the file to write out.
		using SaveModelFunction = void* (*)(void* context, const char* json, uint64_t jsonsize, const void* binary, uint64_t binarysize, const char16_t* path, uint64_t* outsize, int flags);
		// Images of a texture in (level-major, pixel pointers and width-height pairs), the file's bytes out.
		using SaveTextureFunction = void* (*)(void* context, const char16_t* extension, int type, int width, int height, int format, const void* const* images, const int* sizes, int count, int layers, uint64_t* outsize, int flags);
		// Returns 1 when the conversion is possible (target null) or done.
		using ConvertPixmapFunction = int (*)(int width, int height, int sourceformat, const void* source, uint64_t sourcesize, int targetformat, void* target, uint64_t targetsize);
		// Vertices are the engine's 116-byte records; the arrays may be replaced by the plug-in's own.
		using FilterMeshFunction = int (*)(void* context, const char* filter, void* reserved, void** vertices, int* vertexcount, uint32_t** indices, int* indexcount, int polygonsize);

		// Archive packages. LoadPackage opens the archive at a path (null when it is not one the
		// plug-in reads); the handle goes to every other package function and finally FreePackage.
		// A plug-in that exports LoadPackage must export ReadStream and FreePackage too.
		using LoadPackageFunction = void* (*)(const char16_t* path);
		using FreePackageFunction = void (*)(void* package);
		// Non-zero when exactly count bytes of the file were written to the destination.
		using ReadStreamFunction = int (*)(void* package, const char16_t* path, void* destination, uint64_t count);
		// 0 missing, 1 file, 2 folder. Paths reach the plug-in in lower case.
		using FileTypeFunction = int (*)(void* package, const char16_t* path);
		using FileSizeFunction = int (*)(void* package, const char16_t* path);
		// The number of files in the archive; their names through GetLoadedFile.
		using ListFilesFunction = int (*)(void* package);
		// The number of entries of a folder; their names through GetLoadedFile, until the next call.
		using LoadDirFunction = int (*)(void* package, const char16_t* path, int flags);
		using GetLoadedFileFunction = const char16_t* (*)(void* package, int index);
	}
}
