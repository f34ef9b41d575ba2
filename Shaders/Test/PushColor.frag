#version 450

// The whole 128-byte push block every pipeline layout carries; the colour is its first vector.
layout(push_constant) uniform PushBlock
{
	vec4 color;
	vec4 unused[7];
} push;

layout(location = 0) out vec4 fragcolor;

void main()
{
	fragcolor = push.color;
}
