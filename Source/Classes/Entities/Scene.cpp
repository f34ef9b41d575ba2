/*
 * Saves scenes to a JSON document with a binary companion, and turns such files back into
 * entities. A load runs from LoadScene to ReadJson, which has the document checked, fills the
 * shared tables, then makes the entities through LoadEntity, and last runs their scripts in
 * separate passes. A save runs from Save to SaveStream, while AddCollider, AddMaterial and AddMesh
 * hand out positions in the shared tables. Each vector of shared assets runs parallel to an array
 * in the kept document, so an asset's position must not change once it has been given out. Raw
 * pointers in luaStates lead into the JSON being read and are good only during one load.
 */
#include "Scene.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "../Assets/Asset.h"
#include "../Assets/Material.h"
#include "../Core/Unicode.h"
#include "../Files/File.h"
#include "../Files/FileSystem.h"
#include "../Files/Json.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/SaveFlags.h"
#include "../Files/Stream.h"
#include "../Files/WriteBehindStream.h"
#include "../Models/LoadModel.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "../SceneObjects/BoxLight.h"
#include "../SceneObjects/Camera.h"
#include "../SceneObjects/DirectionalLight.h"
#include "../SceneObjects/PointLight.h"
#include "../SceneObjects/SpotLight.h"
#include "../Physics/Collider.h"
#include "../Scripting/JsonScript.h"
#include "../SceneObjects/Probe.h"
#include "ActorBase.h"
#include "EntitiesMessages.h"
#include "LegacyScene.h"
#include "Entity.h"
#include "Pivot.h"
#include "SceneFormat.h"
#include "Platform/FileSystem.h"

namespace Orvex
{
	namespace
	{
		using Json = nlohmann::json;

		// Shortens a path for messages: "/game/Maps/a.json" with the folder "/game" becomes
		// "Maps/a.json". A path that does not contain the folder comes back whole.
		WString SceneShownPath(const WString& full, const WString& folder)
		{
			return full.Replace(folder + u"/", WString());
		}

		// The member part is added only when a check named one, as in "Maps/a.json" at
		// /scene/meshes/0/vertices; an unreadable file gives the path alone.
		void ScenePrintLoadFailure(const WString& shown, const String& member)
		{
			WString line = WString(EntitiesMessages::FailedToLoadScene) + u"\"" + shown + u"\"";
			if (!member.empty()) line += u" at " + WString(member);
			Print(line);
		}

		// A file written beside its target and renamed over it only by Finish; given up otherwise.
		class SceneReplacement
		{
			// Names the temporary file and its target. Finish or Cancel settles it, whichever
			// comes first.
			Platform::Replacement replacement;
			std::FILE* file = nullptr;
			// True from a successful BeginReplace until Finish or Cancel, so the destructor
			// cancels only a replacement that is still pending.
			bool open = false;

		public:
			std::shared_ptr<Stream> stream;

			~SceneReplacement()
			{
				Cancel();
			}

			// Behind, the bytes go out on a thread of the stream's own while the save goes on.
			bool Begin(const WString& path, bool behind = false)
			{
				if (!Platform::BeginReplace(Core::ResolvePath(path), replacement)) return false;
				open = true;
				file = fdopen(replacement.fd, "wb");
				if (file == nullptr) return false;
				// The FILE owns the descriptor from here on and closes it, so the replacement must
				// not keep the number, or it could be closed twice.
				replacement.fd = -1;
				if (behind)
				{
					stream = std::make_shared<WriteBehindStream>(file, path);
					return true;
				}
				stream = std::make_shared<Stream>();
				stream->AttachFile(file, false, true, path);
				return true;
			}

			// The bytes reach the disk before anything is renamed.
			bool Complete()
			{
				// The order counts: the stream's own buffer is emptied into the file first, the
				// sync needs the handle still open, and only then is the stream closed. The stream
				// is closed even when the sync failed.
				stream->Flush();
				const bool synced = Platform::SyncFile(file);
				stream->Close();
				return synced;
			}

			bool Finish()
			{
				// Cleared before the rename, so the destructor does not cancel afterwards,
				// whatever the rename returns.
				open = false;
				return Platform::FinishReplace(replacement);
			}

