// Colour without lighting: node colour, material colour, base-colour texture and emission,
// inside the node's clip region.
#define ORVEX_BATCH_MATERIAL
#include "SceneFragment.glsl"
#include "Clip.glsl"
#include "SurfaceOutput.glsl"

layout(location = 6) flat in vec3 materialemission;
layout(location = 7) flat in ivec2 materialtextures;
layout(location = 9) flat in vec4 flatcolor;

#include "SurfaceFeatures.glsl"

void ShadeUnlit(uint material)
{
	if ((SCENE_SURFACE & SURFACE_CLIPPED) != 0) ClipDiscard();
	const bool textured = (SCENE_SURFACE & SURFACE_TEXTURED) != 0;
	const vec4 tint = (SCENE_SURFACE & SURFACE_VERTEXCOLORS) != 0 ? color : flatcolor;
	const vec4 base = TintedBaseColor(tint, material, textured ? materialtextures.x : -1);
	vec3 emission = vec3(0.0);
	if ((SCENE_SURFACE & SURFACE_EMISSIVE) != 0) emission = materialemission * SampleSlotTexture(material, 4u, textured ? materialtextures.y : -1, uv, vec4(1.0)).rgb;
	WriteSurface(material, base.rgb + emission, base.a, gl_FrontFacing ? normal : -normal, base.rgb, 0.0, 1.0);
}

SCENE_FRAGMENT_MAIN(ShadeUnlit)
