#version 460

// Splits each quad of the patch plane by the camera's factor and its distance from the camera: an
// edge gets one step per cell and per unit of the factor at 16 units, fewer further away. Each
// edge's level depends only on the edge, so the quads on either side agree.
#extension GL_EXT_multiview : require
#define ORVEX_BINDLESS
#include "../Include/Scene.glsl"

layout(vertices = 4) out;

layout(location = 0) in vec2 corner[];
layout(location = 1) flat in uint cornerinstance[];
layout(location = 2) flat in uint cornermaterial[];

layout(location = 0) out vec2 controlcorner[];
layout(location = 1) flat out uint controlinstance[];
layout(location = 2) flat out uint controlmaterial[];

float TerrainEdgeLevel(mat4 model, vec3 eye, vec2 a, vec2 b)
{
	const float factor = max(intBitsToFloat(push.selection.x), 1.0);
	const vec3 middle = (model * vec4((a + b) * 0.5, 0.0, 1.0)).xyz;
	const float cells = length(b - a);
	const float distance = max(length(middle - eye), 1.0);
	return clamp(round(factor * cells * 16.0 / distance), 1.0, 64.0);
}

void main()
{
	controlcorner[gl_InvocationID] = corner[gl_InvocationID];
	controlinstance[gl_InvocationID] = cornerinstance[gl_InvocationID];
	controlmaterial[gl_InvocationID] = cornermaterial[gl_InvocationID];
	gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
	if (gl_InvocationID == 0)
	{
		const mat4 model = InstanceMatrix(cornerinstance[0]);
		const vec3 eye = CameraPosition();
		// Corners 0, 1, 2, 3 run (x, z), (x + 1, z), (x + 1, z + 1), (x, z + 1); outer level i is the
		// edge at u = 0, v = 0, u = 1, v = 1 in turn.
		gl_TessLevelOuter[0] = TerrainEdgeLevel(model, eye, corner[0], corner[3]);
		gl_TessLevelOuter[1] = TerrainEdgeLevel(model, eye, corner[0], corner[1]);
		gl_TessLevelOuter[2] = TerrainEdgeLevel(model, eye, corner[1], corner[2]);
		gl_TessLevelOuter[3] = TerrainEdgeLevel(model, eye, corner[3], corner[2]);
		gl_TessLevelInner[0] = max(gl_TessLevelOuter[1], gl_TessLevelOuter[3]);
		gl_TessLevelInner[1] = max(gl_TessLevelOuter[0], gl_TessLevelOuter[2]);
	}
}