			void Cancel()
			{
				if (!open) return;
				open = false;
				// Cancel also runs from the destructor, where an escaping exception would end the
				// program. A failed close is swallowed, and the replacement is still given up
				// below.
				try
				{
					if (stream) stream->Close();
				}
				catch (...)
				{
				}
				Platform::CancelReplace(replacement);
			}
		};

		// Gives the 1-based position, with 0 for absent, so callers can test the result directly:
		// an asset in the second slot gives 1 + 1 = 2. Callers pass no null asset, so the null
		// slots of failed records never match.
		template <typename T>
		int32_t SceneFind(const std::vector<std::shared_ptr<T>>& table, const std::shared_ptr<T>& asset)
		{
			const auto found = std::find(table.begin(), table.end(), asset);
			return found == table.end() ? 0 : int32_t(found - table.begin()) + 1;
		}

		// Returns document["scene"][key] as an array, creating each level that is absent and
		// replacing one of the wrong type with an empty value. The reference leads into the
		// document, so take it afresh after anything that may change the document.
		Json& SceneTable(Json& document, const char* key)
		{
			if (!document.is_object()) document = Json::object();
			Json& scene = document["scene"];
			if (!scene.is_object()) scene = Json::object();
			Json& table = scene[key];
			if (!table.is_array()) table = Json::array();
			return table;
		}
	}

	// Starts from an empty object; SceneTable adds "scene" and the tables when the first record
	// needs them.
	Scene::Scene() : document(std::make_unique<Json>(Json::object()))
	{
	}

	// The root and the uuid map hold strong references too, so a named entity is let go at the
	// earliest when the map is cleared at the end.
	Scene::~Scene()
	{
		entities.clear();
		actors.clear();
		colliders.clear();
		materials.clear();
		meshes.clear();
		luaStates.clear();
		root.reset();
		entitiesByUuid.clear();
	}

	// Rewrites mesh and collider records first, then the entities, and the document last, because
	// saving an entity can add records to the shared tables and these must be in the document
	// before it is written. Materials need no rewriting, since their records do not use the
	// companion. Any record that fails ends the save with false.
	bool Scene::SaveStream(const std::shared_ptr<Stream>& stream, const std::shared_ptr<Stream>& companion, int32_t flags)
	{
		if (!stream) return false;
		// The companion starts empty at every save, so the mesh records kept from an earlier
		// save or load are written again, in their places, before anything refers to them.
		auto self = std::static_pointer_cast<Scene>(shared_from_this());
		for (size_t i = 0; i < meshes.size(); ++i)
		{
			if (!meshes[i]) continue;
			Json record = Json::object();
			if (!meshes[i]->Save(record, companion, self, flags)) return false;
			Json& table = SceneTable(*document, "meshes");
			while (table.size() <= i) table.push_back(nullptr);
			// The nulls pushed above pad a short table, so that record i lands at index i and the
			// 1-based number already given for it stays right. With an empty table and i = 2, the
			// table grows to three elements and the third is replaced.
			table[i] = std::move(record);
		}
		for (size_t i = 0; i < colliders.size(); ++i)
		{
			if (!colliders[i]) continue;
			Json record = Json::object();
			if (!colliders[i]->WriteJson(record, companion, flags)) return false;
			Json& table = SceneTable(*document, "colliders");
			while (table.size() <= i) table.push_back(nullptr);
			// Padded in the same way as the mesh table, so collider numbers keep their meaning.
			table[i] = std::move(record);
		}
		// Each entity record is laid out as soon as it is made and let go: held whole, the tree of
		// a large scene cost as much to build and free as to write.
		JsonArrayText list(2, savedEntityText);
		for (const auto& entity : entities)
		{
			if (!entity) continue;
			Json record;
			if (!entity->Save(record, companion, self, flags) || !list.Append(record)) return false;
		}
		savedEntityText = list.Size();
		// The document keeps an empty array here, and SaveJson is given the finished text to put
		// at scene/entities in its place.
		SceneTable(*document, "entities") = Json::array();
		Core::SceneWritePath((*document)["scene"]["base"], path);
		return SaveJson(*document, stream, {"scene", "entities"}, list);
	}

