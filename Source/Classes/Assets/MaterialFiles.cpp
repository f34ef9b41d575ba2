/*
 * Reads and writes the JSON form of a material. Load takes any JSON object as a material file and
 * offers other data to the engine's readers, then to the plug-ins. ReadJson applies the members in
 * a fixed order through the setters, so a later step overrides an earlier one: textures first,
 * with the white colour and full factors they bring, then the plain values the file states itself.
 * Save wraps what WriteJson produces in the "material" member that Load looks for.
 */
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "../Core/GameEngine.h"
#include "../Files/FileSystem.h"
#include "../Files/Json.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Loaders/Loader.h"
#include "../Loaders/PluginTextureBridges.h"
#include "AssetsMessages.h"
#include "Material.h"
#include "ShaderFamily.h"
#include "Texture.h"

// The material file: a JSON object whose member "material" holds the material object, which
// scene and model files embed without the wrapper.
namespace Orvex
{
	namespace
	{
		// The position is the slot number, so the order must follow MaterialTextureSlot:
		// "EMISSION" is found at index 4. The comparison is case-sensitive.
		constexpr std::array<const char*, 7> MaterialFileSlotNames = {"BASE", "NORMAL", "METALLIC_ROUGHNESS", "DISPLACEMENT", "EMISSION", "BRDF", "OCCLUSION"};
		// The named texture keys, by slot.
		constexpr std::array<const char*, 6> MaterialFileNamedKeys = {"baseTexture", "normalTexture", "metallicRoughnessTexture", "displacementTexture", "emissionTexture", "brdfTexture"};
		// Equals the default of usableslots. Slots from 16 up are dropped before SetTexture, which
		// raises an error outside the usable range.
		constexpr int32_t MaterialFileKeySlots = 16;

		// Needed before the "./" test and the folder joins, which know forward slashes only.
		WString MaterialFileSlashes(const WString& text)
		{
			return text.Replace(u"\\", u"/");
		}

		// "./" names the folder of the file the value came from.
		WString MaterialFileRelative(const WString& value, const WString& folder)
		{
			// With folder "Materials", "./wood.dds" becomes "Materials/wood.dds", while
			// "Textures/wood.dds" is returned as it is. With an empty folder the first becomes
			// "wood.dds".
			if (value.Left(2) != u"./") return value;
			const WString rest = value.Mid(2, int32_t(value.size()) - 2);
			return folder.empty() ? rest : folder + u"/" + rest;
		}

		// A path that names no file is looked for by its name below the current directory; empty
		// when nothing is found there either.
		WString MaterialFileFind(const WString& resolved)
		{
			if (resolved.empty()) return resolved;
			// A folder of that name does not count as a hit and goes on to the search by name.
			if (FileType(resolved) == FILETYPE_FILE) return resolved;
			return FindFile(StripDir(resolved));
		}

		// A texture entry's path: "file" when it is not empty, else "path".
		WString MaterialFileEntryPath(const nlohmann::json& entry)
		{
			WString value;
			if (auto file = entry.find("file"); file != entry.end()) value = JsonToWString(*file);
			if (value.empty())
			{
				if (auto path = entry.find("path"); path != entry.end()) value = JsonToWString(*path);
			}
			return MaterialFileSlashes(value);
		}

		// A missing slot, an unknown name or a value of another type means slot 0. Numbers are cut
		// to whole ones, so 3.7 gives 3, while 16 or -0.5 gives -1, which the caller skips.
		int32_t MaterialFileEntrySlot(const nlohmann::json& entry)
		{
			auto slot = entry.find("slot");
			if (slot == entry.end()) return 0;
			if (slot->is_number())
			{
				// Outside the usable slots (and so skipped) before it is narrowed.
				const double number = slot->get<double>();
				return number >= 0.0 && number < double(MaterialFileKeySlots) ? int32_t(number) : -1;
			}
			if (slot->is_string())
			{
				const std::string name = slot->get<std::string>();
				for (size_t index = 0; index < MaterialFileSlotNames.size(); ++index)
				{
					if (name == MaterialFileSlotNames[index]) return int32_t(index);
				}
			}
			return 0;
		}

