#version 460

// The world's sky quad spans (0, 0) to (1, -1): stretched over the whole view at the far plane,
// each corner looks along the ray through it, so the cube map turns with the camera whatever the
// projection.
#include "../Include/Scene.glsl"

layout(location = 0) in vec4 position;

layout(location = 0) out vec3 direction;
layout(location = 1) flat out uint material;

void main()
{
	material = DrawEntry(uint(gl_BaseInstance) + 1u);
	const vec2 corner = vec2(position.x, -position.y) * 2.0 - 1.0;
	const mat4 unproject = inverse(ViewProjection());
	const vec4 near = unproject * vec4(corner, 0.0, 1.0);
	const vec4 far = unproject * vec4(corner, 1.0, 1.0);
	direction = far.xyz / far.w - near.xyz / near.w;
	gl_Position = vec4(corner, 1.0, 1.0);
}
