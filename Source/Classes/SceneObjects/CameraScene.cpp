/*
 * Writes and reads a camera's scene settings as a "camera" object inside the entity's JSON. The
 * four-argument overloads handle that object through the one-argument ones first and then pass the
 * same record to Entity.
 */
#include <nlohmann/json.hpp>

#include "Camera.h"

namespace Orvex
{
	void Camera::Save(nlohmann::json& entity)
	{
		entity["camera"] = {{"fov", GetFOV()}, {"range", {range.x, range.y}}, {"clearMode", clearMode}};
	}

	bool Camera::Load(const nlohmann::json& entity)
	{
		const auto found = entity.find("camera");
		if (found == entity.end() || !found->is_object()) return true;
		const nlohmann::json& camera = *found;
		// Both elements must be numbers: [0.1, 1000] is applied, while [0.1] or ["a", 5] leaves
		// the current range as it is.
		if (const auto r = camera.find("range"); r != camera.end() && r->is_array() && r->size() == 2 && (*r)[0].is_number() && (*r)[1].is_number())
			SetRange((*r)[0].get<float>(), (*r)[1].get<float>());
		// Values go through the setters, so that the hull and the render twin follow what was
		// loaded.
		if (const auto fov = camera.find("fov"); fov != camera.end() && fov->is_number()) SetFOV(fov->get<float>());
		if (const auto mode = camera.find("clearMode"); mode != camera.end() && mode->is_number_integer())
		{
			// Unsigned or a signed value of at least 0; 1.5 is a float and -1 is left out.
			if (mode->is_number_unsigned() || mode->get<int64_t>() >= 0) SetClearMode(int32_t(mode->get<int64_t>()));
		}
		return true;
	}

	bool Camera::Save(nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags)
	{
		Save(record);
		return Entity::Save(record, companion, scene, flags);
	}

	bool Camera::Load(const nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags)
	{
		// The result is ignored because this overload returns true even when the object is absent.
		Load(record);
		return Entity::Load(record, companion, scene, flags);
	}
}
