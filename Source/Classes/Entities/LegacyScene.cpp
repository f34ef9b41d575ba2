/*
 * Loads a binary scene from a memory copy of its stream. LoadLegacyScene fills the reader, then
 * Load follows the header's offsets to the strings, settings, entity records, scripts, connections
 * and terrain in turn. The string table is read first because ReadTableString looks indices up in
 * it. Bad data found at any depth surfaces as an exception, which LoadLegacyScene turns into a
 * false result. Groups are dissolved and brushes merged only after Load has succeeded.
 */
#include "LegacyScene.h"

#include <algorithm>
#include <exception>

#include "../Assets/Material.h"
#include "../Assets/Texture.h"
#include "../Core/Unicode.h"
#include "../Files/FileSystem.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Models/Model.h"
#include "../SceneObjects/Brush.h"
#include "../SceneObjects/Camera.h"
#include "EntitiesMessages.h"
#include "Entity.h"
#include "LegacySceneReader.h"
#include "World.h"

// The file outside its entity records: identifier and version, header offsets, the string table,
// the settings section, the order of the passes, and what finishes a load.

namespace Orvex::Core
{
	LegacyScene::LegacyScene() : reader(std::make_unique<LegacySceneReader>())
	{
	}

	LegacyScene::~LegacyScene()
	{
		reader.reset();
		brushes.clear();
		collapseModels.clear();
		stream.reset();
		connectionOffsets.clear();
		scriptOffsets.clear();
		entityIds.clear();
		strings.clear();
	}

	String LegacyScene::ReadTableString()
	{
		const int32_t index = reader->Int();
		if (index == -1) return String();
		const auto found = strings.find(index);
		if (found == strings.end()) RuntimeError(EntitiesMessages::StringIndexOutOfRange);
		return found->second;
	}

	std::shared_ptr<Entity> LegacyScene::ReadEntityReference()
	{
		// The id is consumed from the file even when nothing is found. The map holds weak
		// pointers, so an entity destroyed since its record was read gives null just as an unknown
		// id does.
		const auto found = entityIds.find(reader->Int());
		return found == entityIds.end() ? nullptr : found->second.lock();
	}

	std::shared_ptr<Entity> LegacyScene::FindEntity(const String& name)
	{
		const WString wanted(name);
		for (const auto& entity : entities)
		{
			if (entity && entity->name == wanted) return entity;
		}
		return nullptr;
	}

	std::shared_ptr<Entity> LegacyScene::SkipRetiredRecord(const std::shared_ptr<World>&)
	{
		LegacySceneReader& r = *reader;
		// The fixed part is 16 + 36 + 4 + 12 + 8 + 32 = 108 bytes; it has to be passed over
		// exactly for the next record to be read from its true start.
		r.Skip(4 * 4 + 9 * 4 + 4 + 3 * 4 + 2 * 4 + 8 * 4);
		r.Skip(r.Size(r.Int(), 8) * 8);
		r.Skip(4);
		if (version >= 30) r.Skip(4);
		r.Skip(r.Size(r.Int(), 8) * 8);
		r.Skip(4 * 4);
		return nullptr;
	}

	WString LegacyScene::ResolveMaterialPath(const String& path, const char16_t* required)
	{
		if (path.empty()) return WString();
		const WString wide = Utf8ToUtf16(path);
		// Only the path's extension is lowered, so required must itself be lower case: "Wall.MAT"
		// passes for u"mat", but nothing passes for u"MAT".
		if (required != nullptr && ExtractExt(wide).Lower() != WString(std::u16string_view(required))) return WString();
		const WString json = StripExt(wide) + u".json";
		if (FileType(json) == 1) return json;
		return FileType(wide) == 1 ? wide : WString();
	}