	// Both temporary files are begun before anything is written. Each early return leaves them to
	// the SceneReplacement destructors, which discard whatever was not finished, so the old files
	// stay as they were.
	bool Scene::Save(const WString& target, int32_t flags)
	{
		const WString full = RealPath(target);
		if (full.empty()) return false;
		Print(WString(EntitiesMessages::SavingScene) + u"\"" + SceneShownPath(full, AppDir()) + u"\"...");
		const WString companionPath = StripExt(full) + u".bin";
		const bool ascii = (flags & SAVE_ASCII) != 0;

		SceneReplacement file;
		SceneReplacement companion;
		if (!file.Begin(full)) return false;
		// The companion's mesh bytes are most of what a save writes; they go out while the entity
		// records are made.
		if (!ascii && !companion.Begin(companionPath, true)) return false;

		const WString oldPath = path;
		// Set before writing because SaveStream stores the path in the document as "base"; a
		// failed write puts the old one back.
		path = full;
		bool written = false;
		try
		{
			// Evaluated left to right: nothing is synced unless all records were written, and
			// neither file is renamed unless both are complete. With SAVE_ASCII the companion
			// stream is null and its step is skipped.
			written = SaveStream(file.stream, companion.stream, flags) && file.Complete() && (ascii || companion.Complete());
		}
		catch (...)
		{
			written = false;
		}
		if (!written)
		{
			path = oldPath;
			Print(EntitiesMessages::FailedToSaveScene);
			return false;
		}
		// The companion first: a document never points into a companion older than itself.
		if (!ascii && !companion.Finish()) return false;
		if (!file.Finish()) return false;
		// The new document holds its bulk data itself, so the old companion goes, but only after
		// the document is in place.
		if (ascii) DeleteFile(companionPath);
		return true;
	}

	// Unlike SaveStream, this holds the records as a JSON tree in target. Null entities are
	// skipped, and a failing one returns false with the records before it already in the list.
	bool Scene::WriteJson(nlohmann::json& target, const std::shared_ptr<Stream>& companion, int32_t flags)
	{
		if (!target.is_object()) target = Json::object();
		Json& scene = target["scene"];
		if (!scene.is_object()) scene = Json::object();
		Json& list = scene["entities"];
		list = Json::array();
		auto self = std::static_pointer_cast<Scene>(shared_from_this());
		for (const auto& entity : entities)
		{
			if (!entity) continue;
			Json record;
			if (!entity->Save(record, companion, self, flags)) return false;
			list.push_back(std::move(record));
		}
		return true;
	}

	// The entity's script function runs before its actor's Start, and both run before the kids are
	// visited.
	void Scene::CallEntityFunction(const std::shared_ptr<Entity>& entity, const String& name)
	{
		if (!entity) return;
		entity->CallFunction(name);
		if (name == "Start")
		{
			if (auto actor = entity->actor.lock()) actor->Start();
		}
		// A copy, because a called function may add or remove kids, which would invalidate
		// iteration over the entity's own list.
		const auto kids = entity->kids;
		for (const auto& kid : kids) CallEntityFunction(kid, name);
	}

	// The script's "Load" is called only for entities with a luaStates entry, so this must run
	// before that map is cleared. An actor's Load is called regardless, with null JSON when the
	// entity has no actorData.
	void Scene::CallLoad(const std::shared_ptr<Entity>& entity)
	{
		if (!entity) return;
		if (luaStates.contains(entity)) entity->CallFunction("Load");
		if (auto actor = entity->actor.lock()) actor->Load(entity->actorData ? *entity->actorData : Json());
		const auto kids = entity->kids;
		for (const auto& kid : kids) CallLoad(kid);
	}

	// Fills script tables from the stored "luaState" objects. It runs after all entities are made,
	// so a uuid can refer to an entity that comes later in the file.
	void Scene::LoadProperties(const std::shared_ptr<Entity>& entity)
	{
		if (!entity) return;
		if (const auto found = luaStates.find(entity); found != luaStates.end() && found->second && found->second->is_object())
		{
			// A uuid names an entity of this scene; one outside it is dropped.
			JsonToTable(*found->second, entity, [this](const String& uuid) -> std::shared_ptr<Object> {
				const auto named = entitiesByUuid.find(uuid);
				return named == entitiesByUuid.end() ? nullptr : named->second;
			});
		}
		const auto kids = entity->kids;
		for (const auto& kid : kids) LoadProperties(kid);
	}

