/*
 * Keeps a surface's settings on the calling side and mirrors those the renderer needs to a render
 * twin. A typical setter compares the new value with the stored one, stores it and posts a command
 * holding the twin and the value by copy, so the command does not read the material itself. Reset
 * and Copy go through the same setters, which keeps the twins in step. LoadMaterial sets the path,
 * lets Reload reset the material and load the file, and registers the result when it is managed.
 */
#include "Material.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "../Core/GameEngine.h"
#include "../Files/File.h"
#include "../Files/FileSystem.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Loaders/Loader.h"
#include "../Loaders/PluginTextureBridges.h"
#include "../Rendering/Render/RenderMaterial.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "AssetsMessages.h"
#include "ShaderFamily.h"
#include "Texture.h"

namespace Orvex
{
	namespace
	{
		constexpr char16_t MaterialDefaultFamilyPath[] = u"Shaders/PBR.json";

		std::shared_ptr<Render::RenderingThreadManager> MaterialManager()
		{
			// Looks the engine up on each call, so a material that outlives the engine posts
			// nothing instead of using a stale manager.
			auto* engine = FindGameEngine();
			return engine != nullptr ? engine->renderingmanager : nullptr;
		}

		// Hands one command, holding copies of its values and the twin, to the rendering thread
		// manager; without an engine or manager nothing is posted.
		template <typename Call>
		void MaterialPost(Call&& call)
		{
			if (auto manager = MaterialManager()) manager->AddCommand(Core::Command(std::forward<Call>(call)));
		}

		// Ordered comparison, so a NaN never counts as a change.
		bool MaterialDiffers(float a, float b)
		{
			return a < b || a > b;
		}

		WString MaterialShownPath(const WString& path)
		{
			return path.Replace(CurrentDir() + u"/", WString());
		}

		void MaterialPrintLine(const char16_t* text, const WString& path, const char16_t* end = u"")
		{
			Print(WString(text) + u" \"" + MaterialShownPath(path) + u"\"" + end);
		}

		std::shared_ptr<Render::RenderShaderFamily> MaterialFamilyTwin(const std::shared_ptr<ShaderFamily>& family)
		{
			return family ? family->GetRenderShaderFamily() : nullptr;
		}
	}

	Material::Material()
	{
		classname = "Material";
		properties = std::make_unique<nlohmann::json>(nlohmann::json::object());
		texturescales.fill(Vec2(1.0f, 1.0f));
		twin = std::make_shared<Render::RenderMaterial>(MaterialManager());
		// Posted before any setter can run on this material, so Initialize is queued ahead of the
		// values. The captured pointer keeps the twin alive until the command has run, even if the
		// material is gone by then.
		MaterialPost([twin = twin] { twin->Initialize(); });
	}

	Material::~Material()
	{
		if (!m_path.empty()) MaterialPrintLine(AssetsMessages::DeletingMaterial, m_path);
		// Moves the material's reference into the command, so the twin stays alive at least until
		// its pending update has been removed.
		if (twin) MaterialPost([twin = std::move(twin)] { twin->RemovePendingUpdate(); });
	}

	void Material::UpdateTextureTransform(int32_t slot)
	{
		if (slot < 0 || slot >= TEXTURESLOTS) return;
		// Packs the scale into x and y and the offset into z and w. Both arrays have to hold their
		// new values before this is called, because it reads them and takes only the slot.
		const Vec4 transform(texturescales[size_t(slot)].x, texturescales[size_t(slot)].y, textureoffsets[size_t(slot)].x, textureoffsets[size_t(slot)].y);
		MaterialPost([twin = twin, slot, transform] { twin->SetTextureTransform(slot, transform, false); });
	}

	void Material::SetRefractionStrength(float strength)
	{
		// Clamped before the comparison, so a negative strength on a material already at 0 posts
		// nothing.
		strength = std::max(strength, 0.0f);
		if (!MaterialDiffers(strength, refractionstrength)) return;
		refractionstrength = strength;
		MaterialPost([twin = twin, strength] { twin->SetRefractionStrength(strength); });
	}

	void Material::SetSpecularColor(const Vec3& value)
	{
		if (!MaterialDiffers(value.x, specularcolor.x) && !MaterialDiffers(value.y, specularcolor.y) && !MaterialDiffers(value.z, specularcolor.z)) return;
		specularcolor.x = value.x;
		specularcolor.y = value.y;
		specularcolor.z = value.z;
		MaterialPost([twin = twin, specular = specularcolor] { twin->SetSpecularColor(specular); });
	}

