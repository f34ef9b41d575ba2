#version 460

// Composes the refractive surfaces drawn apart onto the scene: the scene (source 0, the previous
// output) is read through the blurred chain, bent by the refraction normal (source 2) and
// darkened by the surfaces' coverage, then their own colour (source 1) goes on top.
#include "../Include/PostEffect.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outcolor;

void main()
{
	const vec4 surface = texture(textures[push.sources0.y], uv);
	const vec4 bend = texture(textures[push.sources0.z], uv);
	const float levels = float(textureQueryLevels(textures[push.sources0.x]));
	const vec2 offset = (bend.xy * 2.0 - 1.0) * 0.05 * bend.a;
	const vec3 behind = textureLod(textures[push.sources0.x], uv + offset, bend.a * (levels - 1.0)).rgb;
	outcolor = vec4(behind * (1.0 - surface.a) + surface.rgb, 1.0);
}
