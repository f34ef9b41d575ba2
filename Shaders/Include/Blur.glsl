// One direction of the scene's blur chain: five taps along ORVEX_BLUR_AXIS of the source's
// level ORVEX_BLUR_LEVEL (relative to the level being drawn).
#include "PostEffect.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outcolor;

void main()
{
	const float lod = max(float(push.level + ORVEX_BLUR_LEVEL), 0.0);
	const vec2 texel = ORVEX_BLUR_AXIS / vec2(max(push.targetsize, ivec2(1)));
	const float weights[3] = float[3](0.375, 0.25, 0.0625);
	vec4 sum = textureLod(textures[push.sources0.x], uv, lod) * weights[0];
	for (int i = 1; i < 3; ++i)
	{
		sum += textureLod(textures[push.sources0.x], uv + texel * float(i), lod) * weights[i];
		sum += textureLod(textures[push.sources0.x], uv - texel * float(i), lod) * weights[i];
	}
	outcolor = sum;
}
