#include "Entity.h"

#include "../Files/System.h"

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
}
