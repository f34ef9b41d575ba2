#pragma once

#include <functional>
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "../Core/Object.h"
#include "../Core/String.h"

// Script values to JSON and back, for saving the values scripts attach to engine objects. All of
// it uses the process's one script state and runs on the thread that owns it.
namespace Orvex
{
	// Finds an entity of the scene being loaded by its UUID text; null when there is none.
	using EntityLookup = std::function<std::shared_ptr<Object>(const String& uuid)>;

	// Sub-tables written below one script property.
	inline constexpr int ScriptJsonDepth = 6;

	// One member per property: nil is null, booleans, numbers (as floating numbers) and strings as
	// they are, tables through ScriptTableToJson, an Entity as its UUID, Vec2, Vec3, Vec4, Quat, dVec2 and dVec3 as their
	// tagged vector text. Names beginning with "_", functions, threads and engine objects without
	// a text form (dVec4 and dQuat among them) write nothing. False, with the target unchanged, when the
	// target is neither null nor an object.
	bool PropertiesToJson(nlohmann::json& target, const ScriptPropertyTable& properties);

	// The table at the given stack index of the script state. A table keyed 1, 2, 3 ... in
	// iteration order becomes an array (elements that cannot be written leave null where a later
	// element follows); any other table an object, whose Vec2, Vec3, Vec4 and Quat members become
	// arrays of their components and whose Entity keys and values become their UUIDs. Sub-tables are written while depth is 2 or
	// more. An empty table leaves the target as it was. False when there is no table at the
	// index, or when an object is due and the target is neither null nor an object.
	bool ScriptTableToJson(nlohmann::json& target, int index, int depth);

	// Stores the members of a JSON object as script values of the object: numbers, booleans and
	// strings. A UUID-shaped text stores the entity findentity returns for it, or nothing (and
	// nothing without findentity); a "<Vec2>::", "<Vec3>::", "<Vec4>::" or "<Quat>::" text stores a new value,
	// or nothing when its number of parts is wrong ("<dVec2>::" and "<dVec3>::" texts stay
	// strings). Null, objects and
	// arrays are skipped. False when the value is no object or there is no target.
	bool JsonToTable(const nlohmann::json& value, const std::shared_ptr<Object>& target, const EntityLookup& findentity);
}
