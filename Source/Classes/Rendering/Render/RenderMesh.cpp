#include "RenderMesh.h"

#include "../../Core/IDSystem.h"
#include "../Culling/CullingSurface.h"

namespace Orvex::Render
{
	RenderMesh::RenderMesh()
	{
		classname = "RenderMesh";
		cullingsurface = std::make_shared<Culling::CullingSurface>();
	}

	RenderMesh::~RenderMesh() = default;
}