	void Material::SetGlossiness(float glossiness)
	{
		// Glossiness is stored only as its inverse: 0.3 becomes a roughness of 0.7, and 1.5 is
		// clamped to 1 and becomes 0.
		SetRoughness(1.0f - std::clamp(glossiness, 0.0f, 1.0f));
	}

	void Material::SetDepthWrite(bool mode)
	{
		if (mode == depthwrite) return;
		depthwrite = mode;
		MaterialPost([twin = twin, mode] { twin->SetDepthWrite(mode); });
	}

	bool Material::GetDepthWrite() const
	{
		return depthwrite;
	}

	void Material::SetSortOrder(int32_t order)
	{
		// Nothing is posted: the sort order stays on this side, as do the pick mode and the user
		// value.
		sortorder = order;
	}

	int32_t Material::GetSortOrder() const
	{
		return sortorder;
	}

	void Material::SetMappingScale(float x, float y, float z)
	{
		const Vec3 current = GetMappingScale();
		if (!MaterialDiffers(x, current.x) && !MaterialDiffers(y, current.y) && !MaterialDiffers(z, current.z)) return;
		// The member and the twin hold the reciprocal of what callers pass: (2, 4, 1) is stored as
		// (0.5, 0.25, 1), and GetMappingScale inverts it back to (2, 4, 1). The comparison above
		// is therefore made against the getter's result, not the member. A component must not be
		// zero.
		mappingscale = Vec3(1.0f / x, 1.0f / y, 1.0f / z);
		MaterialPost([twin = twin, scale = mappingscale] { twin->SetMappingScale(scale.x, scale.y, scale.z); });
	}

	void Material::SetMappingScale(float x, float y)
	{
		SetMappingScale(x, y, GetMappingScale().z);
	}

	void Material::SetTessellation(bool mode)
	{
		if (mode == tessellation) return;
		tessellation = mode;
		MaterialPost([twin = twin, mode] { twin->SetTessellation(mode); });
	}

	bool Material::GetTessellation() const
	{
		return tessellation;
	}

	void Material::SetDisplacementScale(float scale)
	{
		if (!MaterialDiffers(scale, displacementscale)) return;
		displacementscale = scale;
		MaterialPost([twin = twin, scale] { twin->SetDisplacementScale(scale); });
	}

	float Material::GetDisplacementScale() const
	{
		return displacementscale;
	}

	void Material::SetEmission(float r, float g, float b)
	{
		// Set before the early return, so even a call that repeats the current colour stops the
		// emission from following the texture in SetTexture.
		emissionset = true;
		if (!MaterialDiffers(r, emission.x) && !MaterialDiffers(g, emission.y) && !MaterialDiffers(b, emission.z)) return;
		// Negative components are stored and posted as 0; there is no upper limit, so values above
		// 1 pass through.
		emission = Vec3(std::max(r, 0.0f), std::max(g, 0.0f), std::max(b, 0.0f));
		MaterialPost([twin = twin, value = emission] { twin->SetEmission(value.x, value.y, value.z); });
	}

	void Material::SetEmission(const Vec3& value)
	{
		SetEmission(value.x, value.y, value.z);
	}

	Vec3 Material::GetEmission() const
	{
		return emission;
	}

	void Material::SetAlphaMask(bool mode)
	{
		// The mask has no flag of its own. GetAlphaMask derives it from the cutoff: 0.5 is below 1
		// and reads as on, 1 reads as off.
		alphacutoff = mode ? 0.5f : 1.0f;
		MaterialPost([twin = twin, cutoff = alphacutoff] { twin->SetAlphaCutoff(cutoff); });
	}

	bool Material::GetAlphaMask() const
	{
		return alphacutoff < 1.0f;
	}

	void Material::SetMetalness(float value)
	{
		if (!MaterialDiffers(value, metalness)) return;
		metalness = value;
		// Metalness and roughness are written straight into the twin's fields, so the command has
		// to call MarkDirty itself. The write happens inside the command, not here, to keep the
		// twin's fields off the calling thread.
		MaterialPost([twin = twin, value]
		{
			twin->metalness = value;
			twin->MarkDirty();
		});
	}

	float Material::GetMetalness() const
	{
		return metalness;
	}

	void Material::SetRoughness(float value)
	{
		if (!MaterialDiffers(value, roughness)) return;
		roughness = value;
		MaterialPost([twin = twin, value]
		{
			twin->roughness = value;
			twin->MarkDirty();
		});
	}

	float Material::GetRoughness() const
	{
		return roughness;
	}

	void Material::SetPickMode(bool mode)
	{
		pickable = mode;
	}

	bool Material::GetPickMode() const
	{
		return pickable;
	}

