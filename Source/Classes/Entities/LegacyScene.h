#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "../Core/String.h"
#include "../Core/WString.h"
#include "../Math/Vec3.h"
#include "Scene.h"

namespace Orvex
{
	class Brush;
	class Camera;
	class Entity;
	class Material;
	class Model;
	class Stream;
	class Terrain;
	class World;

	namespace Core
	{
		class LegacySceneReader;

		// The reader of the older binary scene form (files beginning with "SCEN": "map" scenes and
		// "pfb" prefabs, versions 3 to 43). The whole file is read into memory and every count, size
		// and offset in it is checked against the bytes left before it is used; a file that breaks
		// them fails the load. The format is read, never written. Main thread only.
		class LegacyScene : public Scene
		{
		public:
			// The string table; key = position in the table.
			std::map<int32_t, String> strings;
			// The entity made from each record, under the record's id.
			std::map<int32_t, std::weak_ptr<Entity>> entityIds;
			// File positions of each entity's script block and of its connections part.
			std::map<std::weak_ptr<Entity>, int64_t, std::owner_less<std::weak_ptr<Entity>>> scriptOffsets;
			std::map<std::weak_ptr<Entity>, int64_t, std::owner_less<std::weak_ptr<Entity>>> connectionOffsets;
			// The file, kept open while the scene lives.
			std::shared_ptr<Stream> stream;
			// Models made by merging brushes and the brushes read, while one load runs.
			std::vector<std::shared_ptr<Model>> collapseModels;
			std::vector<std::shared_ptr<Brush>> brushes;
			// A prefab ("pfb") file: no settings, connections, terrain or Start calls, and brushes
			// are left as read. Set before loading.
			bool prefabMode = false;
			int32_t version = 0;
			// The cache keys of the prefabs whose loading led to this file, its own last when it is
			// one: a prefab record naming one of them is refused instead of loaded again.
			std::vector<WString> prefabChain;
			// Entities one load may make, records and the entities of the prefab and model
			// instances they place: prefabs four to a file, nested sixteen deep, would otherwise
			// ask for four billion from a few hundred kilobytes. The largest real maps hold a few
			// thousand. The count left is shared with the prefab files the load reads on the way;
			// past it the load fails.
			static constexpr int64_t MAXENTITIES = int64_t(1) << 16;
			std::shared_ptr<int64_t> entityBudget = std::make_shared<int64_t>(MAXENTITIES);

			LegacyScene();
			~LegacyScene() override;

			// Appends the entity if it is a brush not in the list yet, then its kids, depth first.
			virtual void CollectBrushes(std::vector<std::shared_ptr<Brush>>& list, const std::shared_ptr<Entity>& entity);
			// An id, and the live entity made under it, or null.
			virtual std::shared_ptr<Entity> ReadEntityReference();
			// The first entity of the list of that name, or null.
			virtual std::shared_ptr<Entity> FindEntity(const String& name);
			// One record with its kids; null, the record passed over, when it makes no entity.
			virtual std::shared_ptr<Entity> ReadEntity(const std::shared_ptr<Entity>& parent, int32_t siblingIndex, int32_t memberCount,
				const std::shared_ptr<World>& world);
			// The file from its identifier to its last pass; false for a foreign identifier or
			// version. Raises LegacySceneOverrun or the string table's runtime error on bad data.
			virtual bool Load(int32_t flags, const std::shared_ptr<World>& world);
			virtual std::shared_ptr<Brush> ReadBrush(const std::shared_ptr<World>& world);
			virtual std::shared_ptr<Camera> ReadCamera(const std::shared_ptr<World>& world);
			// Reads a record of a kind no file uses any more and makes nothing.
			virtual std::shared_ptr<Entity> SkipRetiredRecord(const std::shared_ptr<World>& world);
			// A string reference: -1 the empty text, else a position in the table; any other
			// value raises "String index out of range.".
			virtual String ReadTableString();
			// Paints each sample of the region with its four strongest layers of the weight maps
			// (16 layers, weight map k holding layers 4k to 4k + 3 as bytes per sample), weights
			// kept as stored. Slope and height ranges are not used.
			virtual void ApplyTerrainLayers(const std::shared_ptr<Terrain>& terrain, int32_t x, int32_t y, int32_t width, int32_t height,
				const std::vector<std::vector<uint8_t>>& weightMaps, const std::vector<std::shared_ptr<Material>>& layers,
				const std::vector<Vec3>& slopeRanges, const std::vector<Vec3>& heightRanges, int32_t unused);
			// The merge target of a brush: the first model made for the same collision type,
			// navigation mode, shadows, colour and hidden state, or a new one.
			virtual std::shared_ptr<Model> GetCollapseModel(const std::shared_ptr<Brush>& brush);

			// Merges the shown faces of every brush that may be merged into the collapse models.
			void MergeBrushes();
			// Moves the kids of group entities to the groups' parents and drops the groups.
			void DissolveGroups();

		protected:
			std::unique_ptr<LegacySceneReader> reader;
			// Kid records deeper than this fail the load.
			static constexpr int32_t MAXDEPTH = 128;
			int32_t depth = 0;
			// Records are read through without making anything: the kids of a record that made
			// no entity, in files whose records carry no length.
			bool discarding = false;
			// Face materials by their stored path, while one load runs.
			std::map<String, std::shared_ptr<Material>> faceMaterials;
			// The brushes CollectBrushes met during one merge.
			std::set<const Brush*> collectedBrushes;

			void ReadSettings(const std::shared_ptr<World>& world);
			void ReadTerrain(const std::shared_ptr<World>& world);
			void ReadScriptPass();
			void ReadConnectionPass();
			// The block of scripts and connections in the inline form of files before version 10.
			void SkipInlineScriptBlock();
			// The path with its extension replaced by "json" when that file exists; empty when
			// neither names a file. Extensions other than required (when given) give empty text.
			static WString ResolveMaterialPath(const String& path, const char16_t* required);

			friend bool LoadLegacyScene(const std::shared_ptr<LegacyScene>& scene, const std::shared_ptr<Stream>& stream,
				const std::shared_ptr<World>& world, int32_t flags, const String& path);
		};

		// Reads the file into the scene (whose path and prefab mode the caller set) and finishes it:
		// groups dissolved and, unless a prefab, brushes merged. False when the file is foreign, of
		// an unknown version or breaks its own counts, sizes or offsets.
		bool LoadLegacyScene(const std::shared_ptr<LegacyScene>& scene, const std::shared_ptr<Stream>& stream, const std::shared_ptr<World>& world,
			int32_t flags, const String& path);
	}
}
