/*
 * Loads post-effect files into a render twin that describes the images and the subpasses drawing
 * into them. LoadPostEffect looks in the asset cache first, then makes an effect, gives it its
 * path and calls Reload, which resets and runs Load. Load reads the images before the subpasses,
 * because subpasses refer to images by index and each index is checked against their number. The
 * main-thread shaders stay in subpassShaders while their render twins go into the subpasses. A
 * failed Load leaves the twin partly filled.
 */
#include "PostEffect.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "../Core/Unicode.h"
#include "../Files/File.h"
#include "../Files/Json.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Rendering/Render/RenderPostEffect.h"
#include "../Rendering/Vulkan/RenderShaderCommands.h"
#include "AssetsMessages.h"
#include "Shader.h"
#include "ShaderModule.h"

namespace Orvex
{
	namespace
	{
		// The vertex stage of every post-effect shader: one triangle over the view.
		constexpr char16_t PostEffectVertexModule[] = u"Shaders/PostEffect.vert.spv";

		// The constants go into the same samplers array as plain image indices. Names must match
		// exactly, upper case included.
		const std::pair<const char*, int32_t> PostEffectSamplerNames[] = {
			{"PREVPASS", Render::POSTEFFECT_PREVPASS},
			{"NORMAL", Render::POSTEFFECT_NORMAL},
			{"DEPTH", Render::POSTEFFECT_DEPTH},
			{"METALLICROUGHNESS", Render::POSTEFFECT_METALLICROUGHNESS},
			{"ALBEDO", Render::POSTEFFECT_ALBEDO},
			{"TRANSPARENCY", Render::POSTEFFECT_TRANSPARENCY},
			{"TRANSPARENCY_NORMAL", Render::POSTEFFECT_TRANSPARENCY_NORMAL},
			{"ZPOSITION", Render::POSTEFFECT_ZPOSITION},
		};

		// For messages only: the current folder is cut from the front, while loading and caching
		// use the full path.
		WString PostEffectShownPath(const WString& path)
		{
			return path.Replace(CurrentDir() + u"/", WString());
		}

		// Null when the parent is no object or lacks the key, so lookups can be chained without
		// checks between. The pointer leads into the parent and is good only while that document
		// lives unchanged.
		const nlohmann::json* PostEffectMember(const nlohmann::json& parent, const char* key)
		{
			if (!parent.is_object()) return nullptr;
			auto found = parent.find(key);
			return found != parent.end() ? &*found : nullptr;
		}

		// A JSON integer written without a minus sign that fits an int.
		bool PostEffectCount(const nlohmann::json* value, int32_t& out)
		{
			// Takes null so that a lookup can be passed straight in. 3 is accepted, while 3.0 and
			// -3 are not; out then keeps its value, which is how the callers keep their defaults.
			if (value == nullptr || !value->is_number_unsigned()) return false;
			const uint64_t number = value->get<uint64_t>();
			if (number > uint64_t(std::numeric_limits<int32_t>::max())) return false;
			out = int32_t(number);
			return true;
		}

		// The type error of an entry its key does not take; the load fails after it.
		bool PostEffectTypeError(const char16_t* text, const nlohmann::json& value)
		{
			Print(WString(text) + WString(value.type_name()));
			return false;
		}

		// A number or a boolean, as the entries of "size" and "colorAttachments" may be.
		bool PostEffectNumber(const nlohmann::json& value, double& out)
		{
			if (value.is_boolean()) out = value.get<bool>() ? 1.0 : 0.0;
			else if (value.is_number()) out = value.get<double>();
			else return PostEffectTypeError(AssetsMessages::PostEffectNumberType, value);
			return true;
		}

		// Cut toward zero, held within 64 bits so far-out values stay far out.
		int64_t PostEffectTruncated(double value)
		{
			// Converting a double beyond the 64-bit range is undefined in C++, hence the limits.
			// The negated tests also catch a NaN, which ends up as the minimum. 2.9 becomes 2 and
			// -0.5 becomes 0, while 1e30 becomes the maximum and fails the caller's range check.
			if (!(value > -9.0e18)) return std::numeric_limits<int64_t>::min();
			if (!(value < 9.0e18)) return std::numeric_limits<int64_t>::max();
			return int64_t(value);
		}
	}

	PostEffect::PostEffect()
	{
		classname = "PostEffect";
		// Makes the first twin; Load dereferences renderEffect without a check, so it must never
		// be null there.
		Reset();
	}

