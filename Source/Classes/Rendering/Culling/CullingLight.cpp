#include "CullingLight.h"

#include "../../Math/ConvexHull.h"

namespace Orvex::Culling
{
	CullingLight::CullingLight()
	{
		classname = "CullingLight";
		shadows = true;
		occlusionCulling = true;
	}

	CullingLight::~CullingLight() = default;
}
