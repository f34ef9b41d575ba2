#version 450

// One textured cube per instance: the cube's corner plus the instance's position, through the
// camera's view-projection matrix, and the corner's texture coordinates handed on.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 offset;
layout(location = 2) in vec2 texcoords;

layout(location = 0) out vec2 uv;

layout(push_constant) uniform Camera
{
	mat4 viewProjection;
} camera;

void main()
{
	uv = texcoords;
	gl_Position = camera.viewProjection * vec4(position + offset, 1.0);
}
