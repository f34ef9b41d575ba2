#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Asset.h"

struct lua_State;

namespace Orvex
{
	class Shader;
	class ShaderModule;
	class Stream;

	namespace Render
	{
		class RenderShaderFamily;
	}

	// Every shader a kind of surface needs, read from a shader family file: per mesh kind
	// ("static", "dynamic"), alpha mode, primitive kind, pass and permutation, one shader built
	// from compiled modules. Each built shader is posted to the render twin with the permutation
	// it serves; materials pick their shaders from the twin. Shared through the asset cache.
	class ShaderFamily : public Asset
	{
		std::unique_ptr<nlohmann::json> description;
		std::shared_ptr<Render::RenderShaderFamily> twin;
		std::shared_ptr<ShaderFamily> root;
		std::vector<std::shared_ptr<Shader>> shaders;
		std::set<std::shared_ptr<ShaderModule>> modules;
		// While this family's file is read: the family whose file named it as its root, so a
		// root chain that comes back to a family still being read is refused.
		const ShaderFamily* readingfor = nullptr;
		int32_t readingdepth = 0;

		void Send(const std::shared_ptr<Shader>& shader, bool masked, int32_t kind, int32_t pass, int32_t animation, int32_t transparency, int32_t meshkind);
		void BuildPermutations();

		// LoadShaderFamily, for the root of the family reader (null for any other caller).
		static std::shared_ptr<ShaderFamily> Open(const WString& path, int32_t flags, const ShaderFamily* reader);
		friend std::shared_ptr<ShaderFamily> LoadShaderFamily(const WString& path, int32_t flags);

	public:
		// Stage names in stage order, as the family file spells them.
		static constexpr std::array<const char*, 6> STAGENAMES = {"vertex", "tessellationControl", "tessellationEvaluation", "geometry", "fragment", "compute"};
		// How long a chain of roots may be.
		static constexpr int32_t MAXROOTDEPTH = 64;

		ShaderFamily();
		ShaderFamily(const ShaderFamily&) = delete;
		ShaderFamily& operator=(const ShaderFamily&) = delete;
		// Prints the deleting line when the family has a path.
		~ShaderFamily() override;

		// Drops the description and the built shaders; the modules, root and twin stay.
		void Reset() override;
		// Prints the loading line whatever the flags, then reads the path (from the disk, a
		// package or the program's built-in files).
		bool Reload(int32_t flags) override;
		// The family file reader: false on malformed JSON (the parser's message is printed), a
		// document without an object "shaderFamily" or a root that cannot be loaded.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// Raises "Shader families cannot be copied".
		std::shared_ptr<Asset> Copy() override;
		// A shader of the six stage paths (empty for an unused stage), each module loaded once
		// and held by the family. Null, with a warning naming the module, when one cannot be loaded.
		virtual std::shared_ptr<Shader> LoadShader(const std::array<WString, 6>& paths);

		// The "shaderFamily" object of the file, merged over its root's; null before a load.
		const nlohmann::json& GetDescription() const;
		const std::shared_ptr<ShaderFamily>& GetRoot() const;
		const std::vector<std::shared_ptr<Shader>>& GetShaders() const;
		const std::set<std::shared_ptr<ShaderModule>>& GetModules() const;
		const std::shared_ptr<Render::RenderShaderFamily>& GetRenderShaderFamily() const;

		// "ShaderFamilyClass" (base "Asset", with its "debug") and the global LoadShaderFamily (path [, flags]).
		static void BindClass(lua_State* L);
	};

	// Shared by path unless LOAD_UNMANAGED; kept alive until the next keep-alive clearing even when
	// the caller drops it. Null on failure, with a warning unless LOAD_QUIET.
	std::shared_ptr<ShaderFamily> LoadShaderFamily(const WString& path, int32_t flags = 0);
}
