#version 450

// The cube's texture at its coordinates.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 colour;

layout(set = 0, binding = 0) uniform sampler2D image;

void main()
{
	colour = texture(image, uv);
}
