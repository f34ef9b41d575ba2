#include "Entity.h"

#include "../Files/System.h"
#include "../Math/TransformPoint.h"

namespace Orvex
{
	const Mat4& Entity::GetMatrix() const
	{
		return matrix;
	}

	void Entity::SetMatrix(const Mat4& m)
	{
		matrix = m;
	}

	String Entity::GetUuid()
	{
		if (uuid.empty()) uuid = CreateUuid();
		return uuid;
	}

	Vec3 TransformPoint(const Vec3& point, const std::shared_ptr<Entity>& source, const std::shared_ptr<Entity>& destination)
	{
		return TransformPoint(point, source ? source->GetMatrix() : IdentityMat4, destination ? destination->GetMatrix() : IdentityMat4);
	}
}
