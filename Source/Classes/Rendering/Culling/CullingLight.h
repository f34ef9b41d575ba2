#pragma once

#include "CullingCamera.h"
#include "LightDescriptor.h"

namespace Orvex::Culling
{
	// The culling thread's twin of a light: an object seen by cameras and, casting shadows, a
	// camera of its own.
	class CullingLight : public CullingCamera
	{
	public:
		bool volumeDirty = true;
		bool shadowRequested = true;
		Core::LightDescriptor descriptor;
		int32_t shadowRequestFrame = -1;
		bool staticShadowReady = false;
		std::weak_ptr<CullingLight> linkedLight;
		std::weak_ptr<CullingCamera> ownerCamera;
		std::shared_ptr<Core::ConvexHull> volume;

		CullingLight();
		~CullingLight() override;
	};
}
