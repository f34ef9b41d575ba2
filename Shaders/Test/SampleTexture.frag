#version 450

// Shows the global set's 2-D texture whose index the push block names.
layout(set = 0, binding = 6) uniform sampler2D textures[16];

layout(push_constant) uniform PushBlock
{
	uint index;
	uint unused[31];
} push;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 fragcolor;

void main()
{
	fragcolor = texture(textures[push.index], uv);
}
