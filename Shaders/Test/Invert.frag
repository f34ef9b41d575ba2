#version 450

// A post effect that inverts the previous output (source slot 0); alpha tells whether the pass
// was told it is the chain's last (flag 2).
layout(push_constant) uniform InvertPush
{
	int cameraindex;
	int reserved4;
	int visibility;
	int reserved12;
	int flags;
	int reserved20;
	int reserved24;
	int reserved28;
	ivec2 targetsize;
	int reserved40;
	int camerainteger;
	ivec4 scenetextures;
	ivec4 reserved64;
	ivec4 sources0;
	ivec4 sources1;
	int level;
}
push;

layout(set = 0, binding = 6) uniform sampler2D textures[512];

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outcolor;

void main()
{
	const vec3 previous = texelFetch(textures[push.sources0.x], ivec2(gl_FragCoord.xy), 0).rgb;
	outcolor = vec4(1.0 - previous, (push.flags & 2) != 0 ? 1.0 : 0.0);
}
