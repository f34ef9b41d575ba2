#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "../Math/Vec2.h"
#include "../Math/Vec3.h"
#include "../Math/Vec4.h"
#include "../Math/iVec3.h"
#include "Asset.h"

namespace Orvex
{
	class Buffer;
	class ShaderFamily;
	class Texture;

	namespace Render
	{
		class RenderMaterial;
	}

	// Texture slots of a material. Scripts count from 1: TEXTURE_DIFFUSE is slot 0.
	enum MaterialTextureSlot : int32_t
	{
		MATERIAL_BASE = 0,
		MATERIAL_NORMAL = 1,
		MATERIAL_METALLIC_ROUGHNESS = 2,
		MATERIAL_DISPLACEMENT = 3,
		MATERIAL_EMISSION = 4,
		MATERIAL_BRDF = 5,
		MATERIAL_OCCLUSION = 6
	};

	// How a surface is drawn: colours, metalness and roughness, up to sixteen textures, the
	// shader family and the render-state switches. Main thread only. Every property that affects
	// drawing is mirrored in the render twin: a setter compares, stores and posts one command to
	// the rendering thread manager; a value set again to itself posts nothing.
	class Material : public Asset
	{
	public:
		static constexpr int32_t TEXTURESLOTS = 32;
		// The texture load flag of normal maps, passed on to the texture readers.
		static constexpr int32_t NORMALMAPFLAG = 16384;

	protected:
		std::array<std::shared_ptr<Texture>, TEXTURESLOTS> m_textures;
		Vec4 color = Vec4(1.0f);
		Vec3 emission;
		// While false, the emission texture decides the emission colour.
		bool emissionset = false;
		float metalness = 0.0f;
		float roughness = 1.0f;
		bool transparent = false;
		float alphacutoff = 1.0f;
		bool castshadows = true;
		bool faceculling = true;
		bool depthtest = true;
		bool depthwrite = true;
		bool tessellation = false;
		float displacementscale = 0.1f;
		// The reciprocal of the mapping scale, which is what the twin receives too.
		Vec3 mappingscale = Vec3(1.0f);
		Vec4 specularcolor = Vec4(1.0f);
		float refractionstrength = 0.1f;
		std::array<Vec2, TEXTURESLOTS> texturescales;
		std::array<Vec2, TEXTURESLOTS> textureoffsets;
		std::shared_ptr<ShaderFamily> shaderfamily;
		std::shared_ptr<Render::RenderMaterial> twin;
		bool pickable = true;
		int32_t sortorder = 0;
		int32_t uservalue = 2;

	public:
		// What the file that made the material calls it (a glTF material's name); empty otherwise.
		WString name;
		// Settings the engine has no field for, kept as the file gave them: the MAT reader stores
		// every key=value line here as a string under its lower-cased key. Always an object.
		std::unique_ptr<nlohmann::json> properties;
		// Slots SetTexture, GetTexture, copy and reset accept: 0 to usableslots - 1.
		int32_t usableslots = 16;
		// All 32 slots, as scripts see them.
		const std::array<std::shared_ptr<Texture>, TEXTURESLOTS>& texture = m_textures;

		// Makes the render twin and posts its Initialize; the twin starts with the defaults.
		Material();
		// Prints the deleting line for a material with a path and lets the twin go.
		~Material() override;

		// The asset's script values plus "textures", "color", "transparent", "emission",
		// "metalness", "roughness" and "shaderfamily".
		void debug(lua_State* L) const override;

