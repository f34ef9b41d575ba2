#version 460

// The sky mesh, centred on the camera and pushed to the far plane.
#include "../Include/Scene.glsl"

layout(location = 0) in vec4 position;

layout(location = 0) out vec3 direction;
layout(location = 1) flat out uint material;

void main()
{
	material = DrawEntry(uint(gl_BaseInstance) + 1u);
	direction = position.xyz;
	const vec4 clip = ViewProjection() * vec4(CameraPosition() + position.xyz, 1.0);
	gl_Position = clip.xyww;
}
