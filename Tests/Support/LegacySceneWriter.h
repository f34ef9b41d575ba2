/*
 * Build turns a filled-in LegacySceneFile into the bytes of one file: header, string table,
 * settings, entity records, then terrain. Record adds strings to the table through Ref while it
 * writes, so the table is laid out after the entities although it precedes them in the file. The
 * version decides which fields appear and is consulted in each section. Indices, ids and raw bytes
 * are written as given, so a caller can also describe an inconsistent file.
 */
#pragma once

// Writes legacy binary scene files ("SCEN", versions 3 to 43) from plain descriptions, for the
// tests, fuzz seeds and benches of the legacy reader. Every field a version stores is written, the
// unused ones as zeros; strings go into the file's table.
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Orvex::Testing
{
	struct LegacyFaceRecord
	{
		// (vertex index, u, v) per corner.
		struct Corner
		{
			// The only member without a default, so a corner has to be given its vertex.
			int32_t vertex;
			float u = 0.0f, v = 0.0f;
		};
		std::vector<Corner> corners;
		int32_t hidden = 0;
		float offset[2] = {0.0f, 0.0f};
		float rotation = 0.0f;
		float scale[2] = {1.0f, 1.0f};
		int32_t groups = 0;
		// Both planes are left out of files below version 26.
		float uplane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		float vplane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		std::string material;
	};

	struct LegacyBrushRecord
	{
		// Faces share these by index, while u and v belong to the corner, so one vertex can be
		// mapped differently on each face.
		std::vector<std::array<float, 3>> vertices;
		std::vector<LegacyFaceRecord> faces;
	};

	struct LegacyScriptRecord
	{
		std::string path;
		// (name, text value): each written as a property of type 0.
		std::vector<std::pair<std::string, std::string>> properties;
	};

	// Dropped in version 3, whose script block ends before the links.
	struct LegacyLinkRecord
	{
		std::string output;
		int32_t target = 0;
		std::string method;
	};

	// The kind picks which of the kind data is written: 2 takes the model path and part flag, 3
	// the fov and post effects, 4 to 6 the range (5 also the cone), 13 the brush, 31 the cube, and
	// the rest take raw. A prefab reference writes none of it, nor the name, color or material.
	struct LegacyEntityRecord
	{
		int32_t kind = 1;
		int32_t id = 0;
		int32_t flags = 1;
		// The transform is held in several forms that the caller must keep in agreement, as
		// nothing is derived. Versions up to 20 store position, rotation and scale; 21 to 34 only
		// the matrix; 35 to 41 the quaternion and matrix; 42 and later all five.
		float position[3] = {0.0f, 0.0f, 0.0f};
		float rotation[3] = {0.0f, 0.0f, 0.0f};
		float quaternion[4] = {0.0f, 0.0f, 0.0f, 1.0f};
		float scale[3] = {1.0f, 1.0f, 1.0f};
		float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		// A prefab reference record: prefabPath names the file, or is empty for a part.
		bool prefabReference = false;
		std::string prefabPath;
		std::string name;
		float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
		float intensity = 1.0f;
		std::string material;
		int32_t hidden = 0;
		int32_t navigation = 0;
		int32_t physicsMode = 0;
		int32_t collisionType = 0;
		float extraValue = 0.0f;
		int32_t octreeCategory = 3;
		int32_t occlusionCulling = 0;
		int32_t dissolve = 0;
		std::vector<LegacyScriptRecord> scripts;
		std::vector<LegacyLinkRecord> links;
		// Kind data.
		std::string modelPath;
		int32_t partFlag = 0;
		float fov = 70.0f;
		int32_t postEffects = 1;
		float range = 10.0f;
		float cone[2] = {45.0f, 30.0f};
		int32_t cubeSize = 0;
		// Written with no length of its own, so its size has to suit cubeSize.
		std::vector<uint8_t> cubeFaces;
		LegacyBrushRecord brush;
		// Kind data of other kinds, as bytes.
		std::string raw;
		// A vector of the type still being defined is allowed since C++17.
		std::vector<LegacyEntityRecord> kids;
	};

	struct LegacyTerrainRecord
	{
		int32_t resolution = 0;
		float scale[3] = {1.0f, 1.0f, 1.0f};
		std::vector<uint16_t> heights;
		float layerScale[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
		// Each name is stored in place as a line and not in the string table, so it must not
		// contain a newline.
		std::string texture[16];
		// Up to four maps of resolution x resolution x 4 bytes (layers 4k to 4k + 3); empty: absent.
		std::vector<uint8_t> weights[4];
	};

	struct LegacySceneFile
	{
		int32_t version = 43;
		std::string identifier = "SCEN";
		int32_t lightmapSide = 0;
		int32_t lightmapCount = 0;
		float ambient[3] = {0.0f, 0.0f, 0.0f};
		std::string sky;
		int32_t fog = 0;
		float fogColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		float fogAngle[2] = {0.0f, 0.0f};
		float fogRange[2] = {0.0f, 0.0f};
		std::vector<LegacyEntityRecord> records;
		LegacyTerrainRecord terrain;
		// Extra strings put into the table (for string references written by hand).
		std::vector<std::string> extraStrings;

		std::string Build()
		{
			// Starting from an empty table lets one object be built again, for instance after
			// changing its version.
			table.clear();
			order.clear();
			// These go in first to get predictable positions: "a" and "b" become 0 and 1. A
			// repeated or empty text takes no position.
			for (const auto& text : extraStrings) Ref(text);
			std::string settings = Settings();
			std::string entities;
			PutInt(entities, int32_t(records.size()));
			for (const auto& record : records) entities += Record(record);
			std::string terrainBytes = Terrain();
			std::string strings;
			PutInt(strings, int32_t(order.size()));
			for (const auto& text : order)
			{
				strings += text;
				strings.push_back('\0');
			}
			// Five 4-byte fields make 20 bytes; version 17 adds two and version 28 one more. The
			// sizes must match the fields put below, or every offset is wrong.
			const int32_t header = version >= 28 ? 32 : version >= 17 ? 28 : 20;
			const int32_t stringsAt = header;
			// In version 43, a table holding only "a" takes 4 + 2 bytes, so the settings start at
			// 32 + 6 = 38.
			const int32_t settingsAt = stringsAt + int32_t(strings.size());
			const int32_t entitiesAt = settingsAt + int32_t(settings.size());
			const int32_t terrainAt = entitiesAt + int32_t(entities.size());
			std::string out = identifier.substr(0, 4);
			out.resize(4, '\0');
			PutInt(out, version);
			PutInt(out, stringsAt);
			// The header names the entities before the settings, though the settings come first in
			// the file.
			PutInt(out, entitiesAt);
			PutInt(out, settingsAt);
			if (version >= 17)
			{
				PutInt(out, terrainAt);
				PutInt(out, 0);
			}
			if (version >= 28) PutInt(out, 0);
			return out + strings + settings + entities + terrainBytes;
		}

		// Copies the bytes in the host's order, which is little-endian on x86 and common ARM
		// systems.
		static void PutInt(std::string& out, int32_t value)
		{
			char bytes[4];
			std::memcpy(bytes, &value, 4);
			out.append(bytes, 4);
		}

		static void PutFloat(std::string& out, float value)
		{
			char bytes[4];
			std::memcpy(bytes, &value, 4);
			out.append(bytes, 4);
		}

		static void PutZeros(std::string& out, std::size_t count)
		{
			out.append(count, '\0');
		}

		// The table position of a text; the empty text is written as -1.
		int32_t Ref(const std::string& text)
		{
			if (text.empty()) return -1;
			const auto found = table.find(text);
			if (found != table.end()) return found->second;
			// A position counts entries, not bytes: with two texts in the table the next one gets
			// 2.
			const int32_t at = int32_t(order.size());
			table[text] = at;
			order.push_back(text);
			return at;
		}

	private:
		std::map<std::string, int32_t> table;
		std::vector<std::string> order;

		void PutRef(std::string& out, const std::string& text)
		{
			PutInt(out, Ref(text));
		}

		std::string Settings()
		{
			std::string out;
			PutInt(out, lightmapSide);
			PutInt(out, lightmapCount);
			if (lightmapCount > 0)
			{
				// Bytes of one chain at 4 per pixel, halving down to side 1: side 4 gives 64 + 16
				// + 4 = 84. Two chains go out per lightmap, so three lightmaps take 504 bytes. A
				// side of 0 adds nothing and ends the loop at once.
				std::size_t chain = 0;
				for (int32_t s = lightmapSide;; s /= 2)
				{
					chain += std::size_t(s) * std::size_t(s) * 4;
					if (s <= 1) break;
				}
				PutZeros(out, chain * 2 * std::size_t(lightmapCount));
			}
			if (version < 16) return out;
			for (float c : ambient) PutFloat(out, c);
			PutZeros(out, 3 * 4 + 2 * 4 + 4 * (2 * 4 + 7 * 4));
			if (version >= 22) out += "unused\r\n";
			if (version == 23 || version == 24) out += "unused\n";
			if (version >= 25) PutInt(out, 0);
			if (version >= 27)
			{
				// The line end is the only terminator, so the sky must not contain one. Files
				// below version 27 drop it.
				out += sky + "\n";
				PutZeros(out, 8);
			}
			if (version >= 32) PutZeros(out, 4 + 6 * 4);
			if (version >= 43)
			{
				PutInt(out, fog);
				for (float c : fogColor) PutFloat(out, c);
				for (float c : fogAngle) PutFloat(out, c);
				for (float c : fogRange) PutFloat(out, c);
			}
			return out;
		}

		std::string ScriptBlock(const LegacyEntityRecord& record)
		{
			std::string out;
			PutInt(out, int32_t(record.scripts.size()));
			for (const auto& script : record.scripts)
			{
				if (version >= 24) PutZeros(out, 8);
				PutRef(out, script.path);
				PutInt(out, int32_t(script.properties.size()));
				for (const auto& [name, value] : script.properties)
				{
					PutRef(out, name);
					PutInt(out, 0);
					PutRef(out, value);
				}
			}
			// Version 3 has no link count either, not even a zero.
			if (version == 3) return out;
			PutZeros(out, 12);
			PutInt(out, int32_t(record.links.size()));
			for (const auto& link : record.links)
			{
				PutInt(out, -1);
				PutRef(out, link.output);
				PutInt(out, link.target);
				PutInt(out, -1);
				PutRef(out, link.method);
				PutInt(out, 0);
			}
			return out;
		}

		std::string Brush(const LegacyBrushRecord& brush)
		{
			std::string out;
			PutInt(out, int32_t(brush.vertices.size()));
			for (const auto& v : brush.vertices)
				for (float c : v) PutFloat(out, c);
			PutInt(out, int32_t(brush.faces.size()));
			// In version 43 a face with four corners takes 132 bytes: 52 for the corners and their
			// count, 32 from hidden to groups, 32 for the planes and 16 for the rest.
			for (const auto& face : brush.faces)
			{
				PutInt(out, int32_t(face.corners.size()));
				for (const auto& corner : face.corners)
				{
					PutInt(out, corner.vertex);
					PutFloat(out, corner.u);
					PutFloat(out, corner.v);
				}
				PutInt(out, face.hidden);
				PutFloat(out, face.offset[0]);
				PutFloat(out, face.offset[1]);
				PutFloat(out, face.rotation);
				PutFloat(out, 0.0f);
				PutFloat(out, face.scale[0]);
				PutFloat(out, face.scale[1]);
				PutInt(out, face.groups);
				if (version >= 26)
				{
					for (float c : face.uplane) PutFloat(out, c);
					for (float c : face.vplane) PutFloat(out, c);
				}
				PutInt(out, 0);
				if (version >= 24) PutZeros(out, 8);
				PutRef(out, face.material);
			}
			return out;
		}

		std::string Record(const LegacyEntityRecord& record)
		{
			std::string out;
			PutInt(out, record.kind);
			PutInt(out, record.id);
			PutInt(out, 0);
			if (version >= 9) PutInt(out, record.flags);
			if (version <= 20)
			{
				for (float c : record.position) PutFloat(out, c);
				for (float c : record.rotation) PutFloat(out, c);
				for (float c : record.scale) PutFloat(out, c);
			}
			else
			{
				if (version >= 35)
				{
					if (version >= 42)
					{
						for (float c : record.position) PutFloat(out, c);
						for (float c : record.rotation) PutFloat(out, c);
					}
					for (float c : record.quaternion) PutFloat(out, c);
					if (version >= 42)
						for (float c : record.scale) PutFloat(out, c);
				}
				for (float c : record.matrix) PutFloat(out, c);
			}
			PutInt(out, record.prefabReference ? 1 : 0);
			if (record.prefabReference)
			{
				if (version >= 34) PutInt(out, -1);
				if (version >= 24) PutZeros(out, 8);
				PutRef(out, record.prefabPath);
				// Older references have no place for scripts and links, so those are dropped.
				if (version >= 31)
				{
					const std::string block = ScriptBlock(record);
					PutInt(out, int32_t(block.size()));
					out += block;
				}
			}
			else
			{
				PutRef(out, record.name);
				for (float c : record.color) PutFloat(out, c);
				if (version >= 12) PutFloat(out, record.intensity);
				PutZeros(out, 16);
				if (version >= 12) PutZeros(out, 4);
				PutZeros(out, 16);
				if (version >= 24) PutZeros(out, 8);
				PutRef(out, record.material);
				PutInt(out, record.hidden);
				PutInt(out, record.navigation);
				if (version >= 5) PutInt(out, record.physicsMode);
				PutZeros(out, 4 + 4 + 9 * 4);
				if (version >= 24) PutZeros(out, 8);
				PutInt(out, -1);
				PutInt(out, 0);
				PutInt(out, record.collisionType);
				if (version >= 8) PutFloat(out, record.extraValue);
				if (version >= 15) PutInt(out, record.octreeCategory);
				if (version >= 19) PutInt(out, record.occlusionCulling);
				if (version >= 29) PutInt(out, record.dissolve);
				// Built apart because its size goes in front of it from version 10 on.
				const std::string block = ScriptBlock(record);
				if (version >= 10) PutInt(out, int32_t(block.size()));
				out += block;
				switch (record.kind)
				{
				case 2:
					if (version >= 24) PutZeros(out, 8);
					PutRef(out, record.modelPath);
					PutInt(out, record.partFlag);
					break;
				case 3:
					PutFloat(out, record.fov);
					PutZeros(out, 8);
					if (version >= 23)
					{
						PutInt(out, record.postEffects);
						PutInt(out, -1);
					}
					if (version >= 38) PutInt(out, -1);
					break;
				case 4:
				case 6:
					if (version >= 11) PutFloat(out, record.range);
					if (version >= 41) PutZeros(out, 4);
					break;
				case 5:
					if (version >= 11)
					{
						PutFloat(out, record.range);
						PutFloat(out, record.cone[0]);
						PutFloat(out, record.cone[1]);
					}
					if (version >= 41) PutZeros(out, 4);
					break;
				case 13:
					out += Brush(record.brush);
					break;
				case 31:
					PutFloat(out, 0.0f);
					PutInt(out, record.cubeSize);
					out.append(record.cubeFaces.begin(), record.cubeFaces.end());
					break;
				default:
					// Goes in untouched, so the caller must already have shaped it for the chosen
					// version.
					out += record.raw;
					break;
				}
			}
			if (version >= 33)
			{
				PutInt(out, -1);
				PutInt(out, 0);
			}
			// Prefab references carry kids too, so this lies outside the branches above.
			PutInt(out, int32_t(record.kids.size()));
			for (const auto& kid : record.kids) out += Record(kid);
			if (version < 10) return out;
			// The size leaves out its own 4 bytes but covers the kids with their frames: a
			// 100-byte record returns 104 bytes, all counted in its parent's size.
			std::string framed;
			PutInt(framed, int32_t(out.size()));
			return framed + out;
		}

		std::string Terrain()
		{
			std::string out;
			if (version < 17) return out;
			PutInt(out, terrain.resolution);
			// Without a terrain the section is just this one number.
			if (terrain.resolution <= 0) return out;
			if (version >= 18)
				for (float c : terrain.scale) PutFloat(out, c);
			const std::size_t samples = std::size_t(terrain.resolution) * std::size_t(terrain.resolution);
			for (std::size_t n = 0; n < samples; ++n)
			{
				// Missing heights become 0 and surplus ones are ignored, so the sample count
				// always fits the resolution.
				const uint16_t value = n < terrain.heights.size() ? terrain.heights[n] : 0;
				out.append(reinterpret_cast<const char*>(&value), 2);
			}
			for (int layer = 0; layer < 16; ++layer)
			{
				PutFloat(out, terrain.layerScale[layer]);
				PutZeros(out, 6 * 4);
				if (version >= 36) PutZeros(out, 4);
				if (version >= 37) PutZeros(out, 8);
				for (int t = 0; t < 3; ++t)
				{
					// Each layer has three texture lines, of which only the first can be filled.
					out += (t == 0 ? terrain.texture[layer] : std::string()) + "\n";
					if (version >= 24) PutZeros(out, 8);
				}
			}
			if (version >= 40) PutInt(out, 0);
			for (const auto& map : terrain.weights)
			{
				// The flag is written for all four maps, but no length follows it, so a map must
				// have the full size: 64 x 64 x 4 = 16384 bytes at resolution 64.
				PutInt(out, map.empty() ? 0 : 1);
				out.append(map.begin(), map.end());
			}
			return out;
		}
	};
}