		// Normal maps get their extra load flag here, so every texture ReadJson loads has to come
		// through this function.
		std::shared_ptr<Texture> MaterialFileTexture(const WString& path, int32_t slot, int32_t flags)
		{
			return LoadTexture(path, slot == MATERIAL_NORMAL ? flags | Material::NORMALMAPFLAG : flags);
		}

		// Reads n numbers; false when an element is not a number.
		bool MaterialFileNumbers(const nlohmann::json& array, size_t count, float* out)
		{
			// The caller must have checked that the array holds at least count elements. On
			// failure the numbers before the bad element are already in out.
			for (size_t index = 0; index < count; ++index)
			{
				if (!array[index].is_number()) return false;
				out[index] = array[index].get<float>();
			}
			return true;
		}

		// How a saved path is written: "./name" beside the file, else without the program's folder.
		WString MaterialFileWritten(const WString& path, const WString& file)
		{
			// Saving "C:/Game/Materials/a.json" with the program in "C:/Game" writes
			// "C:/Game/Materials/a.dds" as "./a.dds" and "C:/Game/Textures/b.dds" as
			// "Textures/b.dds". MaterialFileRelative undoes the first form and leaves the second
			// alone.
			if (ExtractDir(RealPath(path)) == ExtractDir(RealPath(file))) return u"./" + StripDir(path);
			return path.Replace(AppDir() + u"/", WString());
		}
	}

