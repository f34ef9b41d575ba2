// The inputs every scene fragment stage takes from the scene vertex stage, and texture reads by
// material slot.
#include "Scene.glsl"

layout(location = 0) in vec3 worldposition;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec3 normal;
layout(location = 3) in vec3 tangent;
#ifdef ORVEX_BATCH_MATERIAL
layout(location = 4, component = 0) flat in uint drawmaterial;
#else
layout(location = 4, component = 0) flat in uint material;
#endif
layout(location = 5) in vec4 color;

#ifdef ORVEX_BATCH_MATERIAL
// The main of a family that shades with shade(material), taken twice over: with the batch's
// material when every draw of the batch shares one (the push block says so), else with the
// draw's, handed on by the vertex stage. A value handed on is one per fragment to the device, and
// so is every read of the material record or choice of texture made with it; the push block's is
// one for the whole draw, which the device reads once for all the fragments it shades together.
#define SCENE_FRAGMENT_MAIN(shade) \
	void main() \
	{ \
		if (push.batchmaterial > 0) \
			shade(uint(push.batchmaterial - 1)); \
		else \
			shade(drawmaterial); \
	}
#endif

// A material slot's texture at the slot's transformed coordinates; empty when the slot has none.
// Bindless shaders index the 2D list with the record's index; fallback ones read the material's
// own set, where slot i is element i. The index as MaterialSlotTexture gives it, which stages that
// were handed it by the vertex stage pass on rather than read again for every pixel.
vec4 SampleSlotTexture(uint material, uint slot, int index, vec2 coordinates, vec4 empty)
{
	if (index < 0) return empty;
	const vec4 transform = slot < 16u ? MaterialTransform(material, slot) : vec4(1.0, 1.0, 0.0, 0.0);
	const vec2 st = coordinates * transform.xy + transform.zw;
#ifdef ORVEX_BINDLESS
	return texture(textures[index], st);
#else
	switch (slot)
	{
	case 0u: return texture(textures[0], st);
	case 1u: return texture(textures[1], st);
	case 2u: return texture(textures[2], st);
	case 3u: return texture(textures[3], st);
	case 4u: return texture(textures[4], st);
	case 5u: return texture(textures[5], st);
	case 6u: return texture(textures[6], st);
	case 7u: return texture(textures[7], st);
	}
	return empty;
#endif
}

vec4 SampleSlot(uint material, uint slot, vec2 coordinates, vec4 empty)
{
	return SampleSlotTexture(material, slot, MaterialSlotTexture(material, slot), coordinates, empty);
}

// The surface colour: node colour times material colour times the base-colour texture. Masked
// shaders cut at half alpha.
vec4 TintedBaseColor(vec4 tint, uint material, int index)
{
	const vec4 base = tint * SampleSlotTexture(material, 0u, index, uv, vec4(1.0));
#ifdef ORVEX_MASKED
	if (base.a < 0.5) discard;
#endif
	return base;
}

vec4 BaseColorTexture(uint material, int index)
{
	return TintedBaseColor(color, material, index);
}

vec4 BaseColor(uint material)
{
	return BaseColorTexture(material, MaterialSlotTexture(material, 0u));
}

// Transparent pipelines blend premultiplied colour.
vec4 Output(vec3 rgb, float alpha)
{
	return push.transparent != 0 ? vec4(rgb * alpha, alpha) : vec4(rgb, alpha);
}