	PostEffect::~PostEffect()
	{
		if (renderEffect) Render::PostRenderRelease(std::move(renderEffect));
	}

	// The old twin is given away and a new one made, not emptied in place, because the render
	// thread may still be using it. The parameter values stay, but without their names
	// SetParameter cannot reach them.
	void PostEffect::Reset()
	{
		if (renderEffect) Render::PostRenderPostEffectClear(std::move(renderEffect));
		parameterIndices.clear();
		subpassShaders.clear();
		renderEffect = std::make_shared<Render::RenderPostEffect>();
	}

	bool PostEffect::Reload(int32_t flags)
	{
		// Comes before the file is opened, so a failed reload leaves none of the earlier contents
		// behind.
		Reset();
		std::shared_ptr<Stream> stream = m_path.empty() ? nullptr : ReadFile(m_path);
		if (stream == nullptr) return false;
		const bool loaded = Load(stream, flags);
		stream->Close();
		return loaded;
	}

	// Appends to the twin and to subpassShaders, so Reset has to run first or the subpasses of an
	// earlier load would remain.
	bool PostEffect::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (stream == nullptr) return false;
		const nlohmann::json document = LoadJson(stream);
		const nlohmann::json* effect = PostEffectMember(document, "postEffect");
		if (effect == nullptr || !effect->is_object()) return false;
		const nlohmann::json* subpasses = PostEffectMember(*effect, "subpasses");
		if (subpasses == nullptr || !subpasses->is_array()) return false;
		Render::RenderPostEffect& twin = *renderEffect;

		if (const nlohmann::json* textures = PostEffectMember(*effect, "textures"); textures != nullptr && textures->is_array())
		{
			for (const auto& entry : *textures)
			{
				// Skipped entries take no index: in a list of object, number, object, the second
				// object is image 1.
				if (!entry.is_object()) continue;
				Render::PostEffectTexture texture;
				if (const nlohmann::json* size = PostEffectMember(entry, "size"); size != nullptr && size->is_array() && size->size() >= 2)
				{
					double width = 0.0;
					double height = 0.0;
					if (!PostEffectNumber((*size)[0], width) || !PostEffectNumber((*size)[1], height)) return false;
					texture.size = Vec2(float(width), float(height));
				}
				// The results are ignored on purpose: a missing or unsuitable value leaves the
				// default.
				PostEffectCount(PostEffectMember(entry, "miplevels"), texture.miplevels);
				PostEffectCount(PostEffectMember(entry, "format"), texture.format);
				twin.textures.push_back(std::move(texture));
			}
		}
		if (const nlohmann::json* defer = PostEffectMember(*effect, "deferIndirectLighting"); defer != nullptr && defer->is_boolean()) twin.deferIndirectLighting = defer->get<bool>();