		// Sends the slot's texture-coordinate scale and offset to the twin.
		virtual void UpdateTextureTransform(int32_t slot);
		// Raised to at least 0.
		virtual void SetRefractionStrength(float strength);
		// x, y and z; alpha stays 1.
		virtual void SetSpecularColor(const Vec3& color);
		// Roughness 1 - g, g clamped to 0..1.
		virtual void SetGlossiness(float glossiness);
		virtual void SetDepthWrite(bool mode);
		virtual bool GetDepthWrite() const;
		// Stored for callers; the renderer reads neither this nor SetUserValue's value.
		virtual void SetSortOrder(int32_t order);
		virtual int32_t GetSortOrder() const;
		virtual void SetMappingScale(float x, float y, float z);
		// Keeps the third component.
		virtual void SetMappingScale(float x, float y);
		virtual void SetTessellation(bool mode);
		virtual bool GetTessellation() const;
		virtual void SetDisplacementScale(float scale);
		virtual float GetDisplacementScale() const;
		// Marks the emission as set; negative components become 0.
		virtual void SetEmission(float r, float g, float b);
		virtual void SetEmission(const Vec3& emission);
		virtual Vec3 GetEmission() const;
		// Cutoff 0.5 while on, 1.0 while off.
		virtual void SetAlphaMask(bool mode);
		virtual bool GetAlphaMask() const;
		virtual void SetMetalness(float metalness);
		virtual float GetMetalness() const;
		virtual void SetRoughness(float roughness);
		virtual float GetRoughness() const;
		// Picks pass through surfaces with the flag off.
		virtual void SetPickMode(bool pickable);
		virtual bool GetPickMode() const;
		virtual Vec3 GetMappingScale() const;
		// Level 0 of the texture in the lowest occupied slot, or (1024, 1024, 1).
		virtual iVec3 GetTextureSize() const;
		virtual void SetUserValue(int32_t value);
		virtual int32_t GetUserValue() const;
		// A transparent material casts no shadows on the render side, whatever GetCastShadows
		// says; turned opaque again it casts as that value says.
		virtual void SetTransparent(bool mode);
		virtual bool GetTransparent() const;
		virtual void SetDepthTest(bool mode);
		virtual bool GetDepthTest() const;
		virtual void SetColor(float r, float g, float b, float a);
		// Keeps alpha.
		virtual void SetColor(float r, float g, float b);
		virtual void SetColor(const Vec4& color);
		virtual Vec4 GetColor() const;
		virtual void SetShaderFamily(std::shared_ptr<ShaderFamily> family);
		virtual std::shared_ptr<ShaderFamily> GetShaderFamily() const;
		// Raises "Texture index out of range" outside the usable slots. A texture assigned to
		// slot 4 while the emission was never set makes the emission white (black when cleared).
		virtual void SetTexture(std::shared_ptr<Texture> texture, int32_t slot);
		// Raises "Texture index out of range." outside the usable slots.
		virtual std::shared_ptr<Texture> GetTexture(int32_t slot) const;
		// Back faces are culled while on.
		virtual void SetFaceCulling(bool mode);
		virtual bool GetFaceCulling() const;
		// Always posted, so it wins over the twin's transparent state.
		virtual void SetCastShadows(bool mode);
		virtual bool GetCastShadows() const;

		// Applies a material object; path is the file it came from, the base of "./" paths
		// (empty when none). The companion buffer is not used. False when a colour, emission or
		// mapping-scale element is not a number; what came before it stays applied.
		virtual bool ReadJson(const nlohmann::json& object, std::shared_ptr<Buffer> companion, int32_t flags, const WString& path);
		// Fills object with the material's members, paths relative to path. Always true.
		virtual bool WriteJson(nlohmann::json& object, std::shared_ptr<Buffer> companion, int32_t flags, const WString& path) const;

		// The twin, for render-side users and tests.
		std::shared_ptr<Render::RenderMaterial> GetRenderMaterial() const { return twin; }

		// Clears the usable slots, the name and the properties and sets white, opaque, roughness
		// 1, metalness 0, emission 0 (set), pickable, the default family and shadow casting.
		void Reset() override;
		// Resets, then reads the file at the path; textures it names load with default flags.
		bool Reload(int32_t flags) override;
		// A JSON material file; else the engine's material readers, then the plug-ins.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// A new material with the textures of the usable slots, the family, colour, emission,
		// metalness, roughness, name and properties.
		std::shared_ptr<Asset> Copy() override;
		// Writes the material file; true when it was written.
		bool Save(const WString& path, int32_t flags) override;
	};

	// A new material with the default shader family.
	std::shared_ptr<Material> CreateMaterial();
	// Shares a live material of the path unless LOAD_UNMANAGED; null on failure or when the path
	// is cached as another kind of asset.
	std::shared_ptr<Material> LoadMaterial(const WString& path, int32_t flags = 0);
}
