// Colour without lighting: node colour, material colour, base-colour texture and emission,
// inside the node's clip region.
#include "SceneFragment.glsl"
#include "Clip.glsl"
#include "SurfaceOutput.glsl"

layout(location = 6) flat in vec3 materialemission;
layout(location = 7) flat in ivec2 materialtextures;

void main()
{
	ClipDiscard();
	const vec4 base = BaseColorTexture(materialtextures.x);
	const vec3 emission = materialemission * SampleSlotTexture(4u, materialtextures.y, uv, vec4(1.0)).rgb;
	WriteSurface(base.rgb + emission, base.a, gl_FrontFacing ? normal : -normal, base.rgb, 0.0, 1.0);
}
