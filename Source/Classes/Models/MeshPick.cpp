/*
 * Builds a collider on the first pick, keeps it until an edit clears it, and turns a hit on it
 * into a hit on the mesh.
 */
#include "../Core/PickInfo.h"
#include "../Physics/MeshCollider.h"
#include "Mesh.h"

namespace Orvex
{
	bool Mesh::BuildCollider()
	{
		collider = std::make_shared<MeshCollider>();
		const bool built = collider->Build(vertices, indices, polygonvertices);
		if (!built) collider.reset();
		return built;
	}

	bool Mesh::Pick(const Vec3& start, const Vec3& end, PickInfo& pick, const Vec3& radius, bool closest)
	{
		if (polygonvertices != 3 && polygonvertices != 4) return false;
		// After a failed build the collider is null again, so the next pick makes another attempt.
		if (!collider) BuildCollider();
		if (!collider || !collider->Pick(start, end, radius, closest, pick)) return false;
		// The collision mesh splits each quad in two.
		if (polygonvertices == 4) pick.face /= 2;
		pick.mesh = CastTo<Mesh>();
		return true;
	}
}
