#include "ShaderFamily.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "../Core/Unicode.h"
#include "../Files/BuiltinFiles.h"
#include "../Files/File.h"
#include "../Files/FilesMessages.h"
#include "../Files/FileSystem.h"
#include "../Files/Json.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Rendering/Render/RenderShaderFamily.h"
#include "../Rendering/Vulkan/RenderShaderCommands.h"
#include "AssetsMessages.h"
#include "Shader.h"
#include "ShaderModule.h"

namespace Orvex
{
	namespace
	{
		WString ShaderFamilyShownPath(const WString& path)
		{
			return path.Replace(CurrentDir() + u"/", WString());
		}

		WString ShaderFamilyQuoted(const char16_t* text, const WString& path)
		{
			return WString(text) + u" \"" + path + u"\"";
		}

		// The member when it is an object, else null.
		const nlohmann::json* ShaderFamilyObject(const nlohmann::json& parent, const char* key)
		{
			if (!parent.is_object()) return nullptr;
			auto found = parent.find(key);
			return found != parent.end() && found->is_object() ? &*found : nullptr;
		}

		// The member when it is a string, else null.
		const std::string* ShaderFamilyString(const nlohmann::json& parent, const char* key)
		{
			if (!parent.is_object()) return nullptr;
			auto found = parent.find(key);
			return found != parent.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
		}

		// Thrown by the parser callback when a document nests deeper than the engine reads.
		struct ShaderFamilyTooDeep : std::runtime_error
		{
			ShaderFamilyTooDeep() : std::runtime_error("JSON document is nested too deeply")
			{
			}
		};

		// Pass names and numbers, in the order the reader walks them.
		enum ShaderFamilyPass : int32_t
		{
			SHADERFAMILY_BASE = 0,
			SHADERFAMILY_DEPTH = 1,
			SHADERFAMILY_SHADOW = 2,
			SHADERFAMILY_TRANSPARENCY = 3
		};
	}

	ShaderFamily::ShaderFamily() : description(std::make_unique<nlohmann::json>()), twin(std::make_shared<Render::RenderShaderFamily>())
	{
		classname = "ShaderFamily";
	}

	ShaderFamily::~ShaderFamily()
	{
		if (!m_path.empty()) Print(ShaderFamilyQuoted(AssetsMessages::DeletingShaderFamily, ShaderFamilyShownPath(m_path)));
		// The twin holds render shaders and their pipelines: they go on the render thread.
		if (twin) Render::PostRenderRelease(std::move(twin));
	}

	void ShaderFamily::Reset()
	{
		*description = nlohmann::json();
		shaders.clear();
	}

	bool ShaderFamily::Reload(int32_t flags)
	{
		Reset();
		Print(ShaderFamilyQuoted(AssetsMessages::LoadingShaderFamily, ShaderFamilyShownPath(m_path)));
		std::shared_ptr<Stream> stream = m_path.empty() ? nullptr : ReadFile(m_path);
		// ReadFile looks among the built-in files last already; this finds one a package hid.
		if (stream == nullptr && !m_path.empty()) stream = ReadBuiltinFile(m_path);
		if (stream == nullptr)
		{
			Print(WString(FilesMessages::FailedToReadFile) + u"\"" + (IsUrl(m_path) ? m_path : RealPath(m_path)) + u"\"");
			return false;
		}
		fileTime = uint64_t(std::max<int64_t>(FileTime(m_path), 0));
		const bool loaded = Load(stream, flags);
		stream->Close();
		return loaded;
	}

	bool ShaderFamily::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (stream == nullptr) return false;
		const uint64_t position = stream->GetPosition();
		const uint64_t size = stream->GetSize();
		std::string text(size_t(size > position ? size - position : 0), '\0');
		if (!text.empty() && stream->Read(text.data(), text.size()) != text.size()) return false;