	bool Material::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (stream == nullptr) return false;
		const uint64_t start = stream->GetPosition();
		const nlohmann::json document = LoadJson(stream);
		// Parsing has moved the stream, and the readers below must see the data from where it
		// began.
		stream->Seek(start);
		if (document.is_object())
		{
			// ReadJson touches only what the object names, so the defaults have to be in place
			// first. An object without a "material" member therefore fails with the material
			// already reset, and no other reader is tried.
			Reset();
			auto material = document.find("material");
			if (material == document.end() || !material->is_object()) return false;
			return ReadJson(*material, nullptr, flags, stream->path());
		}
		if (auto* engine = GetGameEngine())
		{
			if (std::shared_ptr<Core::Loader> reader = Core::ChooseLoader(engine->materialloaders, stream, SharedFromThis(), flags))
			{
				// The shared pointer keeps the chosen reader alive after this call.
				loader = reader;
				return true;
			}
		}
		// No built-in reader took the data: the material plug-ins may.
		stream->Seek(start);
		return Core::LoadMaterialFromPlugins(*this, stream, flags);
	}

	bool Material::ReadJson(const nlohmann::json& object, std::shared_ptr<Buffer>, int32_t flags, const WString& path)
	{
		if (!object.is_object()) return false;
		const WString folder = path.empty() ? WString() : MaterialFileSlashes(ExtractDir(MaterialFileSlashes(path)));

		if (auto scale = object.find("mappingScale"); scale != object.end())
		{
			float values[3] = {};
			// One number sets all three axes and two keep the third. Of a longer array the first
			// three count, and an array with fewer than two elements is ignored.
			if (scale->is_number())
			{
				const float v = scale->get<float>();
				SetMappingScale(v, v, v);
			}
			else if (scale->is_array() && scale->size() == 2)
			{
				if (!MaterialFileNumbers(*scale, 2, values)) return false;
				SetMappingScale(values[0], values[1]);
			}
			else if (scale->is_array() && scale->size() >= 3)
			{
				if (!MaterialFileNumbers(*scale, 3, values)) return false;
				SetMappingScale(values[0], values[1], values[2]);
			}
		}

		// The keys "texture0" to "texture15" hold plain paths. These are joined to the file's
		// folder with or without a leading "./", unlike the paths in the two forms below.
		for (int32_t slot = 0; slot < MaterialFileKeySlots; ++slot)
		{
			auto key = object.find("texture" + std::to_string(slot));
			if (key == object.end()) continue;
			const WString value = MaterialFileSlashes(JsonToWString(*key));
			if (value.empty()) continue;
			const WString found = MaterialFileFind(folder.empty() ? value : folder + u"/" + value);
			if (found.empty()) continue;
			std::shared_ptr<Texture> loaded = MaterialFileTexture(found, slot, flags);
			// Only a texture that loaded changes the factors. SetEmission runs before SetTexture
			// and marks the emission as set, so SetTexture does not choose one itself.
			if (loaded)
			{
				if (slot == MATERIAL_BASE) SetColor(1.0f, 1.0f, 1.0f, 1.0f);
				if (slot == MATERIAL_METALLIC_ROUGHNESS)
				{
					SetMetalness(1.0f);
					SetRoughness(1.0f);
				}
				if (slot == MATERIAL_EMISSION) SetEmission(1.0f, 1.0f, 1.0f);
			}
			// Also runs with null when a file was found but did not load, which empties the slot.
			SetTexture(loaded, slot);
		}

		// Read after the "textureN" keys, so an entry here replaces their texture in the same
		// slot. Slot 2 leaves metalness and roughness alone in this form; WriteJson stores both
		// next to the array.
		if (auto entries = object.find("textures"); entries != object.end() && entries->is_array())
		{
			for (const nlohmann::json& entry : *entries)
			{
				if (!entry.is_object()) continue;
				const int32_t slot = MaterialFileEntrySlot(entry);
				if (slot < 0 || slot >= MaterialFileKeySlots) continue;
				auto scale = entry.find("scale");
				// Done before the path is looked at, so an entry without a usable path still sets
				// the displacement scale.
				if (slot == MATERIAL_DISPLACEMENT && scale != entry.end() && scale->is_number()) SetDisplacementScale(scale->get<float>());
				const WString value = MaterialFileEntryPath(entry);
				if (value.empty()) continue;
				const WString found = MaterialFileFind(MaterialFileRelative(value, folder));
				if (found.empty()) continue;
				std::shared_ptr<Texture> loaded = MaterialFileTexture(found, slot, flags);
				if (loaded)
				{
					if (slot == MATERIAL_BASE) SetColor(1.0f, 1.0f, 1.0f, 1.0f);
					if (slot == MATERIAL_EMISSION) SetEmission(1.0f, 1.0f, 1.0f);
				}
				SetTexture(loaded, slot);
			}
		}

		// The last texture form read, so it wins over both others. An entry whose path is empty or
		// not found clears its slot, and the factors are set whether or not a texture was loaded.
		for (int32_t slot = 0; slot < int32_t(MaterialFileNamedKeys.size()); ++slot)
		{
			auto entry = object.find(MaterialFileNamedKeys[size_t(slot)]);
			if (entry == object.end() || !entry->is_object()) continue;
			const WString found = MaterialFileFind(MaterialFileRelative(MaterialFileEntryPath(*entry), folder));
			SetTexture(found.empty() ? nullptr : MaterialFileTexture(found, slot, flags), slot);
			if (slot == MATERIAL_BASE) SetColor(1.0f, 1.0f, 1.0f, 1.0f);
			if (slot == MATERIAL_METALLIC_ROUGHNESS)
			{
				SetMetalness(1.0f);
				SetRoughness(1.0f);
			}
			auto scale = entry->find("scale");
			if (slot == MATERIAL_DISPLACEMENT && scale != entry->end() && scale->is_number()) SetDisplacementScale(scale->get<float>());
			if (slot == MATERIAL_EMISSION) SetEmission(1.0f, 1.0f, 1.0f);
		}

		if (auto family = object.find("shaderFamily"); family != object.end() && family->is_string())
		{
			SetShaderFamily(LoadShaderFamily(MaterialFileRelative(MaterialFileSlashes(JsonToWString(*family)), folder), 0));
		}
		// These come after the textures so that the file's own values win:
		// "metallicRoughnessTexture" sets metalness to 1, then "metallic": 0.2 leaves 0.2. A value
		// of the wrong type is ignored.
		if (auto value = object.find("metallic"); value != object.end() && value->is_number()) SetMetalness(value->get<float>());
		if (auto value = object.find("roughness"); value != object.end() && value->is_number()) SetRoughness(value->get<float>());
		if (auto value = object.find("transparent"); value != object.end() && value->is_boolean()) SetTransparent(value->get<bool>());
		if (auto value = object.find("tessellation"); value != object.end() && value->is_boolean()) SetTessellation(value->get<bool>());
		// Must follow "transparent": SetTransparent switches the twin's shadows off, and
		// SetCastShadows posts even an unchanged value, so the file's own setting has the last
		// word.
		if (auto value = object.find("castShadows"); value != object.end() && value->is_boolean()) SetCastShadows(value->get<bool>());

		// A wrong number of elements only prints a line and reading goes on. Four elements of
		// which one is not a number end the whole read.
		if (auto value = object.find("color"); value != object.end() && value->is_array())
		{
			if (value->size() != 4)
				Print(AssetsMessages::MaterialColorSize);
			else
			{
				float rgba[4] = {};
				if (!MaterialFileNumbers(*value, 4, rgba)) return false;
				SetColor(rgba[0], rgba[1], rgba[2], rgba[3]);
			}
		}
		if (auto value = object.find("emission"); value != object.end() && value->is_array())
		{
			if (value->size() != 3)
				Print(AssetsMessages::MaterialEmissionSize);
			else
			{
				float rgb[3] = {};
				if (!MaterialFileNumbers(*value, 3, rgb)) return false;
				SetEmission(rgb[0], rgb[1], rgb[2]);
			}
		}

		// Catches a material that still has no family, be it that none was named or that the named
		// one gave null. The early returns above skip this step.
		if (!shaderfamily) SetShaderFamily(LoadShaderFamily(u"Shaders/PBR.json", 0));
		return true;
	}

	bool Material::WriteJson(nlohmann::json& object, std::shared_ptr<Buffer>, int32_t, const WString& path) const
	{
		object["color"] = {color.x, color.y, color.z, color.w};
		object["emission"] = {emission.x, emission.y, emission.z};
		object["transparent"] = transparent;
		object["metallic"] = metalness;
		object["roughness"] = roughness;
		object["refraction"] = 0;
		object["castShadows"] = castshadows;
		// Asks the getter because the field holds the reciprocal: for a scale of 2 the field is
		// 0.5, and the file needs 2.
		const Vec3 scale = GetMappingScale();
		if (scale != Vec3(1.0f)) object["mappingScale"] = {scale.x, scale.y, scale.z};
		// A family without a path cannot be named in a file, so the key is left out.
		if (shaderfamily && !shaderfamily->path.empty()) WStringToJson(object["shaderFamily"], MaterialFileWritten(shaderfamily->path, path));
		nlohmann::json entries = nlohmann::json::array();
		for (int32_t slot = 0; slot < TEXTURESLOTS; ++slot)
		{
			const std::shared_ptr<Texture>& held = m_textures[size_t(slot)];
			if (!held) continue;
			// The JSON library turns a list of pairs that start with a string into an object, so
			// this is {"slot": n} and not an array.
			nlohmann::json entry = {{"slot", slot}};
			// Without a path the entry holds only its slot, and ReadJson passes over it.
			if (!held->path.empty()) WStringToJson(entry["path"], MaterialFileWritten(held->path, path));
			if (slot == MATERIAL_NORMAL) entry["scale"] = 1.0;
			entries.push_back(std::move(entry));
		}
		if (!entries.empty()) object["textures"] = std::move(entries);
		return true;
	}

	bool Material::Save(const WString& path, int32_t flags)
	{
		nlohmann::json document = nlohmann::json::object();
		// The reference points into document, so document must not be changed while the material
		// is being filled.
		nlohmann::json& material = document["material"] = nlohmann::json::object();
		// The target path is passed on as well, because textures beside the file are written
		// relative to it.
		if (!WriteJson(material, nullptr, flags, path)) return false;
		return SaveJson(document, path);
	}
}
