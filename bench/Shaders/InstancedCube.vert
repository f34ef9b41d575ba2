#version 450

// One cube per instance: the cube's corner plus the instance's position, through the camera's
// view-projection matrix (rows of the engine's matrix are the columns read here).
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 offset;

layout(push_constant) uniform Camera
{
	mat4 viewProjection;
} camera;

void main()
{
	gl_Position = camera.viewProjection * vec4(position + offset, 1.0);
}
