#include "RenderCamera.h"

#include "../Culling/CullingCamera.h"

namespace Orvex::Render
{
	RenderCamera::RenderCamera()
	{
		classname = "RenderCamera";
	}
}