	Vec3 Material::GetMappingScale() const
	{
		return Vec3(1.0f / mappingscale.x, 1.0f / mappingscale.y, 1.0f / mappingscale.z);
	}

	iVec3 Material::GetTextureSize() const
	{
		// The first filled slot in index order decides the size; later textures are ignored even
		// if they are larger. With no texture at all the result is 1024 by 1024 by 1.
		for (const std::shared_ptr<Texture>& slot : m_textures)
		{
			if (slot) return slot->size;
		}
		return iVec3(1024, 1024, 1);
	}

	void Material::SetUserValue(int32_t value)
	{
		uservalue = value;
	}

	int32_t Material::GetUserValue() const
	{
		return uservalue;
	}

	void Material::SetTransparent(bool mode)
	{
		if (mode == transparent) return;
		transparent = mode;
		// A transparent material casts no shadow in the renderer, but castshadows keeps the
		// caller's choice. With castshadows true, switching to transparent posts false and
		// switching back posts true again.
		const bool shadows = mode ? false : castshadows;
		MaterialPost([twin = twin, mode, shadows]
		{
			twin->SetTransparent(mode);
			twin->SetCastShadows(shadows);
		});
	}

	bool Material::GetTransparent() const
	{
		return transparent;
	}

	void Material::SetDepthTest(bool mode)
	{
		if (mode == depthtest) return;
		depthtest = mode;
		MaterialPost([twin = twin, mode] { twin->SetDepthTest(mode); });
	}

	bool Material::GetDepthTest() const
	{
		return depthtest;
	}

	void Material::SetColor(float r, float g, float b, float a)
	{
		if (!MaterialDiffers(r, color.x) && !MaterialDiffers(g, color.y) && !MaterialDiffers(b, color.z) && !MaterialDiffers(a, color.w)) return;
		color = Vec4(r, g, b, a);
		MaterialPost([twin = twin, value = color] { twin->SetColor(value); });
	}

	void Material::SetColor(float r, float g, float b)
	{
		if (!MaterialDiffers(r, color.x) && !MaterialDiffers(g, color.y) && !MaterialDiffers(b, color.z)) return;
		// Keeps the current alpha, so changing the tint of a half transparent material leaves it
		// half transparent.
		color = Vec4(r, g, b, color.w);
		MaterialPost([twin = twin, value = color] { twin->SetColor(value); });
	}

	void Material::SetColor(const Vec4& value)
	{
		SetColor(value.x, value.y, value.z, value.w);
	}

	Vec4 Material::GetColor() const
	{
		return color;
	}

	void Material::SetShaderFamily(std::shared_ptr<ShaderFamily> family)
	{
		if (family == shaderfamily) return;
		shaderfamily = std::move(family);
		MaterialPost([twin = twin, familytwin = MaterialFamilyTwin(shaderfamily)] { twin->SetShaderFamily(familytwin); });
	}

	std::shared_ptr<ShaderFamily> Material::GetShaderFamily() const
	{
		return shaderfamily;
	}

	void Material::SetTexture(std::shared_ptr<Texture> value, int32_t slot)
	{
		// Both limits apply: usableslots can narrow the range, and TEXTURESLOTS bounds the array
		// index below.
		if (slot < 0 || slot >= usableslots || slot >= TEXTURESLOTS) RuntimeError(WString(AssetsMessages::MaterialSlotOutOfRange));
		if (m_textures[size_t(slot)] == value) return;
		m_textures[size_t(slot)] = value;
		if (slot == MATERIAL_EMISSION && !emissionset)
		{
			// The emission follows the texture until someone sets it.
			SetEmission(Vec3(value ? 1.0f : 0.0f));
			// SetEmission has just set the flag, so it is cleared again to mark this value as
			// automatic. Assigning an emission texture gives (1, 1, 1), and removing it gives (0,
			// 0, 0), until a caller sets a colour.
			emissionset = false;
		}
		MaterialPost([twin = twin, rendertexture = value ? value->GetRenderTexture() : nullptr, slot] { twin->SetTexture(rendertexture, slot); });
		// SharedFromThis needs the material to be owned by a shared pointer already, so textures
		// cannot be assigned from the constructor or to a material on the stack.
		if (value) value->materialusers.insert(std::static_pointer_cast<Material>(SharedFromThis()));
	}

	std::shared_ptr<Texture> Material::GetTexture(int32_t slot) const
	{
		if (slot < 0 || slot >= usableslots || slot >= TEXTURESLOTS) RuntimeError(WString(AssetsMessages::MaterialGetSlotOutOfRange));
		return m_textures[size_t(slot)];
	}

