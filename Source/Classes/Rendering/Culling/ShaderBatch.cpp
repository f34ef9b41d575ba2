/*
 * Names the class and empties a batch for refilling, its vectors keeping capacity.
 */
#include "ShaderBatch.h"

#include "../Render/RenderMesh.h"
#include "SurfaceBatch.h"

namespace Orvex::Culling
{
	ShaderBatch::ShaderBatch()
	{
		classname = "ShaderBatch";
	}

	void ShaderBatch::Clear()
	{
		meshes.clear();
		surfaces.clear();
		tessellated = false;
	}
}
