/*
 * Serves files held in memory, either linked into the program or registered at run time, as
 * streams. A lookup turns the path into its absolute form and tries the engine's registered
 * buffers first, then the linked table, so a registered file takes precedence over a linked one at
 * the same path. The registered files live in the engine and are used here under its lock; the
 * table is constant and needs none.
 */
#include "BuiltinFiles.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "../Core/GameEngine.h"
#include "Buffer.h"
#include "BufferStream.h"
#include "FilesMessages.h"
#include "Path.h"
#include "Print.h"

// The bytes come from the build (cmake/BuiltinFiles.cmake): each file's first byte and the byte
// after its last.
#define ORVEX_BUILTIN(symbol) extern const unsigned char symbol[]; extern const unsigned char symbol##_end[];
// C linkage keeps C++ name mangling out of these symbols. The shader list is included twice with
// different macros: here it declares the symbols, and in the table below it produces the rows.
extern "C"
{
	ORVEX_BUILTIN(orvex_builtin_font)
	ORVEX_BUILTIN(orvex_builtin_brdf)
	ORVEX_BUILTIN(orvex_builtin_brdf_meta)
	ORVEX_BUILTIN(orvex_builtin_logo_openxr)
	ORVEX_BUILTIN(orvex_builtin_logo_openal)
	ORVEX_BUILTIN(orvex_builtin_logo_orvex)
	ORVEX_BUILTIN(orvex_builtin_logo_newtondynamics)
	ORVEX_BUILTIN(orvex_builtin_logo_vulkan)
	ORVEX_BUILTIN(orvex_builtin_patch1_indices)
	ORVEX_BUILTIN(orvex_builtin_patch2_indices)
	ORVEX_BUILTIN(orvex_builtin_patch3_indices)
	ORVEX_BUILTIN(orvex_builtin_patch4_indices)
	ORVEX_BUILTIN(orvex_builtin_patch5_indices)
	ORVEX_BUILTIN(orvex_builtin_patch1_vertices)
	ORVEX_BUILTIN(orvex_builtin_patch2_vertices)
	ORVEX_BUILTIN(orvex_builtin_patch3_vertices)
	ORVEX_BUILTIN(orvex_builtin_patch4_vertices)
	ORVEX_BUILTIN(orvex_builtin_patch5_vertices)
#define ORVEX_BUILTIN_SHADER(name, symbol) ORVEX_BUILTIN(symbol)
#include "BuiltinShaders.inc"
#undef ORVEX_BUILTIN_SHADER
}
#undef ORVEX_BUILTIN

namespace Orvex
{
	namespace
	{
		// A linked file as a path and a half-open byte range, so its length is end - begin.
		struct BuiltinFile
		{
			const char16_t* name;
			const unsigned char* begin;
			const unsigned char* end;
		};

#define ORVEX_FILE(name, symbol) {name, symbol, symbol##_end}
		// In the order they are tested.
		const BuiltinFile BuiltinTable[] = {
			ORVEX_FILE(u"Fonts/arial.ttf", orvex_builtin_font),
			ORVEX_FILE(u"Materials/BRDF/lut_ggx.dds", orvex_builtin_brdf),
			ORVEX_FILE(u"Materials/BRDF/lut_ggx.dds.meta", orvex_builtin_brdf_meta),
			ORVEX_FILE(u"Materials/Logos/openxr.svg", orvex_builtin_logo_openxr),
			ORVEX_FILE(u"Materials/Logos/openal.svg", orvex_builtin_logo_openal),
			ORVEX_FILE(u"Materials/Logos/orvex.svg", orvex_builtin_logo_orvex),
			ORVEX_FILE(u"Materials/Logos/newtondynamics.svg", orvex_builtin_logo_newtondynamics),
			ORVEX_FILE(u"Materials/Logos/vulkan.svg", orvex_builtin_logo_vulkan),
			ORVEX_FILE(u"Source/patch1.indicearray", orvex_builtin_patch1_indices),
			ORVEX_FILE(u"Source/patch2.indicearray", orvex_builtin_patch2_indices),
			ORVEX_FILE(u"Source/patch3.indicearray", orvex_builtin_patch3_indices),
			ORVEX_FILE(u"Source/patch4.indicearray", orvex_builtin_patch4_indices),
			ORVEX_FILE(u"Source/patch5.indicearray", orvex_builtin_patch5_indices),
			ORVEX_FILE(u"Source/patch1.vertexarray", orvex_builtin_patch1_vertices),
			ORVEX_FILE(u"Source/patch2.vertexarray", orvex_builtin_patch2_vertices),
			ORVEX_FILE(u"Source/patch3.vertexarray", orvex_builtin_patch3_vertices),
			ORVEX_FILE(u"Source/patch4.vertexarray", orvex_builtin_patch4_vertices),
			ORVEX_FILE(u"Source/patch5.vertexarray", orvex_builtin_patch5_vertices),
			// The SPIR-V of every shader under Shaders/, named "Shaders/<source>.spv".
#define ORVEX_BUILTIN_SHADER(name, symbol) ORVEX_FILE(name, symbol),
#include "BuiltinShaders.inc"
#undef ORVEX_BUILTIN_SHADER
		};
#undef ORVEX_FILE
	}

	std::shared_ptr<Stream> ReadBuiltinFile(const WString& path)
	{
		const WString absolute = RealPath(path);
		Core::GameEngine* engine = GetGameEngine();
		Assert(engine != nullptr);
		if (absolute.empty()) return nullptr;

		{
			// The lock covers only the scan of registered files and is released before the table
			// is searched. A match shares the registered buffer instead of copying it, so a write
			// through the returned stream shows in later reads of that file.
			std::lock_guard<std::mutex> guard(engine->builtinlock);
			for (const auto& [name, buffer] : engine->builtinfiles)
			{
				// Compared in absolute form, so a relative path finds a file registered under it.
				if (RealPath(name) == absolute) return CreateBufferStream(buffer);
			}
		}

		for (const BuiltinFile& file : BuiltinTable)
		{
			if (RealPath(file.name) != absolute) continue;
			const uint64_t size = uint64_t(file.end - file.begin);
			// The linked bytes are constant, so each call gets its own copy, and writing to or
			// growing the stream affects that copy alone.
			std::shared_ptr<Buffer> copy = CreateBuffer(size);
			if (copy->GetSize() != size) return nullptr;
			std::memcpy(copy->GetData(), file.begin, size);
			return CreateBufferStream(copy);
		}
		return nullptr;
	}

	void AddBuiltinFile(const WString& name, std::shared_ptr<Buffer> buffer)
	{
		if (!buffer) RuntimeError(FilesMessages::BufferCannotBeNull);
		Core::GameEngine* engine = GetGameEngine();
		Assert(engine != nullptr);
		std::lock_guard<std::mutex> guard(engine->builtinlock);
		// Registering under an existing key replaces its buffer. Streams already open on the old
		// one keep it alive through their own reference.
		engine->builtinfiles[name] = std::move(buffer);
	}

	namespace Core
	{
		// Lists the linked table only, in its order; names registered through AddBuiltinFile are
		// not included.
		std::vector<WString> BuiltinFileNames()
		{
			std::vector<WString> names;
			for (const BuiltinFile& file : BuiltinTable) names.emplace_back(file.name);
			return names;
		}
	}
}