	void Material::SetFaceCulling(bool mode)
	{
		if (mode == faceculling) return;
		faceculling = mode;
		MaterialPost([twin = twin, mode] { twin->SetCullBackFaces(mode); });
	}

	bool Material::GetFaceCulling() const
	{
		return faceculling;
	}

	void Material::SetCastShadows(bool mode)
	{
		// Posts without comparing, since SetTransparent can leave the twin with a shadow setting
		// that differs from castshadows.
		castshadows = mode;
		MaterialPost([twin = twin, mode] { twin->SetCastShadows(mode); });
	}

	bool Material::GetCastShadows() const
	{
		return castshadows;
	}

	void Material::Reset()
	{
		// Stays within both limits that SetTexture checks, because a slot outside them raises a
		// runtime error.
		for (int32_t slot = 0; slot < std::min(usableslots, TEXTURESLOTS); ++slot) SetTexture(nullptr, slot);
		SetColor(1.0f, 1.0f, 1.0f, 1.0f);
		SetTransparent(false);
		SetRoughness(1.0f);
		SetMetalness(0.0f);
		SetEmission(0.0f, 0.0f, 0.0f);
		pickable = true;
		name.clear();
		*properties = nlohmann::json::object();
		SetShaderFamily(LoadShaderFamily(MaterialDefaultFamilyPath, LOAD_QUIET));
		SetCastShadows(true);
		loader.reset();
	}

	bool Material::Reload(int32_t)
	{
		// Runs before the source is checked or opened, so a reload that finds nothing to read
		// returns false with the old textures and colours already cleared.
		Reset();
		if (sourceStream == nullptr && m_path.empty()) return false;
		// Taken before the file is opened: if the file is written during the load, its time is
		// then later than the one recorded. A negative time is stored as 0, since casting it to
		// unsigned would give a huge value.
		const int64_t time = m_path.empty() ? 0 : FileTime(m_path);
		std::shared_ptr<Stream> stream = sourceStream ? sourceStream : ReadFile(m_path);
		if (stream == nullptr) return false;
		fileTime = uint64_t(std::max<int64_t>(time, 0));
		// The load flags stay with this call: the textures the file names load with defaults.
		const bool loaded = Load(stream, 0);
		// Only a stream opened here is closed. The source stream is kept by the asset and used
		// again by the next Reload.
		if (stream != sourceStream) stream->Close();
		if (!loaded) return false;
		// Stored once more so that the recorded time holds whatever Load did to the field.
		fileTime = uint64_t(std::max<int64_t>(time, 0));
		return true;
	}

	std::shared_ptr<Asset> Material::Copy()
	{
		auto copy = std::make_shared<Material>();
		// Textures go first because filling the emission slot changes the copy's emission; the
		// SetEmission call below then puts the original colour in place. Textures and shader
		// family are shared with the original, while the properties are copied by value.
		for (int32_t slot = 0; slot < std::min(usableslots, TEXTURESLOTS); ++slot) copy->SetTexture(m_textures[size_t(slot)], slot);
		copy->SetShaderFamily(shaderfamily);
		copy->SetColor(color);
		copy->SetEmission(emission);
		copy->SetMetalness(metalness);
		copy->SetRoughness(roughness);
		copy->name = name;
		*copy->properties = *properties;
		return copy;
	}

	std::shared_ptr<Material> CreateMaterial()
	{
		auto material = std::make_shared<Material>();
		// The constructor leaves the shader family empty, so a material made directly with
		// make_shared has none until one is set.
		material->SetShaderFamily(LoadShaderFamily(MaterialDefaultFamilyPath, 0));
		return material;
	}

	std::shared_ptr<Material> LoadMaterial(const WString& path, int32_t flags)
	{
		if (path.empty()) return nullptr;
		bool managed = (flags & LOAD_UNMANAGED) == 0;
		if (auto cached = FindLoadedAsset<Material>(path, managed)) return cached;
		if ((flags & LOAD_QUIET) == 0) MaterialPrintLine(AssetsMessages::LoadingMaterial, path);
		auto material = std::make_shared<Material>();
		material->SetPath(path);
		if (!material->Reload(flags))
		{
			if ((flags & LOAD_QUIET) == 0) MaterialPrintLine(AssetsMessages::FailedToLoadMaterial, path, u".");
			// Clearing the path keeps the destructor from announcing the deletion of a material
			// that never loaded.
			material->SetPath(WString());
			return nullptr;
		}
		// Registered only after a successful load, so later calls cannot find a half loaded
		// material.
		if (managed) material->RegisterLoadedAsset();
		return material;
	}
}
