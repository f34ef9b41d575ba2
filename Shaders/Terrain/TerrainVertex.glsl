// The terrain's vertex stage without tessellation: each patch vertex is lifted onto its sample.
#include "../Include/Scene.glsl"
#include "../Include/TerrainSurface.glsl"
#include "../Include/TerrainVertexOutputs.glsl"

layout(location = 0) in vec4 position;
layout(location = 1) in vec4 texcoords;
layout(location = 2) in vec4 tangentframe;

void main()
{
	const uint record = uint(gl_BaseInstance);
	const uint instance = DrawEntry(uint(gl_InstanceIndex) + 16u);
	TerrainEmit(instance, DrawEntry(record + 1u), position.xz, false);
	gl_PointSize = 1.0;
}