		// Taken once all images are in. Signed 64 bits let it be compared with the cut attachment
		// numbers, which may be negative.
		const int64_t targets = int64_t(twin.textures.size());
		for (const auto& entry : *subpasses)
		{
			Render::PostEffectSubpass subpass;
			std::array<std::shared_ptr<Shader>, 4> shaders;
			const nlohmann::json* shader = PostEffectMember(entry, "shader");
			// A subpass needs a "shader" object. When that has no "float32" object the subpass is
			// still accepted, with its shader slots empty.
			if (shader == nullptr || !shader->is_object()) return false;
			if (const nlohmann::json* float32 = PostEffectMember(*shader, "float32"); float32 != nullptr && float32->is_object())
			{
				auto vertex = LoadShaderModule(PostEffectVertexModule, LOAD_QUIET);
				if (vertex == nullptr) return false;
				// Each key has a fixed slot and either may be absent. A key that is there but
				// whose module does not load fails the whole effect.
				const std::pair<const char*, size_t> fragments[] = {{"fragment", 0}, {"fragmentMS", 1}};
				for (const auto& [key, slot] : fragments)
				{
					const nlohmann::json* path = PostEffectMember(*float32, key);
					if (path == nullptr || !path->is_string()) continue;
					auto fragment = LoadShaderModule(Utf8ToUtf16(path->get_ref<const std::string&>()), LOAD_QUIET);
					if (fragment == nullptr) return false;
					shaders[slot] = CreateShader();
					shaders[slot]->SetModule(vertex, 0);
					shaders[slot]->SetModule(fragment, 4);
					// The subpass gets only the render twin; the Shader itself is kept in
					// subpassShaders below.
					subpass.shaders[slot] = shaders[slot]->GetRenderShader();
				}
			}
			// Pushed once per subpass, so the index matches the twin's subpasses after a
			// successful load. If a later check fails, this list is one entry longer.
			subpassShaders.push_back(shaders);

			if (const nlohmann::json* attachments = PostEffectMember(entry, "colorAttachments"); attachments != nullptr && attachments->is_array())
			{
				// Entries beyond the fixed number of attachments are ignored without a message.
				const size_t count = std::min<size_t>(attachments->size(), subpass.colorAttachments.size());
				for (size_t i = 0; i < count; ++i)
				{
					double number = 0.0;
					if (!PostEffectNumber((*attachments)[i], number)) return false;
					const int64_t index = PostEffectTruncated(number);
					// With two images, 0 and 1 pass, 1.9 is cut to 1, and 2 fails the load.
					if (index < 0 || index >= targets)
					{
						Print(WString(AssetsMessages::ColorAttachmentOutOfRange) + WString(index) + u")");
						return false;
					}
					subpass.colorAttachments[i] = int32_t(index);
				}
			}

			if (const nlohmann::json* samplers = PostEffectMember(entry, "samplers"); samplers != nullptr && samplers->is_array())
			{
				const size_t count = std::min<size_t>(samplers->size(), subpass.samplers.size());
				for (size_t i = 0; i < count; ++i)
				{
					const nlohmann::json& sampler = (*samplers)[i];
					// Stricter than the attachments: 1 is an image index, but 1.0, -1 and true are
					// type errors.
					if (sampler.is_number_unsigned())
					{
						const uint64_t index = sampler.get<uint64_t>();
						// Compared at full width before narrowing, so a huge number cannot wrap
						// round to a valid index.
						if (index >= uint64_t(targets))
						{
							Print(WString(AssetsMessages::SamplerOutOfRange) + Utf8ToUtf16(std::to_string(index)) + u")");
							return false;
						}
						subpass.samplers[i] = int32_t(index);
						continue;
					}
					if (!sampler.is_string()) return PostEffectTypeError(AssetsMessages::PostEffectStringType, sampler);
					const std::string& name = sampler.get_ref<const std::string&>();
					const auto known = std::find_if(std::begin(PostEffectSamplerNames), std::end(PostEffectSamplerNames), [&](const auto& pair) { return name == pair.first; });
					if (known == std::end(PostEffectSamplerNames))
					{
						Print(WString(AssetsMessages::UnknownSampler) + u" \"" + Utf8ToUtf16(name) + u"\"");
						return false;
					}
					subpass.samplers[i] = known->second;
				}
			}

			PostEffectCount(PostEffectMember(entry, "mipLevel"), subpass.mipLevel);
			// Only a subpass that was read completely reaches the twin.
			twin.subpasses.push_back(std::move(subpass));
		}
		return true;
	}

	std::shared_ptr<Asset> PostEffect::Copy()
	{
		Assert(false);
		return nullptr;
	}

	bool PostEffect::SetParameter(const std::string& name, float value)
	{
		auto found = parameterIndices.find(name);
		if (found == parameterIndices.end()) return false;
		// The map is public and can hold any number, so the index is checked against the 16 values
		// before it is used.
		if (found->second < 0 || found->second >= int32_t(parameterValues.size())) return false;
		parameterValues[size_t(found->second)] = value;
		return true;
	}

	std::shared_ptr<PostEffect> LoadPostEffect(const WString& path, int32_t flags)
	{
		if (path.empty()) return nullptr;
		// The full path is the cache key, so different spellings of one file find the same effect.
		// URLs are used as given.
		const WString full = IsUrl(path) ? path : RealPath(path);
		bool managed = (flags & LOAD_UNMANAGED) == 0;
		if (auto cached = FindLoadedAsset<PostEffect>(full, managed)) return cached;
		const WString shown = PostEffectShownPath(full);
		Print(WString(AssetsMessages::LoadingPostEffect) + u" \"" + shown + u"\"");
		auto effect = std::make_shared<PostEffect>();
		// Must come before Reload, which reads from the stored path.
		effect->SetPath(full);
		if (!effect->Reload(flags))
		{
			Warn(WString(AssetsMessages::FailedToLoadPostEffect) + u" \"" + shown + u"\".");
			return nullptr;
		}
		// Registered only after a successful load, so a failed effect is not put in the cache and
		// a later call tries again.
		if (managed) effect->RegisterLoadedAsset();
		return effect;
	}
}
