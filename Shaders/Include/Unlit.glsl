// Colour without lighting: node colour, material colour, base-colour texture and emission,
// inside the node's clip region.
#define ORVEX_BATCH_MATERIAL
#include "SceneFragment.glsl"
#include "Clip.glsl"
#include "SurfaceOutput.glsl"

layout(location = 6) flat in vec3 materialemission;
layout(location = 7) flat in ivec2 materialtextures;

void ShadeUnlit(uint material)
{
	ClipDiscard();
	const vec4 base = BaseColorTexture(material, materialtextures.x);
	const vec3 emission = materialemission * SampleSlotTexture(material, 4u, materialtextures.y, uv, vec4(1.0)).rgb;
	WriteSurface(material, base.rgb + emission, base.a, gl_FrontFacing ? normal : -normal, base.rgb, 0.0, 1.0);
}

SCENE_FRAGMENT_MAIN(ShadeUnlit)
