/*
 * Reads, writes and copies the fields of the two stock component classes, telling them apart by
 * dynamic cast. The typed readers change a field only when the record holds a value of the right
 * kind, so defaults survive a partial record. Members and free functions share the same helpers,
 * the free ones also taking a null component.
 */
#include "Component.h"

#include <nlohmann/json.hpp>

#include "CameraControls.h"
#include "Mover.h"

namespace
{
	// Element n of an array of numbers, when the value is an array of exactly count numbers.
	bool ComponentNumbers(const nlohmann::json& record, const char* key, std::size_t count, float* out)
	{
		const auto found = record.find(key);
		if (found == record.end() || !found->is_array() || found->size() != count) return false;
		// All elements are checked before the first is written, so out is either filled or
		// untouched: [1, 2, "x"] changes nothing.
		for (const auto& element : *found)
		{
			if (!element.is_number()) return false;
		}
		for (std::size_t n = 0; n < count; ++n) out[n] = (*found)[n].get<float>();
		return true;
	}

	void ComponentRead(const nlohmann::json& record, const char* key, Orvex::Vec2& value)
	{
		float v[2];
		// The array starts uninitialised and may be read only after a success.
		if (ComponentNumbers(record, key, 2, v)) value = Orvex::Vec2(v[0], v[1]);
	}

	void ComponentRead(const nlohmann::json& record, const char* key, Orvex::Vec3& value)
	{
		float v[3];
		if (ComponentNumbers(record, key, 3, v)) value = Orvex::Vec3(v[0], v[1], v[2]);
	}

	void ComponentRead(const nlohmann::json& record, const char* key, float& value)
	{
		const auto found = record.find(key);
		// Integers count as numbers, so 4 loads as 4.0.
		if (found != record.end() && found->is_number()) value = found->get<float>();
	}

	void ComponentRead(const nlohmann::json& record, const char* key, bool& value)
	{
		const auto found = record.find(key);
		// Only true and false are taken; 0 or 1 leaves the field alone.
		if (found != record.end() && found->is_boolean()) value = found->get<bool>();
	}

	bool ComponentLoad(Component& component, const nlohmann::json& record)
	{
		if (!record.is_object()) return true;
		if (auto* controls = dynamic_cast<CameraControls*>(&component))
		{
			// Restored with its baseline: when true, the next update goes on from the loaded
			// rotation and mouse reading instead of taking new ones.
			ComponentRead(record, "freelookstarted", controls->freelookstarted);
			ComponentRead(record, "mousesmoothing", controls->mousesmoothing);
			ComponentRead(record, "mouselookspeed", controls->mouselookspeed);
			ComponentRead(record, "movespeed", controls->movespeed);
			ComponentRead(record, "freelookmousepos", controls->freelookmousepos);
			ComponentRead(record, "freelookrotation", controls->freelookrotation);
			ComponentRead(record, "lookchange", controls->lookchange);
		}
		else if (auto* mover = dynamic_cast<Mover*>(&component))
		{
			ComponentRead(record, "movement", mover->movement);
			ComponentRead(record, "rotation", mover->rotation);
			ComponentRead(record, "globalcoords", mover->globalcoords);
		}
		return true;
	}

	bool ComponentSave(const Component& component, nlohmann::json& record)
	{
		// Floats widen to doubles exactly, so a saved record reads back to the same fields.
		if (const auto* controls = dynamic_cast<const CameraControls*>(&component))
		{
			record["freelookstarted"] = controls->freelookstarted;
			record["mousesmoothing"] = double(controls->mousesmoothing);
			record["mouselookspeed"] = double(controls->mouselookspeed);
			record["movespeed"] = double(controls->movespeed);
			// A braced list of numbers becomes a JSON array. Its length must match what the reader
			// demands: two here, three for a rotation.
			record["freelookmousepos"] = {double(controls->freelookmousepos.x), double(controls->freelookmousepos.y)};
			record["freelookrotation"] = {double(controls->freelookrotation.x), double(controls->freelookrotation.y), double(controls->freelookrotation.z)};
			record["lookchange"] = {double(controls->lookchange.x), double(controls->lookchange.y)};
		}
		else if (const auto* mover = dynamic_cast<const Mover*>(&component))
		{
			record["movement"] = {double(mover->movement.x), double(mover->movement.y), double(mover->movement.z)};
			record["rotation"] = {double(mover->rotation.x), double(mover->rotation.y), double(mover->rotation.z)};
			record["globalcoords"] = mover->globalcoords;
		}
		// Another class leaves the record as it was and still counts as saved, so a class with
		// fields of its own has to override Load and Save.
		return true;
	}
}

void Component::Collision(const std::shared_ptr<Actor>&, const Orvex::Vec3&, const Orvex::Vec3&, float) {}

void Component::Update() {}

bool Component::Load(const nlohmann::json& record)
{
	return ComponentLoad(*this, record);
}

bool Component::Save(nlohmann::json& record)
{
	return ComponentSave(*this, record);
}

std::shared_ptr<Component> Component::Copy()
{
	return CopyComponent(CastTo<Component>());
}

std::shared_ptr<Component> CopyComponent(const std::shared_ptr<Component>& component)
{
	// The copy constructor also brings over the started mark, the entity and the actor, so the
	// copy must be added to its new actor to be bound there. An object of a class derived from a
	// stock one comes back as the plain stock class.
	if (const auto controls = std::dynamic_pointer_cast<CameraControls>(component)) return std::make_shared<CameraControls>(*controls);
	if (const auto mover = std::dynamic_pointer_cast<Mover>(component)) return std::make_shared<Mover>(*mover);
	return nullptr;
}

bool LoadComponentProperties(const std::shared_ptr<Component>& component, const nlohmann::json& record)
{
	return component ? ComponentLoad(*component, record) : true;
}

bool SaveComponentProperties(const std::shared_ptr<Component>& component, nlohmann::json& record)
{
	return component ? ComponentSave(*component, record) : true;
}
