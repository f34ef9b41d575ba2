#version 450

layout(local_size_x = 64) in;

layout(push_constant) uniform PushBlock
{
	uint count;
} push;

void main()
{
	if (gl_GlobalInvocationID.x >= push.count) return;
}