	void LegacyScene::ReadSettings(const std::shared_ptr<World>& world)
	{
		LegacySceneReader& r = *reader;
		const int32_t side = r.Int();
		const int32_t count = r.Int();
		if (count != 0)
		{
			// Two images per light map, each with its levels down to a side of 1, all skipped.
			if (side <= 0 || count < 0 || uint64_t(side) * uint64_t(side) > r.Remaining()) throw LegacySceneOverrun();
			// Bytes of one image with its levels, at 4 per pixel: side 4 gives 64 + 16 + 4 = 84,
			// and a count of 2 then skips 4 * 84 = 336. The check above bounds side squared by the
			// bytes left, which keeps this sum from overflowing.
			uint64_t chain = 0;
			for (uint64_t s = uint64_t(side);; s /= 2)
			{
				chain += s * s * 4;
				if (s <= 1) break;
			}
			r.Skip(r.Size(int64_t(count) * 2, chain) * chain);
		}
		// Older files leave the world's ambient light, environment map and fog as they were.
		if (version < 16) return;
		Vec3 ambient;
		ambient.x = r.Float();
		ambient.y = r.Float();
		ambient.z = r.Float();
		r.Skip(3 * 4 + 2 * 4 + 4 * (2 * 4 + 7 * 4));
		if (version >= 22) r.Line();
		if (version == 23 || version == 24) r.Line();
		if (version >= 25 && world)
		{
			const uint64_t groups = r.Size(r.Int(), 8);
			for (uint64_t n = 0; n < groups; ++n)
			{
				r.Line();
				r.Skip(8);
			}
		}
		String sky;
		if (version >= 27)
		{
			sky = r.Line();
			r.Skip(8);
		}
		if (version >= 32) r.Skip(4 + 6 * 4);
		// The position left here does not matter, since Load seeks to the entity records next.
		if (!world) return;
		world->SetAmbientLight(ambient);
		if (!sky.empty())
		{
			const WString path = Utf8ToUtf16(sky);
			std::shared_ptr<Texture> texture;
			if (ExtractExt(path).Lower() == u"mat")
			{
				if (const auto material = LoadMaterial(path)) texture = material->GetTexture(0);
			}
			else
				texture = LoadTexture(path);
			// The world takes only cube maps as its environment; a flat sky image is left unused
			// rather than failing the whole scene.
			if (texture && texture->GetType() == TEXTURE_CUBE) world->SetEnvironmentMap(texture, 0);
		}
		// Load refuses versions above 43, so in practice only version 43 itself gets here.
		if (version >= 43)
		{
			world->fogMode = r.Int() != 0;
			world->fogColor.x = r.Float();
			world->fogColor.y = r.Float();
			world->fogColor.z = r.Float();
			world->fogColor.w = r.Float();
			world->fogAngle.x = r.Float();
			world->fogAngle.y = r.Float();
			world->fogRange.x = r.Float();
			world->fogRange.y = r.Float();
		}
	}