		nlohmann::json document;
		try
		{
			document = nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
				if (depth > Core::MaxJsonDepth) throw ShaderFamilyTooDeep();
				return true;
			});
		}
		catch (const std::exception& error)
		{
			Print(std::string(error.what()));
			return false;
		}

		const nlohmann::json* family = ShaderFamilyObject(document, "shaderFamily");
		if (family == nullptr) return false;
		nlohmann::json merged = *family;
		if (const std::string* rootname = ShaderFamilyString(*family, "root"))
		{
			WString rootpath = Utf8ToUtf16(*rootname);
			if (rootpath.Left(2) == u"./")
			{
				// A built-in file's stream has no path: the family's own path stands in.
				const WString& from = stream->path().empty() ? m_path : stream->path();
				rootpath = ExtractDir(from) + u"/" + rootpath.Mid(2, int32_t(rootpath.size()) - 2);
			}
			root = Open(rootpath, 0, this);
			if (root == nullptr) return false;
			merged = root->GetDescription().is_object() ? root->GetDescription() : nlohmann::json::object();
			for (const auto& [key, value] : family->items()) merged[key] = value;
		}
		*description = std::move(merged);
		BuildPermutations();
		return true;
	}

	void ShaderFamily::Send(const std::shared_ptr<Shader>& shader, bool masked, int32_t kind, int32_t pass, int32_t animation, int32_t transparency, int32_t meshkind)
	{
		if (shader) shaders.push_back(shader);
		// The animation and transparency flags are the table's feature and mode; the mesh kind its fallback.
		Render::PostRenderShaderFamilyShader(twin, shader ? shader->GetRenderShader() : nullptr, masked, kind, pass, animation, transparency, meshkind);
	}

	void ShaderFamily::BuildPermutations()
	{
		static constexpr std::array<const char*, 2> meshkinds = {"static", "dynamic"};
		static constexpr std::array<const char*, 2> alphamodes = {"OPAQUE", "MASK"};
		static constexpr std::array<std::pair<const char*, int32_t>, 3> primitives = {{{"default", 1}, {"triangles", 3}, {"quads", 4}}};
		constexpr size_t vertex = 0;
		constexpr size_t fragment = 4;

		for (int32_t meshkind = 0; meshkind < 2; ++meshkind)
		{
			const nlohmann::json* mesh = ShaderFamilyObject(*description, meshkinds[size_t(meshkind)]);
			if (mesh == nullptr) continue;
			const nlohmann::json* numbers = ShaderFamilyObject(*mesh, "float");
			if (numbers == nullptr) continue;
			for (int32_t mode = 0; mode < 2; ++mode)
			{
				const nlohmann::json* alpha = ShaderFamilyObject(*numbers, alphamodes[size_t(mode)]);
				if (alpha == nullptr) continue;
				const bool masked = mode == 1;
				for (const auto& [primitivename, kind] : primitives)
				{
					const nlohmann::json* primitive = ShaderFamilyObject(*alpha, primitivename);
					if (primitive == nullptr) continue;
					auto passpaths = [](const nlohmann::json& pass) {
						std::array<WString, 6> paths;
						for (size_t stage = 0; stage < paths.size(); ++stage)
						{
							if (const std::string* path = ShaderFamilyString(pass, STAGENAMES[stage])) paths[stage] = Utf8ToUtf16(*path);
						}
						return paths;
					};
					// The plain permutation of a pass is sent even when its shader was not built;
					// a variant only when it was.
					// kind is copied in by name: clang before 16 cannot capture a structured binding.
					auto variant = [&, kind = kind](const nlohmann::json& pass, std::array<WString, 6> paths, const char* key, size_t stage, int32_t number, int32_t animation, int32_t transparency) {
						const std::string* replacement = ShaderFamilyString(pass, key);
						if (replacement == nullptr) return;
						paths[stage] = Utf8ToUtf16(*replacement);
						if (auto shader = LoadShader(paths)) Send(shader, masked, kind, number, animation, transparency, meshkind);
					};
					if (const nlohmann::json* pass = ShaderFamilyObject(*primitive, "base"))
					{
						const auto paths = passpaths(*pass);
						Send(LoadShader(paths), masked, kind, SHADERFAMILY_BASE, 0, 0, meshkind);
						variant(*pass, paths, "animation", vertex, SHADERFAMILY_BASE, 1, 0);
						variant(*pass, paths, "transparency", fragment, SHADERFAMILY_BASE, 0, 1);
					}
					for (const auto& [passname, number] : {std::pair{"depthPass", SHADERFAMILY_DEPTH}, std::pair{"shadow", SHADERFAMILY_SHADOW}})
					{
						const nlohmann::json* pass = ShaderFamilyObject(*primitive, passname);
						if (pass == nullptr) continue;
						const auto paths = passpaths(*pass);
						Send(LoadShader(paths), masked, kind, number, 0, 0, meshkind);
						variant(*pass, paths, "animation", vertex, number, 1, 0);
					}
					if (const nlohmann::json* pass = ShaderFamilyObject(*primitive, "transparency"))
					{
						Send(LoadShader(passpaths(*pass)), masked, kind, SHADERFAMILY_TRANSPARENCY, 0, 0, meshkind);
					}
				}
			}
		}
	}

	std::shared_ptr<Shader> ShaderFamily::LoadShader(const std::array<WString, 6>& paths)
	{
		std::array<std::shared_ptr<ShaderModule>, 6> loaded;
		for (size_t stage = 0; stage < paths.size(); ++stage)
		{
			if (paths[stage].empty()) continue;
			// ReadFile, under the module's load, already looks among the built-in files, and a
			// module cannot be read from a stream: a module not found by path is missing.
			loaded[stage] = LoadShaderModule(paths[stage], LOAD_QUIET);
			if (loaded[stage] == nullptr)
			{
				Warn(ShaderFamilyQuoted(AssetsMessages::FailedToLoadShaderModule, paths[stage]));
				return nullptr;
			}
			modules.insert(loaded[stage]);
		}
		auto shader = CreateShader();
		for (size_t stage = 0; stage < loaded.size(); ++stage) shader->SetModule(loaded[stage], int32_t(stage));
		return shader;
	}

	std::shared_ptr<Asset> ShaderFamily::Copy()
	{
		RuntimeError(AssetsMessages::ShaderFamilyCopy);
	}

	const nlohmann::json& ShaderFamily::GetDescription() const
	{
		return *description;
	}

	const std::shared_ptr<ShaderFamily>& ShaderFamily::GetRoot() const
	{
		return root;
	}

	const std::vector<std::shared_ptr<Shader>>& ShaderFamily::GetShaders() const
	{
		return shaders;
	}

	const std::set<std::shared_ptr<ShaderModule>>& ShaderFamily::GetModules() const
	{
		return modules;
	}

	const std::shared_ptr<Render::RenderShaderFamily>& ShaderFamily::GetRenderShaderFamily() const
	{
		return twin;
	}

	std::shared_ptr<ShaderFamily> ShaderFamily::Open(const WString& path, int32_t flags, const ShaderFamily* reader)
	{
		bool managed = (flags & LOAD_UNMANAGED) == 0;
		if (reader != nullptr)
		{
			// A root that leads back to a family still being read, or a chain too long to be
			// anything but a loop through differently spelled paths, fails the read.
			if (reader->readingdepth >= MAXROOTDEPTH) return nullptr;
			const WString key = AssetCacheKey(path);
			for (const ShaderFamily* family = reader; family != nullptr; family = family->readingfor)
			{
				if (AssetCacheKey(family->m_path) == key) return nullptr;
			}
		}
		if (auto cached = FindLoadedAsset<ShaderFamily>(path, managed)) return cached;
		auto family = std::make_shared<ShaderFamily>();
		family->SetPath(path);
		family->readingfor = reader;
		family->readingdepth = reader != nullptr ? reader->readingdepth + 1 : 0;
		const bool loaded = family->Reload(0);
		family->readingfor = nullptr;
		family->readingdepth = 0;
		if (!loaded)
		{
			if ((flags & LOAD_QUIET) == 0) Warn(ShaderFamilyQuoted(AssetsMessages::FailedToLoadShaderFamily, path));
			// A family that never loaded has nothing to say when it goes.
			family->SetPath(WString());
			return nullptr;
		}
		if (managed) family->RegisterLoadedAsset();
		family->KeepAlive();
		return family;
	}

	std::shared_ptr<ShaderFamily> LoadShaderFamily(const WString& path, int32_t flags)
	{
		return ShaderFamily::Open(path, flags, nullptr);
	}
}