	// The base version changes nothing: it walks the kids and returns true. A false from an
	// override stops the walk.
	bool Scene::ProcessEntity(const std::shared_ptr<Entity>& entity)
	{
		if (!entity) return true;
		const auto kids = entity->kids;
		for (const auto& kid : kids)
		{
			if (!ProcessEntity(kid)) return false;
		}
		return true;
	}

	// A linear search, so adding many entities costs quadratic time. The position is zero-based,
	// unlike those of AddMesh and its siblings, and root and entitiesByUuid are left alone.
	int32_t Scene::AddEntity(const std::shared_ptr<Entity>& entity)
	{
		const auto found = std::find(entities.begin(), entities.end(), entity);
		if (found != entities.end()) return int32_t(found - entities.begin());
		entities.push_back(entity);
		return int32_t(entities.size()) - 1;
	}

	// Checks the whole document before making anything, then builds the tables, the entities, and
	// finally runs scripts in the order Start, properties, Load. The source must stay alive and
	// unchanged throughout, as luaStates points into it.
	bool Scene::ReadJson(const std::shared_ptr<World>& world, const nlohmann::json& source, const std::shared_ptr<Stream>& companion, int32_t flags)
	{
		failedMember.clear();
		try
		{
			if (!Core::CheckSceneDocument(source, companion, failedMember)) return false;
		}
		catch (...)
		{
			return false;
		}
		const auto sceneFound = source.find("scene");
		// A document without a "scene" object counts as an empty scene and succeeds; ReloadJson
		// refuses the same document.
		if (sceneFound == source.end() || !sceneFound->is_object()) return true;
		const Json& scene = *sceneFound;
		auto self = std::static_pointer_cast<Scene>(shared_from_this());
		try
		{
			if (const auto list = scene.find("materials"); list != scene.end() && list->is_array())
			{
				for (const Json& element : *list)
				{
					auto material = CreateMaterial();
					// A failed record still takes a slot, as null. If the second of three
					// materials fails, the third remains number 3 for the records that refer to
					// it.
					materials.push_back(material->ReadJson(element, nullptr, flags, WString()) ? material : nullptr);
				}
			}
			if (const auto list = scene.find("meshes"); list != scene.end() && list->is_array())
			{
				for (const Json& element : *list)
				{
					const int64_t size = Core::ScenePolygonVertices(element);
					std::shared_ptr<Mesh> mesh;
					// Only 1 to 4 vertices per polygon are accepted; any other size leaves a null
					// slot rather than failing the load.
					if (size >= 1 && size <= 4 && element.is_object())
					{
						mesh = CreateMesh(int32_t(size), {}, {});
						if (!mesh->Load(element, companion, self, flags)) mesh.reset();
					}
					meshes.push_back(mesh);
				}
			}
			if (const auto list = scene.find("colliders"); list != scene.end() && list->is_array())
			{
				for (const Json& element : *list)
				{
					auto collider = std::make_shared<Collider>();
					colliders.push_back(element.is_object() && collider->ReadJson(element, companion, flags) ? collider : nullptr);
				}
			}
			// The tables are complete by now, so entity records can look up shared assets by
			// position. Indexing the const object is allowed because the check has established
			// that "entities" is there.
			for (const Json& element : scene["entities"])
			{
				auto entity = LoadEntity(world, element, companion, self, flags);
				// A record that makes no entity is skipped without a gap, so positions in entities
				// can differ from those in the file, and root is the first entity that loaded, not
				// necessarily the first record.
				if (!entity) continue;
				entities.push_back(entity);
				if (!root) root = entity;
			}
		}
		catch (...)
		{
			// Whatever was made leaves with the scene: the world holds its entities weakly.
			failedMember.clear();
			entities.clear();
			entitiesByUuid.clear();
			luaStates.clear();
			root.reset();
			actors.clear();
			return false;
		}
		if ((flags & LOAD_SKIP_START_CALL) == 0)
		{
			for (const auto& entity : entities)
			{
				CallEntityFunction(entity, "Start");
				ProcessEntity(entity);
			}
		}
		// Two full passes, so that each entity has its properties before the first "Load" runs and
		// may look at another entity.
		for (const auto& entity : entities) LoadProperties(entity);
		for (const auto& entity : entities) CallLoad(entity);
		// The pointers lead into the source, which may be gone after this call; the keys also hold
		// the entities strongly.
		luaStates.clear();
		return true;
	}

