#include "RenderWorld.h"

#include "../Culling/CullingWorld.h"
#include "RenderMesh.h"

namespace Orvex::Render
{
	RenderWorld::RenderWorld()
	{
		classname = "RenderWorld";
	}
}
