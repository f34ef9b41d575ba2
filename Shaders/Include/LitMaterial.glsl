// The material values the lit scene families read for a whole draw: its emission colour and the
// textures of slots 0 (base colour), 1 (normal map), 2 (metallic-roughness or specular) and 4
// (emission), -1 for a slot without one. Included after SceneFragment.glsl.
//
// A batch whose draws share one material reads them from the material record at the push block's
// index, a value the device knows is the same for the whole draw, so it reads them once for all the
// fragments it shades together. Any other batch takes its draw's values as the vertex stage looked
// them up once a vertex (SceneVertex.glsl): read from the record by a material handed on per
// fragment, each would be a fetch for every pixel. What the pipeline's surfaces do not have
// (SurfaceFeatures.glsl) is left out: no texture, no emission.
#include "SurfaceFeatures.glsl"

layout(location = 6) flat in vec3 materialemission;
layout(location = 7) flat in ivec2 materialtextures;
layout(location = 8) flat in ivec2 materialmaps;

struct LitMaterial
{
	uint index;
	ivec4 textures;
	vec3 emission;
};

LitMaterial LitMaterialOf(uint material, ivec4 textures, vec3 emission)
{
	const bool textured = (SCENE_SURFACE & SURFACE_TEXTURED) != 0;
	const bool mapped = (SCENE_SURFACE & SURFACE_MAPPED) != 0;
	const bool emissive = (SCENE_SURFACE & SURFACE_EMISSIVE) != 0;
	const ivec4 kept = ivec4(textured ? textures.x : -1, mapped ? textures.yz : ivec2(-1), textured && emissive ? textures.w : -1);
	return LitMaterial(material, kept, emissive ? emission : vec3(0.0));
}

LitMaterial LitMaterialRecord(uint material)
{
	const ivec4 textures = ivec4(MaterialSlotTexture(material, 0u), MaterialSlotTexture(material, 1u), MaterialSlotTexture(material, 2u), MaterialSlotTexture(material, 4u));
	return LitMaterialOf(material, textures, material == 0u ? vec3(0.0) : MaterialVec4(material, 4u).rgb);
}

#define LIT_FRAGMENT_MAIN(shade) \
	void main() \
	{ \
		if (push.batchmaterial > 0) \
			shade(LitMaterialRecord(uint(push.batchmaterial - 1))); \
		else \
			shade(LitMaterialOf(drawmaterial, ivec4(materialtextures.x, materialmaps, materialtextures.y), materialemission)); \
	}
