// The tessellated terrain's evaluation stage: a point of the quad, lifted onto the filtered heights.
#include "../Include/Scene.glsl"
#include "../Include/TerrainSurface.glsl"
#include "../Include/TerrainVertexOutputs.glsl"

layout(quads, equal_spacing, ccw) in;

layout(location = 0) in vec2 controlcorner[];
layout(location = 1) flat in uint controlinstance[];
layout(location = 2) flat in uint controlmaterial[];

void main()
{
	const vec2 u0 = mix(controlcorner[0], controlcorner[1], gl_TessCoord.x);
	const vec2 u1 = mix(controlcorner[3], controlcorner[2], gl_TessCoord.x);
	TerrainEmit(controlinstance[0], controlmaterial[0], mix(u0, u1, gl_TessCoord.y), true);
}
