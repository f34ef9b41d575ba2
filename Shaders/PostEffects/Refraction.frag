#version 460

// Composes the refractive surfaces drawn apart onto the scene: the scene (source 0, the previous
// output) is read through the blurred chain, shifted by the surfaces' bend (source 2: the screen
// shift already weighted by the refraction strength in xy, the strength in alpha, which also
// picks how blurred it is) and darkened by their coverage, then their own premultiplied colour
// (source 1) goes on top.
#include "../Include/PostEffect.glsl"

// How far across the view a fully bent surface of strength 1 shifts what is behind it, and how
// much of the blurred chain strength 1 reaches.
const float REFRACTIONSHIFT = 0.5;
const float REFRACTIONBLUR = 0.5;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outcolor;

void main()
{
	const vec4 surface = texture(textures[push.sources0.y], uv);
	const vec4 bend = texture(textures[push.sources0.z], uv);
	const float levels = float(textureQueryLevels(textures[push.sources0.x]));
	const vec3 behind = textureLod(textures[push.sources0.x], uv + bend.xy * REFRACTIONSHIFT, clamp(bend.a, 0.0, 1.0) * REFRACTIONBLUR * (levels - 1.0)).rgb;
	outcolor = vec4(behind * (1.0 - surface.a) + surface.rgb, 1.0);
}
