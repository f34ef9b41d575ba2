/*
 * Turns an entity and its kids into a JSON record and applies such a record to an entity that
 * already exists. Save goes down the tree and puts a collider without a path into the scene's
 * table, leaving its number in the record; Load resolves that number against the same table.
 * Transforms travel as hex-float strings, while values such as color and mass are plain JSON
 * numbers. The order in Load matters: the transform comes first, then physics, kids, scripts and
 * actor, and the static flag near the end, because a static entity ignores its transform setters.
 */
#include <nlohmann/json.hpp>

#include "../Files/Json.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/SaveFlags.h"
#include "../Files/Stream.h"
#include "../Math/MathFunctions.h"
#include "../Physics/Collider.h"
#include "ActorRecord.h"
#include "ActorBase.h"
#include "Entity.h"
#include "Scene.h"
#include "SceneFormat.h"
#include "World.h"

namespace Orvex
{
	namespace
	{
		using Json = nlohmann::json;

		// Sized once: a scene of thousands of entities writes seven of these per entity.
		Json EntitySceneHex(const float* values, int count)
		{
			// Filled through a reference to the underlying vector, because the JSON type itself
			// has no way to reserve space.
			Json array = Json::array();
			auto& items = array.get_ref<Json::array_t&>();
			items.reserve(size_t(count));
			for (int i = 0; i < count; ++i) items.emplace_back(Core::SceneHexFloat(values[i]));
			return array;
		}

		// Elements 0 to count - 1 of an array of at least count elements; the scene checked them.
		bool EntitySceneReadHex(const Json& record, const char* key, int count, float* out)
		{
			const auto found = record.find(key);
			// A missing key, another type or a short array leaves out untouched, so the value the
			// caller had stands. The elements themselves must be strings: get_ref throws on any
			// other type.
			if (found == record.end() || !found->is_array() || found->size() < size_t(count)) return false;
			for (int i = 0; i < count; ++i) out[i] = Core::SceneReadHexFloat((*found)[size_t(i)].get_ref<const std::string&>());
			return true;
		}

		// True only when "model" is an object whose "isLimb" is the boolean true. Load uses this
		// to pair the record with a limb that already exists instead of creating an entity.
		bool EntitySceneIsLimbRecord(const Json& record)
		{
			if (!record.is_object()) return false;
			const auto model = record.find("model");
			if (model == record.end() || !model->is_object()) return false;
			const auto limb = model->find("isLimb");
			return limb != model->end() && limb->is_boolean() && limb->get<bool>();
		}
	}

	// Returns false when a collider gets no number or the actor cannot be saved. The record is
	// then partly filled, so the caller has to drop it, as the loop over the kids below does.
	bool Entity::Save(nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags)
	{
		// A fresh null value becomes an object here. A record that is already an object keeps its
		// other keys, and those written below are replaced.
		if (!record.is_object()) record = Json::object();
		if (!name.empty()) WStringToJson(record["name"], name);
		record["uuid"] = std::string(GetUuid());
		// The address of x is read as a run of floats, so the members of the vector must lie next
		// to each other in memory, in order. The same holds for the reads in Load.
		record["position"] = EntitySceneHex(&m_position.x, 3);
		record["rotation"] = EntitySceneHex(&m_rotation.x, 3);
		record["scale"] = EntitySceneHex(&m_scale.x, 3);
		record["quaternion"] = EntitySceneHex(&m_quaternion.x, 4);
		record["velocity"] = EntitySceneHex(&m_velocity.x, 3);
		record["omega"] = EntitySceneHex(&m_omega.x, 3);
		float cells[16];
		// Flattened row by row: row 3, column 1 lands in cell 13. Load does not read this key but
		// rebuilds the matrix from position, quaternion and scale.
		for (int r = 0; r < 4; ++r)
		{
			for (int c = 0; c < 4; ++c) cells[r * 4 + c] = m_matrix[r][c];
		}
		record["matrix"] = EntitySceneHex(cells, 16);
		record["color"] = {color.x, color.y, color.z, color.w};
		record["pickMode"] = GetPickMode();
		record["hidden"] = hidden;
		record["castShadows"] = castShadows;
		record["mass"] = mass;
		record["collisionType"] = GetCollisionType();
		if (m_collider)
		{
			// A collider with a path is stored as that path. One without is added to the scene's
			// table and stored as its number, counted from 1, so 0 means that it could not be
			// added; without a scene there is no table and the save fails.
			if (m_collider->path.empty())
			{
				const int32_t n = scene ? scene->AddCollider(m_collider, companion, flags) : 0;
				if (n == 0) return false;
				record["collider"] = n;
			}
			else
			{
				Core::SceneWritePath(record["collider"], m_collider->path);
			}
		}
		record["physicsMode"] = GetPhysicsMode();
		record["static"] = isStatic;
		if (!scripts.empty())
		{
			Json& list = record["scripts"];
			list = Json::array();
			for (const WString& script : scripts)
			{
				Json item;
				Core::SceneWritePath(item, script);
				list.push_back(std::move(item));
			}
		}
		if (!SaveEntityActor(*this, record)) return false;
		if (!m_kids.empty())
		{
			Json& list = record["kids"];
			list = Json::array();
			for (const auto& kid : m_kids)
			{
				Json kidRecord;
				// A kid that fails to save is left out together with everything below it, and the
				// parent still succeeds.
				if (kid->Save(kidRecord, companion, scene, flags)) list.push_back(std::move(kidRecord));
			}
		}
		return true;
	}