	bool Scene::Reload(const WString& target, int32_t flags)
	{
		auto stream = ReadFile(target);
		if (!stream) return false;
		auto companion = ReadFile(StripExt(target) + u".bin");
		return ReloadJson(stream, companion, flags);
	}

	// Only updates entities that exist already: none is made or removed here, and Start is not
	// called.
	bool Scene::ReloadJson(const std::shared_ptr<Stream>& stream, const std::shared_ptr<Stream>& companion, int32_t flags)
	{
		failedMember.clear();
		const Json source = LoadJson(stream);
		try
		{
			if (!Core::CheckSceneDocument(source, companion, failedMember)) return false;
		}
		catch (...)
		{
			return false;
		}
		const auto sceneFound = source.find("scene");
		if (sceneFound == source.end() || !sceneFound->is_object())
		{
			failedMember = "/scene";
			return false;
		}
		auto self = std::static_pointer_cast<Scene>(shared_from_this());
		try
		{
			// Only top-level records are matched here. Those without a uuid, or with one that no
			// top-level entity has, are passed over.
			for (const Json& element : (*sceneFound)["entities"])
			{
				if (!element.is_object()) continue;
				const auto uuid = element.find("uuid");
				if (uuid == element.end() || !uuid->is_string() || uuid->get_ref<const std::string&>().empty()) continue;
				const auto found = std::find_if(entities.begin(), entities.end(),
					[&](const std::shared_ptr<Entity>& entity) { return entity && entity->GetUuid() == uuid->get_ref<const std::string&>(); });
				if (found == entities.end()) continue;
				// LOAD_RELOAD goes down with the call, so that LoadEntity, if reached from there,
				// finds existing entities by uuid and makes no new ones.
				if (!(*found)->Load(element, companion, self, flags | LOAD_RELOAD)) return false;
			}
		}
		catch (...)
		{
			luaStates.clear();
			return false;
		}
		for (const auto& entity : entities) LoadProperties(entity);
		for (const auto& entity : entities) CallLoad(entity);
		luaStates.clear();
		return true;
	}

	// Record and asset are appended as a pair and only after the record was written, so the
	// document's table and the vector stay in step. The first collider gets 1, and adding it again
	// gives 1 without a second record.
	int32_t Scene::AddCollider(const std::shared_ptr<Collider>& collider, const std::shared_ptr<Stream>& companion, int32_t flags)
	{
		if (!collider) return 0;
		if (const int32_t at = SceneFind(colliders, collider)) return at;
		Json record = Json::object();
		if (!collider->WriteJson(record, companion, flags)) return 0;
		SceneTable(*document, "colliders").push_back(std::move(record));
		colliders.push_back(collider);
		return int32_t(colliders.size());
	}

	int32_t Scene::AddMaterial(const std::shared_ptr<Material>& material, const std::shared_ptr<Stream>& companion, int32_t flags)
	{
		if (!material) return 0;
		if (const int32_t at = SceneFind(materials, material)) return at;
		Json record = Json::object();
		(void)companion;
		// The material gets no companion, so its record stands in the document alone.
		if (!material->WriteJson(record, nullptr, flags, WString())) return 0;
		SceneTable(*document, "materials").push_back(std::move(record));
		materials.push_back(material);
		return int32_t(materials.size());
	}

	int32_t Scene::AddMesh(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Stream>& companion, int32_t flags)
	{
		if (!mesh) return 0;
		if (const int32_t at = SceneFind(meshes, mesh)) return at;
		Json record = Json::object();
		// The mesh receives the scene itself and could extend the document while saving, so the
		// table is fetched and the position taken only after this returns.
		if (!mesh->Save(record, companion, std::static_pointer_cast<Scene>(shared_from_this()), flags)) return 0;
		SceneTable(*document, "meshes").push_back(std::move(record));
		meshes.push_back(mesh);
		return int32_t(meshes.size());
	}

