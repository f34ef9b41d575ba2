#pragma once

#include <cstdint>
#include <memory>

#include "../Math/Mat4.h"
#include "../Math/iVec2.h"

namespace Orvex
{
	class Entity;
	class Mesh;
	class Object;

	// What a pick found. The pick routines fill it; a new record holds no hit.
	struct PickInfo
	{
		bool hit = false;
		Vec3 position; // global space
		float distance = -1.0f;
		Mat4 matrix;
		Vec3 normal; // global space
		Vec2 coords[2];
		std::shared_ptr<Entity> entity;
		std::weak_ptr<Mesh> mesh;
		std::weak_ptr<Object> object; // a further object, such as the hull face that was hit
		uint64_t value = 0;
		int32_t face = -1; // the hit primitive of the mesh
		iVec2 cell;

		std::shared_ptr<Entity> GetEntity() const { return entity; }
		std::shared_ptr<Mesh> GetMesh() const { return mesh.lock(); }
		std::shared_ptr<Object> GetObject() const { return object.lock(); }

		// The first texture coordinates at the hit position, from the hit triangle of the mesh;
		// (0, 0) when they cannot be computed.
		Vec2 GetTexCoords() const;
	};
}