	bool LegacyScene::Load(int32_t flags, const std::shared_ptr<World>& world)
	{
		LegacySceneReader& r = *reader;
		String identifier;
		// Stops at four bytes, a zero byte or the end of the data, so a short file fails the
		// comparison below instead of overrunning the reader.
		while (identifier.size() < 4 && r.Remaining() != 0)
		{
			const uint8_t byte = *r.Take(1);
			if (byte == 0) break;
			identifier.push_back(char(byte));
		}
		if (identifier != "SCEN")
		{
			Print(EntitiesMessages::SceneIdentifierNotFound);
			return false;
		}
		version = r.Int();
		if (version < 3 || version > 43)
		{
			Print(WString(EntitiesMessages::SceneVersionBefore) + WString(std::to_string(version)) + EntitiesMessages::SceneVersionAfter);
			return false;
		}
		const int32_t stringsAt = r.Int();
		const int32_t entitiesAt = r.Int();
		const int32_t settingsAt = r.Int();
		int32_t terrainAt = 0;
		if (version >= 17)
		{
			terrainAt = r.Int();
			r.Skip(4);
		}
		if (version >= 28) r.Skip(4);

		r.Seek(stringsAt);
		const uint64_t stringCount = r.Size(r.Int(), 1);
		for (uint64_t n = 0; n < stringCount; ++n) strings.emplace_hint(strings.end(), int32_t(n), r.Text());

		if (!prefabMode)
		{
			r.Seek(settingsAt);
			ReadSettings(world);
		}

		r.Seek(entitiesAt);
		// A record is at least its kind, id and one more int.
		const uint64_t recordCount = r.Size(r.Int(), 12);
		// Covers the top-level records only; ReadEntity reads each record's kids itself.
		for (uint64_t n = 0; n < recordCount; ++n) ReadEntity(nullptr, int32_t(n), 0, world);

		if ((flags & LOAD_SKIP_SCRIPTS) == 0)
		{
			// Both passes need the offsets gathered per entity while the records were read, so
			// they cannot come earlier.
			ReadScriptPass();
			if (!prefabMode && version >= 4) ReadConnectionPass();
		}
		if (version >= 17)
		{
			if (prefabMode) return true;
			r.Seek(terrainAt);
			ReadTerrain(world);
		}
		if (!prefabMode && (flags & LOAD_SKIP_START_CALL) == 0)
		{
			// Loops over a copy, because a Start call may add or remove scene entities and would
			// invalidate the iteration. Groups are not dissolved and brushes not merged yet at
			// this point.
			const auto list = entities;
			for (const auto& entity : list) entity->CallFunction("Start");
		}
		return true;
	}

	void LegacyScene::DissolveGroups()
	{
		std::vector<std::shared_ptr<Entity>> kept;
		kept.reserve(entities.size());
		for (const auto& entity : entities)
		{
			if (!entity->dissolveOnLoad)
			{
				kept.push_back(entity);
				continue;
			}
			const auto parent = entity->GetParent();
			// Takes the front kid each time, as reparenting removes it from the list. The count
			// fixed at the start ends the loop even if a kid stays put: 3 kids mean at most 3
			// rounds. Nested groups work in either order, their kids ending up with the outermost
			// group's parent.
			for (std::size_t n = entity->kids.size(); n > 0 && !entity->kids.empty(); --n) entity->kids.front()->SetParent(parent, true);
		}
		entities = std::move(kept);
	}

	bool LoadLegacyScene(const std::shared_ptr<LegacyScene>& scene, const std::shared_ptr<Stream>& stream, const std::shared_ptr<World>& world,
		int32_t flags, const String& path)
	{
		if (!scene || !stream) return false;
		scene->path = stream->path().empty() ? Utf8ToUtf16(path) : stream->path();
		scene->stream = stream;
		bool loaded = false;
		try
		{
			// Loading starts at the stream's current position: at byte 100 of 500, the reader gets
			// 400 bytes and its position 0 is stream byte 100.
			const uint64_t start = stream->GetPosition();
			const uint64_t size = stream->GetSize();
			auto& bytes = scene->reader->bytes;
			bytes.resize(size > start ? size - start : 0);
			// The second resize trims the buffer to what was really read, so a short read shows up
			// as missing bytes and not as zeros.
			if (!bytes.empty()) bytes.resize(stream->Read(bytes.data(), bytes.size()));
			scene->reader->position = 0;
			loaded = scene->Load(flags, world);
			if (loaded)
			{
				scene->DissolveGroups();
				if (!scene->prefabMode) scene->MergeBrushes();
			}
		}
		catch (const std::exception&)
		{
			// Bad data (counts, sizes or offsets past the file, a string index out of range) or a
			// record whose entity refused it: the load fails, and the caller reports it.
			loaded = false;
		}
		// Reached after success and failure alike. Entities made before a failure remain in the
		// scene's list.
		scene->brushes.clear();
		scene->collapseModels.clear();
		// The bytes were only needed while reading.
		scene->reader->bytes = {};
		return loaded;
	}
}