	bool Entity::SaveScene(const WString& path, int32_t flags)
	{
		// A scene of its own, so the tables the record refers to travel in the same file.
		auto scene = std::make_shared<Scene>();
		// shared_from_this needs an entity that a shared_ptr already owns, so this cannot be
		// called from a constructor or on a local object.
		scene->entities.push_back(std::static_pointer_cast<Entity>(shared_from_this()));
		return scene->Save(path, flags);
	}

	// Keys that are absent leave their fields mostly as they are, and a record that is no object
	// counts as success. False comes from a limb or an actor that fails to load; what was applied
	// before that is not rolled back.
	bool Entity::Load(const nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags)
	{
		if (!record.is_object()) return true;
		if (const auto found = record.find("position"); found != record.end() && found->is_array() && found->size() >= 3)
		{
			for (size_t i = 0; i < 3; ++i)
			{
				// Position is read more freely than the other vectors: besides a hex string an
				// element may be a number or a boolean, so true gives 1 and 2.5 gives 2.5.
				const Json& element = (*found)[i];
				float value = 0.0f;
				if (element.is_string()) value = Core::SceneReadHexFloat(element.get_ref<const std::string&>());
				else if (element.is_boolean()) value = element.get<bool>() ? 1.0f : 0.0f;
				else value = element.get<float>();
				(&m_position.x)[i] = value;
			}
		}
		// Written straight into the fields, so no setter rebuilds the matrix for each value.
		// UpdateGlobalMatrix does it once below, after all of them are in place.
		EntitySceneReadHex(record, "rotation", 3, &m_rotation.x);
		EntitySceneReadHex(record, "quaternion", 4, &m_quaternion.x);
		EntitySceneReadHex(record, "scale", 3, &m_scale.x);
		Vec3 vector;
		if (EntitySceneReadHex(record, "velocity", 3, &vector.x) && !(vector.x == 0.0f && vector.y == 0.0f && vector.z == 0.0f)) SetVelocity(vector, true);
		vector = Vec3();
		if (EntitySceneReadHex(record, "omega", 3, &vector.x) && !(vector.x == 0.0f && vector.y == 0.0f && vector.z == 0.0f)) SetOmega(vector, true);
		UpdateGlobalMatrix(false);
		if (const auto found = record.find("color"); found != record.end() && found->is_array() && found->size() == 4)
			SetColor((*found)[0].get<float>(), (*found)[1].get<float>(), (*found)[2].get<float>(), (*found)[3].get<float>(), false);
		// Mode 0 is set first and stands when the record names no mode.
		SetPhysicsMode(0);
		if (const auto found = record.find("physicsMode"); found != record.end() && found->is_number()) SetPhysicsMode(found->get<int32_t>());
		if (const auto found = record.find("collisionType"); found != record.end() && found->is_number()) SetCollisionType(found->get<int32_t>(), false);
		if (const auto found = record.find("pickMode"); found != record.end() && found->is_number()) SetPickMode(found->get<int32_t>(), false);
		if (const auto found = record.find("mass"); found != record.end() && found->is_number()) SetMass(found->get<float>());
		if (const auto found = record.find("collider"); found != record.end() && !found->is_null())
		{
			// Three forms are accepted: text is a path to load, a number picks from the scene's
			// table, and an object holds the collider itself.
			if (const WString text = JsonToWString(*found); !text.empty())
			{
				SetCollider(LoadCollider(text, 0));
			}
			else if (found->is_number() && scene)
			{
				const double n = found->get<double>();
				// Checked as a double before the cast, so a negative or huge number cannot wrap
				// into a valid index. With three colliders, 1 picks element 0, 3 picks element 2,
				// and 0 or 4 sets nothing.
				if (n >= 1.0 && n <= double(scene->colliders.size())) SetCollider(scene->colliders[size_t(n) - 1]);
			}
			else if (found->is_object())
			{
				auto inlineCollider = std::make_shared<Collider>();
				if (inlineCollider->ReadJson(*found, companion, flags)) SetCollider(inlineCollider);
			}
		}
		if (const auto found = record.find("hidden"); found != record.end() && found->is_boolean()) SetHidden(found->get<bool>());
		if (const auto found = record.find("name"); found != record.end() && (found->is_string() || found->is_array())) name = JsonToWString(*found);
		if (const auto found = record.find("castShadows"); found != record.end() && found->is_boolean()) SetShadows(found->get<bool>());

		if (const auto found = record.find("kids"); found != record.end() && found->is_array())
		{
			auto self = std::static_pointer_cast<Entity>(shared_from_this());
			// The limbs a model file made are matched in order to the records of limbs, not made
			// twice.
			std::vector<std::shared_ptr<Entity>> limbs;
			// On a reload the list stays empty, so each object in "kids" goes to LoadEntity.
			if ((flags & LOAD_RELOAD) == 0)
			{
				for (const auto& kid : m_kids)
				{
					if (kid->isAssetNode && !kid->isAssetRoot) limbs.push_back(kid);
				}
			}
			size_t nextLimb = 0;
			for (const Json& element : *found)
			{
				if (!element.is_object()) continue;
				// Pairing is by order alone: with two limbs and three limb records, the third
				// record goes to LoadEntity like an ordinary kid.
				if (nextLimb < limbs.size() && EntitySceneIsLimbRecord(element))
				{
					const auto& limb = limbs[nextLimb++];
					if (const auto uuidFound = element.find("uuid"); uuidFound != element.end() && uuidFound->is_string())
					{
						// The id is set and entered in the scene's table before the limb loads, so
						// the entry is there while its own kids and actor load.
						limb->SetUuid(uuidFound->get<std::string>());
						if (scene) scene->entitiesByUuid[limb->GetUuid()] = limb;
					}
					if (!limb->Load(element, companion, scene, flags)) return false;
					continue;
				}
				auto kid = LoadEntity(GetWorld(), element, companion, scene, flags);
				// The kid's record holds its transform in the parent's space, hence global is
				// false: its local values stand and its global matrix is rebuilt under the new
				// parent.
				if (kid) kid->SetParent(self, false);
			}
		}
		// Attached without "Start": the scene starts every entity once the whole tree exists.
		if (const auto found = record.find("scripts"); found != record.end() && found->is_array() && (flags & LOAD_RELOAD) == 0)
		{
			for (const Json& element : *found)
			{
				if (const WString script = JsonToWString(element); !script.empty()) AttachScript(script, false);
			}
		}
		// What is stored is the address of the object inside the record, so the record must stay
		// alive and in place until the table has been used.
		if (const auto found = record.find("luaState"); found != record.end() && found->is_object() && scene)
			scene->luaStates[std::static_pointer_cast<Entity>(shared_from_this())] = &*found;
		// An actor's record adds its components; a reload, like the scripts, adds none a second time.
		if ((flags & LOAD_RELOAD) == 0 || actor.expired())
		{
			// A reload also gets here when the entity's earlier actor is gone.
			if (scene)
			{
				if (!LoadEntityActor(std::static_pointer_cast<Entity>(shared_from_this()), record, scene->actors)) return false;
			}
			else if (const auto found = record.find("actor"); found != record.end() && found->is_object())
			{
				// Without a scene nothing would keep a new actor alive: only one the entity has loads.
				if (const auto own = actor.lock(); own && !own->Load(*found)) return false;
			}
		}
		// After this the transform setters return early, so it has to follow everything that moves
		// the entity. MakeStatic also reaches the kids attached above. A stored false does not
		// make a static entity movable again.
		if (const auto found = record.find("static"); found != record.end() && found->is_boolean() && found->get<bool>() && !isStatic) MakeStatic();
		UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		Sync();
		return true;
	}
}
