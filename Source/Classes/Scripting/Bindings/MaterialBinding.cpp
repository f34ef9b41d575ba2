#include <lua.hpp>

#include "../../Assets/Material.h"
#include "../../Assets/ShaderFamily.h"
#include "../../Assets/Texture.h"
#include "../../Files/LoadFlags.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex
{
	namespace
	{
		// Scripts count slots from 1; a slot outside the material's 32 reads nil and writes nothing.
		bool MaterialSlotInRange(int32_t slot)
		{
			return slot >= 1 && slot <= Material::TEXTURESLOTS;
		}

		void MaterialSetTextureScript(Material& material, std::shared_ptr<Texture> texture, int32_t slot)
		{
			if (MaterialSlotInRange(slot)) material.SetTexture(std::move(texture), slot - 1);
		}

		std::shared_ptr<Texture> MaterialGetTextureScript(const Material& material, int32_t slot)
		{
			return MaterialSlotInRange(slot) ? material.GetTexture(slot - 1) : nullptr;
		}

		void MaterialSetColorRGBA(Material& material, float r, float g, float b, float a)
		{
			material.SetColor(r, g, b, a);
		}

		void MaterialSetColorRGB(Material& material, float r, float g, float b)
		{
			material.SetColor(r, g, b);
		}

		void MaterialSetColorVec4(Material& material, const Vec4& color)
		{
			material.SetColor(color);
		}

		// The 32 slots as a table, texture[1] holding slot 0.
		void PushMaterialSlots(lua_State* L, const Material& material)
		{
			lua_createtable(L, Material::TEXTURESLOTS, 0);
			for (int32_t slot = 0; slot < Material::TEXTURESLOTS; ++slot)
			{
				const std::shared_ptr<Texture>& texture = material.texture[size_t(slot)];
				if (!texture) continue;
				Script::PushShared(L, texture);
				lua_rawseti(L, -2, slot + 1);
			}
		}

		Script::Results MaterialSlots(lua_State* L, const Material& material)
		{
			PushMaterialSlots(L, material);
			return {1};
		}

		Script::Results DebugMaterial(lua_State* L, const Material& material)
		{
			material.debug(L);
			return {1};
		}

		std::shared_ptr<Material> CreateMaterialScript()
		{
			return CreateMaterial();
		}

		std::shared_ptr<Material> LoadMaterialScript(const WString& path)
		{
			return LoadMaterial(path, LOAD_DEFAULT);
		}

		std::shared_ptr<Material> LoadMaterialWithFlags(const WString& path, int32_t flags)
		{
			return LoadMaterial(path, flags);
		}

	}

	void Material::debug(lua_State* L) const
	{
		Asset::debug(L);
		PushMaterialSlots(L, *this);
		lua_setfield(L, -2, "textures");
		Script::PushValue(L, color);
		lua_setfield(L, -2, "color");
		lua_pushboolean(L, transparent ? 1 : 0);
		lua_setfield(L, -2, "transparent");
		Script::PushValue(L, emission);
		lua_setfield(L, -2, "emission");
		lua_pushnumber(L, metalness);
		lua_setfield(L, -2, "metalness");
		lua_pushnumber(L, roughness);
		lua_setfield(L, -2, "roughness");
		if (shaderfamily)
			Script::PushShared(L, shaderfamily);
		else
			lua_pushnil(L);
		lua_setfield(L, -2, "shaderfamily");
	}

	namespace Script
	{
		void BindMaterial(lua_State* L)
		{
			Usertype<Material> type(L, "Material");
			type.Base<Asset>().Base<Object>();
			type.Constructors<Material()>();
			type.Method<&MaterialSetColorRGBA, &MaterialSetColorRGB, &MaterialSetColorVec4>("SetColor");
			type.Method<&MaterialSetTextureScript>("SetTexture");
			type.Method<&MaterialGetTextureScript>("GetTexture");
			type.Method<&Material::SetMetalness>("SetMetalness");
			type.Method<&Material::SetRoughness>("SetRoughness");
			type.Method<&Material::SetShaderFamily>("SetShaderFamily");
			type.Method<&Material::SetTransparent>("SetTransparent");
			type.Property<&MaterialSlots>("texture");
			type.Method<&DebugMaterial>("debug");
			SetFunction<&LoadMaterialWithFlags, &LoadMaterialScript>(L, "LoadMaterial");
			SetFunction<&CreateMaterialScript>(L, "CreateMaterial");
		}
	}
}
