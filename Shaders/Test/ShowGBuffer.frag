#version 460

// Shows the scene's G-buffer images in the four quarters of the view: the view-space normal as
// colours (top left), the albedo (top right), metalness and roughness in red and green (bottom
// left) and the distance ahead of the camera as grey, white at the camera, black from 16 units
// (bottom right). Sources 0 to 3: NORMAL, ALBEDO, METALLICROUGHNESS, ZPOSITION.
#include "../Include/PostEffect.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outcolor;

void main()
{
	const vec2 quarter = fract(uv * 2.0);
	const bool right = uv.x >= 0.5;
	const bool bottom = uv.y >= 0.5;
	if (!right && !bottom)
	{
		const vec3 n = texture(textures[push.sources0.x], quarter).xyz;
		outcolor = vec4(dot(n, n) > 0.0 ? n * 0.5 + 0.5 : vec3(0.0), 1.0);
	}
	else if (right && !bottom)
	{
		outcolor = vec4(texture(textures[push.sources0.y], quarter).rgb, 1.0);
	}
	else if (!right)
	{
		outcolor = vec4(texture(textures[push.sources0.z], quarter).rg, 0.0, 1.0);
	}
	else
	{
		const vec4 position = texture(textures[push.sources0.w], quarter);
		outcolor = vec4(vec3(position.w > 0.0 ? clamp(1.0 - position.z / 16.0, 0.0, 1.0) : 0.0), 1.0);
	}
}
