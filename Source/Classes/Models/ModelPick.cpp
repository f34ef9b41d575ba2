#include "../Assets/Material.h"
#include "../Core/PickInfo.h"
#include "../Entities/EntityTransformFunctions.h"
#include "../Math/MathFunctions.h"
#include "Lod.h"
#include "Mesh.h"
#include "Model.h"

namespace Orvex
{
	bool Model::Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, bool recursive, PickFilter filter,
		std::shared_ptr<Object> extra)
	{
		const std::shared_ptr<Entity> self = CastTo<Entity>();
		if (filter != nullptr && !filter(self, extra)) return false;
		// Level 0 is the one picked, whatever the number of levels.
		if (pickMode != 2 || lods.empty() || lods[0]->meshes.empty())
			return Entity::Pick(start, end, info, radius, closest, recursive, filter, extra);

		const Vec3 a = TransformPoint(start, nullptr, self);
		Vec3 b = TransformPoint(end, nullptr, self);
		// The radius in the model's space, per axis.
		Vec3 rv;
		if (radius != 0.0f)
		{
			const Vec3 s = matrix.GetScale();
			rv = Vec3(radius / s.x, radius / s.y, radius / s.z);
		}
		const float r = Max(rv.x, Max(rv.y, rv.z));
		bool hit = false;
		const std::vector<std::shared_ptr<Mesh>> meshes = lods[0]->meshes;
		for (const std::shared_ptr<Mesh>& mesh : meshes)
		{
			if (!mesh) continue;
			if (mesh->material && !mesh->material->GetPickMode()) continue;
			if (!mesh->bounds.IntersectsLine(a, b, r)) continue;
			if (!mesh->Pick(a, b, info, rv, closest)) continue;
			info.hit = true;
			info.entity = self;
			info.mesh = mesh;
			info.matrix = matrix;
			if (!closest)
			{
				info.position = TransformPoint(info.position, self, nullptr);
				info.normal = TransformNormal(info.normal, self, nullptr);
				return true;
			}
			// Later meshes only count when nearer.
			hit = true;
			b = info.position;
		}
		if (!hit) return Entity::Pick(start, end, info, radius, closest, recursive, filter, extra);
		info.position = TransformPoint(info.position, self, nullptr);
		info.normal = TransformNormal(info.normal, self, nullptr);
		// The kids, up to the hit: only a nearer one replaces it. The filter goes on down, so a kid
		// it refuses is never reported.
		Entity::Pick(start, info.position, info, radius, closest, recursive, filter, extra);
		return true;
	}
}