	// With LOAD_RELOAD the entity comes from entitiesByUuid and keeps its kind; otherwise the
	// record's members choose one. In both cases the entity then reads the record itself.
	std::shared_ptr<Entity> LoadEntity(const std::shared_ptr<World>& world, const nlohmann::json& record, const std::shared_ptr<Stream>& companion,
		const std::shared_ptr<Scene>& scene, int32_t flags)
	{
		if (!record.is_object()) return nullptr;
		const auto uuid = record.find("uuid");
		const bool named = uuid != record.end() && uuid->is_string();
		std::shared_ptr<Entity> entity;
		if ((flags & LOAD_RELOAD) != 0)
		{
			if (!named || !scene) return nullptr;
			const auto found = scene->entitiesByUuid.find(String(uuid->get<std::string>()));
			if (found == scene->entitiesByUuid.end()) return nullptr;
			entity = found->second;
		}
		else
		{
			const auto kind = [&](const char* key) {
				const auto found = record.find(key);
				return found != record.end() && found->is_object() ? &*found : nullptr;
			};
			// The first kind found wins, so a record with both "model" and "camera" makes a model.
			// A record with none of these members becomes a pivot, and a model without a path
			// string starts empty.
			if (const Json* model = kind("model"))
			{
				const auto path = model->find("path");
				entity = path != model->end() && path->is_string() ? LoadModel(world, JsonToWString(*path), flags & ~LOAD_RELOAD) : CreateModel(world);
			}
			else if (kind("camera")) entity = CreateCamera(world, PROJECTION_PERSPECTIVE);
			else if (kind("boxLight")) entity = CreateBoxLight(world);
			else if (kind("spotLight")) entity = CreateSpotLight(world);
			else if (kind("directionalLight")) entity = CreateDirectionalLight(world);
			else if (kind("pointLight")) entity = CreatePointLight(world);
			else if (kind("probe")) entity = CreateProbe(world);
			else entity = CreatePivot(world);
			if (!entity) return nullptr;
			if (named)
			{
				entity->SetUuid(uuid->get<std::string>());
				// Entered before Load, so the entity can be found by uuid while its own record is
				// being read.
				if (scene) scene->entitiesByUuid[entity->GetUuid()] = entity;
			}
		}
		if (!entity->Load(record, companion, scene, flags))
		{
			// Takes out the entry made above, as the map would otherwise keep the failed entity
			// alive. On reload the entry was there before and stays.
			if (scene && named && (flags & LOAD_RELOAD) == 0) scene->entitiesByUuid.erase(entity->GetUuid());
			return nullptr;
		}
		return entity;
	}

	// Unlike LoadScene, prints nothing and leaves the scene's path empty, as a stream is all it
	// knows.
	std::shared_ptr<Scene> LoadJsonScene(const std::shared_ptr<World>& world, const std::shared_ptr<Stream>& stream,
		const std::shared_ptr<Stream>& companion, int32_t flags)
	{
		auto scene = std::make_shared<Scene>();
		*scene->document = LoadJson(stream);
		if (!scene->document->is_object() || !scene->ReadJson(world, *scene->document, companion, flags)) return nullptr;
		return scene;
	}

	std::shared_ptr<Scene> LoadScene(const std::shared_ptr<World>& world, const WString& target, int32_t flags)
	{
		const WString full = RealPath(target);
		const WString shown = SceneShownPath(full, CurrentDir());
		Print(WString(EntitiesMessages::LoadingScene) + u"\"" + shown + u"\"");
		// An empty full path means the target did not resolve, and it ends in the same failure as
		// an unreadable file.
		auto stream = full.empty() ? nullptr : ReadFile(full);
		if (!stream)
		{
			ScenePrintLoadFailure(shown, String());
			return nullptr;
		}
		const WString ext = ExtractExt(full).Lower();
		if (ext == u"map" || ext == u"pfb")
		{
			auto legacy = std::make_shared<Core::LegacyScene>();
			legacy->path = full;
			legacy->prefabMode = ext == u"pfb";
			// The chain starts with this file's own cache key, so a prefab inside it that leads
			// back here is recognised and refused.
			legacy->prefabChain.push_back(AssetCacheKey(full));
			if (!Core::LoadLegacyScene(legacy, stream, world, flags, Utf16ToUtf8(full)))
			{
				ScenePrintLoadFailure(shown, String());
				return nullptr;
			}
			return legacy;
		}
		auto companion = ReadFile(StripExt(full) + u".bin");
		auto scene = std::make_shared<Scene>();
		*scene->document = LoadJson(stream);
		if (!scene->document->is_object() || !scene->ReadJson(world, *scene->document, companion, flags))
		{
			ScenePrintLoadFailure(shown, scene->failedMember);
			return nullptr;
		}
		scene->path = full;
		return scene;
	}
}
