#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "../Core/Object.h"
#include "../Core/String.h"
#include "../Core/WString.h"

struct lua_State;

namespace Orvex
{
	class ActorBase;
	class Collider;
	class Entity;
	class Material;
	class Mesh;
	class Stream;
	class World;

	// A scene file in memory: a JSON document with the entity tree and the tables of shared
	// records, and a binary companion beside it (the document's path with ".bin" for its
	// extension) holding the bulk arrays the records point into. The scene keeps the document it
	// read, so members it does not know survive a save. Main thread only.
	class Scene : public Object
	{
	public:
		// Actors made while loading; the scene keeps them alive.
		std::vector<std::shared_ptr<ActorBase>> actors;
		// Every entity a loaded record named, kids included; a later one replaces an earlier.
		std::map<String, std::shared_ptr<Entity>> entitiesByUuid;
		// The root object; saving rebuilds its "base" and extends its tables, and writes the
		// entity records straight out, leaving "entities" an empty array.
		std::unique_ptr<nlohmann::json> document;
		// The first top-level entity loaded.
		std::shared_ptr<Entity> root;
		// The file the scene came from or was last saved to.
		WString path;
		// The "luaState" object of each record, while one load or reload runs.
		std::map<std::shared_ptr<Entity>, const nlohmann::json*> luaStates;
		// The tables, 1-based in the document; a record that failed to load leaves a null slot.
		std::vector<std::shared_ptr<Collider>> colliders;
		std::vector<std::shared_ptr<Material>> materials;
		std::vector<std::shared_ptr<Mesh>> meshes;
		// The top-level entities in file order; kids are held by their parents.
		std::vector<std::shared_ptr<Entity>> entities;
		// How long the last save's entity records were as text, the room the next one starts with.
		size_t savedEntityText = 0;

		Scene();
		~Scene() override;

		// Object's table with "entities" and "path".
		void debug(lua_State* L) const override;
		// "Scene" (a constructor, "entities", "Save", "Reload", "debug") and "LoadScene"(world, path).
		static void BindClass(lua_State* L);

		// Writes the document into an open stream, the bulk data into the companion (none with
		// SAVE_ASCII).
		virtual bool SaveStream(const std::shared_ptr<Stream>& stream, const std::shared_ptr<Stream>& companion, int32_t flags);
		// Writes the document and its companion in full or not at all: both are written beside
		// their files and renamed over them only once both are complete. With SAVE_ASCII an old
		// companion is removed.
		virtual bool Save(const WString& path, int32_t flags = 0);
		// Rebuilds the document's "entities" from the entity list.
		virtual bool WriteJson(nlohmann::json& document, const std::shared_ptr<Stream>& companion, int32_t flags);
		// The entity's script function, then its kids', depth first; "Start" also starts the
		// actor's components.
		virtual void CallEntityFunction(const std::shared_ptr<Entity>& entity, const String& name);
		virtual void CallLoad(const std::shared_ptr<Entity>& entity);
		virtual void LoadProperties(const std::shared_ptr<Entity>& entity);
		// Visited for every top-level entity after its "Start".
		virtual bool ProcessEntity(const std::shared_ptr<Entity>& entity);
		// Appends the entity unless present; its zero-based position.
		virtual int32_t AddEntity(const std::shared_ptr<Entity>& entity);
		// Builds the tables and entities of a document the scene checks first: a document that
		// fails a check makes nothing (pointer names the first bad member). False too when a
		// reader raises while building, the entities made so far released.
		virtual bool ReadJson(const std::shared_ptr<World>& world, const nlohmann::json& document, const std::shared_ptr<Stream>& companion,
			int32_t flags);
		// Applies the file again to the entities of the same uuids; the same checks come first,
		// so a bad file changes no entity.
		virtual bool Reload(const WString& path, int32_t flags = 0);
		virtual bool ReloadJson(const std::shared_ptr<Stream>& stream, const std::shared_ptr<Stream>& companion, int32_t flags);

		// The asset's 1-based position in its table, its record written at the first call; 0
		// when the record cannot be written, the asset then left out of the table.
		int32_t AddCollider(const std::shared_ptr<Collider>& collider, const std::shared_ptr<Stream>& companion, int32_t flags);
		int32_t AddMaterial(const std::shared_ptr<Material>& material, const std::shared_ptr<Stream>& companion, int32_t flags);
		int32_t AddMesh(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Stream>& companion, int32_t flags);

		// The JSON pointer of the first member a failed read or reload refused; empty when the
		// document itself was unreadable.
		String failedMember;
	};

	// Reads a scene file and its companion and makes its entities in world. Null, with the
	// failure line naming the file and the first bad member, when either is unreadable or bad:
	// nothing is made then and no script runs.
	std::shared_ptr<Scene> LoadScene(const std::shared_ptr<World>& world, const WString& path, int32_t flags = 0);
	std::shared_ptr<Scene> LoadJsonScene(const std::shared_ptr<World>& world, const std::shared_ptr<Stream>& stream,
		const std::shared_ptr<Stream>& companion, int32_t flags = 0);
	// The entity a checked record makes (its kind from the record), or, with LOAD_RELOAD, the
	// scene's entity of the record's uuid. Null when no entity results.
	std::shared_ptr<Entity> LoadEntity(const std::shared_ptr<World>& world, const nlohmann::json& record, const std::shared_ptr<Stream>& companion,
		const std::shared_ptr<Scene>& scene, int32_t flags);
}
